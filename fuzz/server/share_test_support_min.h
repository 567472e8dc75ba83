// The app's side of an upload, for the fuzz target: percentEncode and the
// signed body, without the test suite's HTTP helpers.
#pragma once

#include "digest.h"

using namespace trillora::share;

#include <string>

namespace fuzzsupport {

inline std::string percentEncode(const std::string& text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (char raw : text) {
    const auto c = static_cast<unsigned char>(raw);
    if (c == '\n') out.append("%0D%0A");
    else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out.push_back(raw);
    else if (c == ' ') out.append("%20");
    else {
      out.push_back('%');
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 15]);
    }
  }
  return out;
}

inline std::string uploadBody(const std::string& name, const std::string& scales, const std::string& routines) {
  const std::string signedPart = "CollectionName=" + percentEncode(name) + "&Scales=" + percentEncode(scales) +
                                 "&Routines=" + percentEncode(routines);
  return signedPart + "&Hash=" + trillora::share::md5Hex(signedPart) + "&Gash=fuzz-device";
}

}  // namespace fuzzsupport
