/*
 * Renders the web pages of the share service: the landing page of a share link, and the terms of
 * use. Text from a link is percent-decoded, cut to whole UTF-8 characters and then either checked
 * against the code format or HTML-escaped before it enters the markup. Both pages pass through one
 * frame that adds the inline style, the optional script and the headers. The security policy names
 * that style and script by their hashes, so the bytes sent and the bytes hashed must come from the
 * same constants.
 */
#include "share_page.h"

#include "digest.h"
#include "form_parser.h"
#include "share_code.h"

// The service keeps its own digests: it is a program apart from the app.
using namespace trillora::share;

namespace trillora {
namespace {

// Longest value shown from a link; anything longer is cut.
constexpr std::size_t kMaxShown = 64;

// The browser hashes everything between the style tags, including the newline that opens this
// literal, so the text must be sent unchanged. The policy allows no other styles: a style
// attribute in the markup would be ignored.
constexpr std::string_view kStyle = R"css(
*{box-sizing:border-box}
html,body{margin:0;min-height:100%}
body{font-family:-apple-system,"Segoe UI",Roboto,"DejaVu Sans",sans-serif;color:#f4f1ea;
background:linear-gradient(160deg,#1d1b3a 0%,#3a2458 55%,#6b3a5e 100%);display:flex;
align-items:center;justify-content:center;padding:24px 16px;min-height:100vh}
.card{width:100%;max-width:420px;background:rgba(12,10,30,.55);border:1px solid rgba(255,214,120,.35);
border-radius:20px;padding:28px 22px;text-align:center;box-shadow:0 12px 40px rgba(0,0,0,.35)}
.brand{letter-spacing:.3em;font-size:13px;color:#ffd678;margin:0 0 18px}
h1{font-size:20px;font-weight:600;margin:0 0 6px}
.name{font-size:18px;margin:0 0 24px;word-break:break-word;color:#ffffff}
.label{font-size:12px;letter-spacing:.2em;text-transform:uppercase;color:#c9c2d8;margin:0 0 8px}
.code{font-family:"DejaVu Sans Mono",Menlo,Consolas,monospace;font-size:clamp(28px,10vw,44px);
font-weight:700;letter-spacing:.08em;margin:0 0 22px;color:#ffd678;word-break:break-all;user-select:all}
button{appearance:none;border:0;border-radius:999px;background:#ffd678;color:#1d1b3a;font-size:17px;
font-weight:700;padding:14px 30px;min-width:200px;cursor:pointer}
button:active{transform:scale(.97)}
.how{font-size:15px;line-height:1.5;color:#ddd7ea;margin:24px 0 0}
.terms{text-align:left;font-size:15px;line-height:1.55;color:#ddd7ea}
.terms h1{text-align:center}
)css";

// Browsers offer navigator.clipboard only in secure contexts, so the script can fall back to
// selecting the code and calling execCommand; if that fails too, the code stays selected for
// copying by hand. The handler is attached from the script because the policy would block an
// onclick attribute. The ids "copy" and "code" must match those in shareCodePage.
constexpr std::string_view kCopyScript = R"js(
(function(){var b=document.getElementById('copy');if(!b)return;
var c=document.getElementById('code');
function done(){b.textContent='Copied!';}
function fallback(){var r=document.createRange();r.selectNodeContents(c);var s=window.getSelection();
s.removeAllRanges();s.addRange(r);try{if(document.execCommand('copy'))done();}catch(e){}}
b.addEventListener('click',function(){var t=c.textContent;
if(navigator.clipboard&&navigator.clipboard.writeText){navigator.clipboard.writeText(t).then(done,fallback);}
else{fallback();}});})();
)js";

// Returns -1 for a character that is not a hex digit, which lenientDecode uses to recognise a
// broken escape.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Links pass through social networks that decode and re-encode them in their
// own ways, so the page reads them leniently: a broken escape stays as text.
std::string lenientDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two characters after the percent sign, so "50%" and "%2" at the end stay as
    // they are, as does "%zz". Decoding is a single pass: "%2541" becomes "%41", not "A". The
    // result may hold arbitrary bytes, which wholeCharacters puts in order later.
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i] == '+' ? ' ' : text[i]);
    }
  }
  return out;
}

// The length in bytes of the well-formed UTF-8 character at the start of
// `text`, or 0 when it does not start with one.
std::size_t utf8CharacterLength(std::string_view text) {
  // The text must not be empty, since the lead byte is read at once. The cast matters because char
  // may be signed, and bytes from 0x80 up would then compare as negative.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xbf;  // the range of the second byte
  // Lead bytes 0xc0 and 0xc1 could only begin overlong forms, so two-byte characters start at
  // 0xc2. The narrowed second byte rules out the other bad forms: overlong ones after 0xe0 and
  // 0xf0, surrogates after 0xed, and values above U+10FFFF after 0xf4.
  if (lead >= 0xc2 && lead <= 0xdf) length = 2;
  else if (lead >= 0xe0 && lead <= 0xef) length = 3, low = lead == 0xe0 ? 0xa0 : 0x80, high = lead == 0xed ? 0x9f : 0xbf;
  else if (lead >= 0xf0 && lead <= 0xf4) length = 4, low = lead == 0xf0 ? 0x90 : 0x80, high = lead == 0xf4 ? 0x8f : 0xbf;
  else return 0;
  // The size test has to come first: it keeps byte(1) and the loop below inside the text when a
  // character is cut short.
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
  }
  return length;
}

// At most `maxBytes` of whole UTF-8 characters; a byte that starts none
// shows as U+FFFD, so the page is always well-formed UTF-8.
std::string wholeCharacters(std::string_view text, std::size_t maxBytes) {
  static constexpr std::string_view kReplacement = "\xef\xbf\xbd";
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8CharacterLength(text.substr(i));
    const std::string_view character = length ? text.substr(i, length) : kReplacement;
    // Stops at the first character that does not fit, so the result is an unbroken beginning of
    // the text: after 63 bytes, a two-byte character would make 65 and is left out. The
    // replacement counts as three bytes, though it stands for one.
    if (out.size() + character.size() > maxBytes) break;
    out.append(character);
    // A bad byte moves the position by one, so a good character right after it is still
    // recognised.
    i += length ? length : 1;
  }
  return out;
}

