/*
 * Turns percent-encoded text, the upload body and query strings into decoded values, or into a
 * refusal at the first thing out of form. The body is read by one offset that moves past each
 * field in turn, so a missing, repeated or reordered field shows as a name that does not match.
 * Both public decoders share decode(), which differs between them only in the raw bytes it lets
 * through.
 */
#include "form_parser.h"

#include <array>

namespace trillora {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Excludes the blank (0x20) and DEL; bytes from 0x80 up fail whether char is signed or not.
bool isPrintableAscii(char c) { return c > 0x20 && c < 0x7f; }

constexpr std::size_t kMaxDeviceLength = 200;

bool isUnreserved(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

std::optional<std::string> decode(std::string_view text, bool rawPrintable) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // Both digits must lie inside the text: "%4" has size 2, so 0 + 2 >= 2 refuses it, while
      // "%41" passes.
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = hexValue(text[i + 1]);
      const int low = hexValue(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      const char byte = static_cast<char>(high * 16 + low);
      if (byte == '\0') return std::nullopt;
      out.push_back(byte);
      i += 2;
    } else if (c == '+') {
      out.push_back(' ');
    } else if (isUnreserved(c) || (rawPrintable && isPrintableAscii(c) && c != '=' && c != '&')) {
      out.push_back(c);
    } else {
      return std::nullopt;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> percentDecode(std::string_view text) { return decode(text, false); }

std::optional<std::string> percentDecodeQueryPart(std::string_view text) { return decode(text, true); }

UploadFormResult parseUploadForm(std::string_view body) {
  static constexpr std::array<std::string_view, 4> kEncodedFields = {"CollectionName", "Scales",
                                                                     "Routines", "Hash"};
  UploadFormResult result;
  UploadForm form;
  std::array<std::string*, 4> targets = {&form.collectionName, &form.scales, &form.routines,
                                         &form.hash};
  std::size_t pos = 0;
  for (std::size_t field = 0; field < kEncodedFields.size(); ++field) {
    const std::string_view name = kEncodedFields[field];
    // pos never exceeds body.size(), so substr cannot throw; a body that ends early gives a
    // shorter piece, which compares unequal.
    if (body.substr(pos, name.size()) != name || body.substr(pos + name.size(), 1) != "=") {
      result.refusal = Refusal::MalformedForm;
      return result;
    }
    pos += name.size() + 1;
    const std::size_t end = body.find('&', pos);
    if (end == std::string_view::npos) {
      result.refusal = Refusal::MalformedForm;
      return result;
    }
    auto decoded = percentDecode(body.substr(pos, end - pos));
    if (!decoded) {
      result.refusal = Refusal::BadEncoding;
      return result;
    }
    *targets[field] = std::move(*decoded);
    // The offset of the "&" after Routines, which is itself not counted: for
    // "CollectionName=a&Scales=&Routines=&Hash=" it is 34.
    if (field == 2) form.signedLength = end;
    pos = end + 1;
  }
  constexpr std::string_view kDeviceField = "Gash=";
  if (body.substr(pos, kDeviceField.size()) != kDeviceField) {
    result.refusal = Refusal::MalformedForm;
    return result;
  }
  const std::string_view device = body.substr(pos + kDeviceField.size());
  // The value is kept undecoded, so "%" and "=" pass as they stand, but a raw "&" can only start
  // another field.
  if (device.find('&') != std::string_view::npos) {
    result.refusal = Refusal::MalformedForm;  // a sixth field, or a repeated one
    return result;
  }
  if (device.empty() || device.size() > kMaxDeviceLength) {
    result.refusal = Refusal::BadDevice;
    return result;
  }
  for (char c : device) {
    if (!isPrintableAscii(c)) {
      result.refusal = Refusal::BadDevice;
      return result;
    }
  }
  form.device = std::string(device);
  result.form = std::move(form);
  return result;
}

std::optional<std::vector<std::pair<std::string, std::string>>> parseQuery(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  // Without this, the walk would hand over one empty part, whose empty key counts as malformed.
  if (query.empty()) return pairs;
  bool malformed = false;
  forEachQueryPart(query, [&](std::string_view rawKey, std::string_view rawValue, bool) {
    auto key = percentDecodeQueryPart(rawKey);
    auto value = percentDecodeQueryPart(rawValue);
    // A stray "&" is refused too: "a=1&" ends in an empty part with an empty key. A 17th pair
    // makes the whole query malformed rather than being cut off.
    if (!key || !value || key->empty() || pairs.size() >= 16) {
      malformed = true;
      return false;
    }
    pairs.emplace_back(std::move(*key), std::move(*value));
    return true;
  });
  if (malformed) return std::nullopt;
  return pairs;
}

}  // namespace trillora
