/*
 * Escapes the text in one pass, byte by byte, so a multi-byte UTF-8 character becomes several
 * "%XX" groups.
 */
#include "app/percentencode.h"

namespace trillora {

std::string percentEncode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // A line feed turns into six bytes, so a text full of them grows past this reserve.
  out.reserve(text.size() * 3);
  auto escape = [&](unsigned char b) {
    out += '%';
    // The high half comes first: 0xE9 splits into 14 and 9, giving "%E9".
    out += hex[b >> 4];
    out += hex[b & 15];
  };
  for (unsigned char b : text) {
    bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9');
    if (plain) {
      out += char(b);
    } else if (b == ' ') {
      out += "%20";
    } else if (b == '\n') {
      escape('\r');
      escape('\n');
    } else {
      escape(b);
    }
  }
  return out;
}

}  // namespace trillora