// Gives an empty string when the key is absent, the same as for an empty value. Keys are decoded
// before the comparison, so an escaped spelling matches too, and parts without an equals sign are
// passed over. The value is decoded before it is cut, so the limit counts real bytes: "%C3%A9"
// takes two of the 64, not six.
std::string queryValue(std::string_view query, std::string_view key) {
  std::string found;
  forEachQueryPart(query, [&](std::string_view rawKey, std::string_view rawValue, bool hasEquals) {
    if (!hasEquals || lenientDecode(rawKey) != key) return true;
    found = wholeCharacters(lenientDecode(rawValue), kMaxShown);
    return false;
  });
  return found;
}

std::string contentSecurityPolicy() {
  // Being a static local, the policy is hashed once, on first use, and its initialisation is
  // thread-safe. The script's hash is listed for pages without the script as well, which lets them
  // share one policy.
  static const std::string policy = "default-src 'none'; style-src 'sha256-" + sha256Base64(kStyle) +
                                    "'; script-src 'sha256-" + sha256Base64(kCopyScript) +
                                    "'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
  return policy;
}

// Escapes the title but inserts `main` as markup, so callers must escape whatever text they put
// into it.
HttpExchangeResponse htmlPage(const std::string& title, const std::string& main, bool withScript) {
  HttpExchangeResponse response;
  response.contentType = "text/html; charset=utf-8";
  response.headers = {{"Content-Security-Policy", contentSecurityPolicy()},
                      {"X-Content-Type-Options", "nosniff"},
                      {"Referrer-Policy", "no-referrer"},
                      {"Cache-Control", "no-store"}};
  std::string& body = response.body;
  body.append("<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n");
  body.append("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
  body.append("<title>").append(htmlEscape(title)).append("</title>\n");
  body.append("<style>").append(kStyle).append("</style>\n</head>\n<body>\n");
  body.append(main);
  // The script comes after the main content because it looks up the button as soon as it runs;
  // placed in the head, it would find none and return.
  if (withScript) body.append("<script>").append(kCopyScript).append("</script>\n");
  body.append("</body>\n</html>\n");
  return response;
}

}  // namespace

