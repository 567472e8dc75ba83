/*
 * Turns the bytes of one HTTP/1.x request head into a verdict in two passes. The first pass looks
 * for the blank line and keeps its place in the caller's HeadScan, so a later call with more bytes
 * resumes there; nothing is parsed until that line is found. The second pass splits the request
 * line, then walks the header fields, and stops at the first refusal. One HeadScan must stay with
 * one growing run of bytes, and a new request needs a new one. The helpers work on views into
 * those bytes, but what RequestHead keeps is copied, so a verdict does not depend on the buffer.
 */
#include "http_request.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace trillora {
namespace {

// RFC 9110 token characters (method and field names).
bool isTokenCharacter(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // strchr also matches the string's closing NUL, so without the test for 0 a NUL byte would pass
  // as a token character.
  return c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool isToken(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return isTokenCharacter(static_cast<unsigned char>(c)); });
}

// Visible ASCII only: no NUL, blank, control, DEL or raw non-ASCII byte.
bool isTargetCharacter(unsigned char c) { return c > 0x20 && c < 0x7f; }

// Field values may hold blanks, tabs, visible ASCII and (obsolete) bytes
// above 0x7f, but no NUL, CR or other control character.
bool isValueCharacter(unsigned char c) { return c == '\t' || (c >= 0x20 && c != 0x7f); }

// The casts matter: tolower is undefined for a negative char, which a byte above 0x7f is where
// char is signed.
bool sameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Does a comma-separated list hold `token`?
bool listHolds(std::string_view list, std::string_view token) {
  std::size_t pos = 0;
  while (pos <= list.size()) {
    std::size_t end = list.find(',', pos);
    // Without this clamp, npos + 1 would wrap to 0 and the loop would start again. For "close,
    // keep-alive" (17 bytes) the items are 0 to 5 and 6 to 17; pos then becomes 18 and the loop
    // ends.
    if (end == std::string_view::npos) end = list.size();
    if (sameLetters(trimmed(list.substr(pos, end - pos)), token)) return true;
    pos = end + 1;
  }
  return false;
}

// Accept-Encoding holds the coding, with no "q=0" refusing it.
bool acceptsCoding(std::string_view list, std::string_view coding) {
  std::size_t pos = 0;
  while (pos <= list.size()) {
    std::size_t end = list.find(',', pos);
    if (end == std::string_view::npos) end = list.size();
    const std::string_view item = list.substr(pos, end - pos);
    const std::size_t semicolon = item.find(';');
    // With no semicolon, substr(0, npos) is the whole item. The first item naming the coding
    // decides: "gzip;q=0.5" accepts, "gzip; q=0" refuses.
    if (sameLetters(trimmed(item.substr(0, semicolon)), coding)) {
      if (semicolon == std::string_view::npos) return true;
      std::string params(trimmed(item.substr(semicolon + 1)));
      params.erase(std::remove(params.begin(), params.end(), ' '), params.end());
      return params != "q=0" && params != "q=0.0" && params != "q=0.00" && params != "q=0.000";
    }
    pos = end + 1;
  }
  return false;
}

HeadVerdict refused(int status, Refusal refusal = Refusal::BadRequest) {
  HeadVerdict verdict;
  verdict.state = HeadVerdict::State::Refused;
  verdict.status = status;
  verdict.refusal = refusal;
  return verdict;
}

// One line without its line end ("\r\n", or a bare "\n" as RFC 9112 allows).
std::string_view withoutLineEnd(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

enum class LineVerdict { Read, Malformed, OtherVersion };

LineVerdict readRequestLine(std::string_view line, RequestHead& head) {
  constexpr LineVerdict kMalformed = LineVerdict::Malformed;
  // Exactly two spaces are required, so "GET /a b HTTP/1.1" is malformed rather than cut at a
  // guess. When the first space is missing, second is npos too and one test covers both.
  const std::size_t first = line.find(' ');
  const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
  if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos) return kMalformed;
  const std::string_view method = line.substr(0, first);
  std::string_view target = line.substr(first + 1, second - first - 1);
  const std::string_view version = line.substr(second + 1);
  if (!isToken(method) || target.empty()) return kMalformed;
  if (!std::all_of(target.begin(), target.end(), [](char c) { return isTargetCharacter(static_cast<unsigned char>(c)); })) {
    return kMalformed;
  }
  // The absolute form ("http://host/path") must be accepted too; only its
  // path and query matter here.
  for (std::string_view scheme : {"http://", "https://"}) {
    if (target.size() >= scheme.size() && sameLetters(target.substr(0, scheme.size()), scheme)) {
      const std::size_t path = target.find_first_of("/?", scheme.size());
      target = path == std::string_view::npos ? std::string_view("/") : target.substr(path);
      if (target.front() == '?') return kMalformed;
    }
  }
  // This also refuses the "*" of OPTIONS and the host:port form of CONNECT.
  if (target.front() != '/') return kMalformed;
  head.method = std::string(method);
  head.target = std::string(target);
  if (version == "HTTP/1.1") {
    head.http11 = true;
  } else if (version == "HTTP/1.0") {
    head.http11 = false;
  } else {
    // A well-formed but unsupported version such as "HTTP/2.0" leads to 505; anything else, such
    // as "HTTP/1.10", to 400.
    const bool versionForm = version.size() == 8 && version.starts_with("HTTP/") && std::isdigit(static_cast<unsigned char>(version[5])) &&
                             version[6] == '.' && std::isdigit(static_cast<unsigned char>(version[7]));
    return versionForm ? LineVerdict::OtherVersion : kMalformed;
  }
  return LineVerdict::Read;
}

}  // namespace