// Handles both kinds of quote, so the result also fits inside a quoted attribute. One pass over
// the input keeps the ampersands it writes from being escaped again. NUL bytes are dropped.
std::string htmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out.append("&amp;"); break;
      case '<': out.append("&lt;"); break;
      case '>': out.append("&gt;"); break;
      case '"': out.append("&quot;"); break;
      case '\'': out.append("&#39;"); break;
      case '\0': break;
      default: out.push_back(c);
    }
  }
  return out;
}

HttpExchangeResponse shareCodePage(std::string_view query) {
  // Only a code of the form this service hands out is shown: the page must
  // not lend its look to any other text put into a link.
  const std::optional<std::string> code = issuedShareCode(queryValue(query, "code"));
  const std::string name = queryValue(query, "collection");
  std::string main = "<main class=\"card\">\n<p class=\"brand\">TRILLORA</p>\n";
  // A missing, malformed or foreign code ends here, and the collection name from the link is not
  // shown either. No script is sent, as this page has no copy button.
  if (!code) {
    main.append("<h1>This share link is incomplete</h1>\n");
    main.append("<p class=\"how\">Ask for the share code again: it is ten letters and digits.</p>\n");
    main.append("</main>\n");
    return htmlPage("Trillora share code", main, false);
  }
  main.append("<h1>A collection of scales and routines</h1>\n");
  main.append("<p class=\"name\">").append(name.empty() ? "" : htmlEscape(name)).append("</p>\n");
  main.append("<p class=\"label\">Share code</p>\n");
  // The code needs no escaping: issuedShareCode lets through only upper-case letters and digits.
  // The name above is free text and does need it.
  main.append("<p class=\"code\" id=\"code\">").append(*code).append("</p>\n");
  main.append("<button type=\"button\" id=\"copy\">Copy code</button>\n");
  main.append(
      "<p class=\"how\">To receive it, open the sharing center in the Trillora app, tap "
      "<b>&lt;&lt; RECEIVE</b> and enter this code.</p>\n</main>\n");
  return htmlPage("Trillora share code", main, true);
}

HttpExchangeResponse termsPage(const std::string& termsText) {
  std::string main = "<main class=\"card terms\">\n<p class=\"brand\">TRILLORA</p>\n<h1>Terms of use</h1>\n";
  // Paragraphs are separated by blank lines in the text.
  std::size_t pos = 0;
  while (pos < termsText.size()) {
    std::size_t end = termsText.find("\n\n", pos);
    // The last paragraph has no blank line after it and runs to the end of the text; pos then
    // lands beyond the size, which ends the loop.
    if (end == std::string::npos) end = termsText.size();
    const std::string paragraph = termsText.substr(pos, end - pos);
    // Longer runs of newlines leave paragraphs of nothing but white space, which would show as
    // empty gaps. In "A\n\n\n\nB" the middle piece is empty and is skipped.
    if (paragraph.find_first_not_of(" \r\n\t") != std::string::npos) {
      main.append("<p>").append(htmlEscape(paragraph)).append("</p>\n");
    }
    pos = end + 2;
  }
  main.append("</main>\n");
  return htmlPage("Trillora terms of use", main, false);
}

// The double newlines are what termsPage splits on, giving four paragraphs. The text tells users
// what is stored and limited, so it has to change along with those rules.
std::string defaultTermsText() {
  return "Trillora is a vocal training app. Sing within your comfortable range, rest when your "
         "voice tires, and stop at once if singing hurts. The exercises are no substitute for a "
         "voice teacher or a doctor.\n\n"
         "The sharing center keeps the collections you give: their name, your custom scales and "
         "routines, and the date. Anyone who has a share code can download its collection, so "
         "share codes only with people you want to have them.\n\n"
         "To keep the service fair, uploads are limited per device and per network address. "
         "Devices are identified only by a one-way hash of their identifier.\n\n"
         "The app and the service are provided as they are, without warranty of any kind.";
}

}  // namespace trillora