// Each refusal returns a new verdict from refused(), so a half-filled head never reaches the
// caller.
HeadVerdict readRequestHead(std::string_view bytes, HeadScan& scan, const RequestHeadLimits& limits) {
  // Find the blank line that ends the head, looking at each byte once.
  std::size_t end = std::string_view::npos;
  std::size_t pos = scan.searched;
  while (pos < bytes.size()) {
    const void* found = std::memchr(bytes.data() + pos, '\n', bytes.size() - pos);
    if (!found) {
      pos = bytes.size();
      break;
    }
    const std::size_t newline = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
    if (!scan.lineEnded) {
      scan.lineEnded = true;
      // The newline's index is the line's length, counting a '\r' before it. Only the first
      // newline is measured, because lineEnded stays set across calls.
      if (newline > limits.maxLine) return refused(414, Refusal::TargetTooLong);
    }
    // A blank line follows when the next byte is "\n", or "\r\n" follows.
    if (newline + 1 < bytes.size() && bytes[newline + 1] == '\n') {
      end = newline + 2;
      break;
    }
    if (newline + 2 < bytes.size() && bytes[newline + 1] == '\r' && bytes[newline + 2] == '\n') {
      end = newline + 3;
      break;
    }
    // Fewer than two bytes follow this newline, so "\r\n" may be only partly here. Moving past it
    // would miss the blank line when the rest arrives.
    if (newline + 2 >= bytes.size()) {
      pos = newline;  // the blank line may still come: look here again
      break;
    }
    pos = newline + 1;
  }
  scan.searched = std::max(scan.searched, pos);
  if (end == std::string_view::npos) {
    // These two tests bound how far an unfinished head can grow. The line is tested first, so an
    // endless target gets 414 rather than 431.
    if (!scan.lineEnded && bytes.size() > limits.maxLine) return refused(414, Refusal::TargetTooLong);
    if (bytes.size() > limits.maxHead) return refused(431, Refusal::HeadersTooLarge);
    return {};
  }
  // A head that arrives in one piece never met the test above. The 2 leaves room for the "\r\n" of
  // the blank line, which end includes.
  if (end > limits.maxHead + 2) return refused(431, Refusal::HeadersTooLarge);

  HeadVerdict verdict;
  RequestHead& head = verdict.head;
  // A newline surely exists, since end was found after one. If the request starts with an empty
  // line, that line is read as the request line and gives 400.
  std::size_t lineStart = bytes.find('\n') + 1;
  switch (readRequestLine(withoutLineEnd(bytes.substr(0, lineStart - 1)), head)) {
    case LineVerdict::Read: break;
    case LineVerdict::Malformed: return refused(400);
    case LineVerdict::OtherVersion: return refused(505);
  }
  int hosts = 0;
  int lengths = 0;
  int realIps = 0;
  std::size_t fields = 0;
  bool closeAsked = false;
  bool keepAliveAsked = false;
  while (lineStart < end) {
    const std::size_t newline = bytes.find('\n', lineStart);
    const std::string_view line = withoutLineEnd(bytes.substr(lineStart, newline - lineStart));
    lineStart = newline + 1;
    if (line.empty()) break;
    // With the default limit, the 100th field is still read and the 101st refused.
    if (++fields > limits.maxFields) return refused(431, Refusal::HeadersTooLarge);
    const std::size_t colon = line.find(':');
    // No blank before the colon, no folded continuation line.
    if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) return refused(400);
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trimmed(line.substr(colon + 1));
    if (!std::all_of(value.begin(), value.end(), [](char c) { return isValueCharacter(static_cast<unsigned char>(c)); })) {
      return refused(400);
    }
    if (sameLetters(name, "Host")) {
      ++hosts;
    } else if (sameLetters(name, "Content-Length")) {
      // Two lengths, even equal ones, are how requests get smuggled.
      if (++lengths > 1 || value.empty() || value.size() > 15 ||
          !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return refused(400);
      }
      // At most 15 digits get here, with no sign or blank, so stoull can neither throw nor
      // overflow.
      head.contentLength = std::stoull(std::string(value));
    } else if (sameLetters(name, "Transfer-Encoding")) {
      // The app and the proxy always send a length; a chunked body is not read.
      return refused(411);
    } else if (sameLetters(name, "Connection")) {
      // Results add up over repeated Connection fields, so a later one cannot cancel an earlier
      // "close".
      closeAsked = closeAsked || listHolds(value, "close");
      keepAliveAsked = keepAliveAsked || listHolds(value, "keep-alive");
    } else if (sameLetters(name, "Expect")) {
      head.expectContinue = sameLetters(value, "100-continue");
    } else if (sameLetters(name, "Accept-Encoding")) {
      head.acceptsGzip = head.acceptsGzip || acceptsCoding(value, "gzip");
    } else if (sameLetters(name, "If-None-Match")) {
      head.ifNoneMatch = std::string(value);
    } else if (sameLetters(name, "X-Real-IP")) {
      ++realIps;
      head.realIp = std::string(value);
    }
  }
  if (hosts > 1 || (head.http11 && hosts == 0)) return refused(400);
  // With two X-Real-IP fields there is no telling which one holds, so neither is kept and realIp
  // is empty, as if none was sent.
  if (realIps != 1) head.realIp.clear();
  // "close" wins over "keep-alive". Without either, HTTP/1.1 stays open and HTTP/1.0 closes.
  head.keepAlive = !closeAsked && (head.http11 || keepAliveAsked);
  // HTTP/1.0 has no interim 100 answer, so the expectation is dropped there. This waits until
  // after the loop, like the tests above, because it does not depend on field order.
  head.expectContinue = head.expectContinue && head.http11;
  verdict.state = HeadVerdict::State::Complete;
  // Bytes from this offset on are not part of the head: they belong to the body or to a following
  // request.
  verdict.headLength = end;
  return verdict;
}

}  // namespace trillora
