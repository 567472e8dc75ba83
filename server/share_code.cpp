/*
 * Generates random share codes and checks codes that come back, in two degrees of strictness: the
 * general form used for lookups, and the narrower form that makeShareCode itself produces.
 */
#include "share_code.h"

#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace trillora {

std::string makeShareCode() {
  // Rejection sampling keeps every character equally likely: bytes at or above
  // the largest multiple of the alphabet size are thrown away.
  constexpr unsigned limit = 256 - 256 % kShareCodeAlphabet.size();
  std::string code;
  std::array<unsigned char, 32> random{};
  while (code.size() < kShareCodeLength) {
    // Anything but 1 means the bytes are not random, so the code is abandoned rather than made
    // guessable.
    if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) {
      throw std::runtime_error("random generator unavailable");
    }
    for (unsigned char byte : random) {
      // With 31 characters the limit is 248. Keeping 248 to 255 would favour the first eight
      // characters; byte 40 gives index 9, "B". Spare bytes are ignored once the code is full.
      if (byte < limit && code.size() < kShareCodeLength) {
        code.push_back(kShareCodeAlphabet[byte % kShareCodeAlphabet.size()]);
      }
    }
  }
  return code;
}

std::optional<std::string> normaliseShareCode(std::string_view code) {
  if (code.size() < 8 || code.size() > 12) return std::nullopt;
  std::string upper;
  upper.reserve(code.size());
  for (char c : code) {
    if (c >= 'a' && c <= 'z') {
      upper.push_back(static_cast<char>(c - 'a' + 'A'));
    } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      upper.push_back(c);
    } else {
      return std::nullopt;
    }
  }
  return upper;
}

std::optional<std::string> issuedShareCode(std::string_view code) {
  // Upper-casing comes first, as the alphabet has no lower-case letters. A 0 or an O passes
  // normaliseShareCode but fails here.
  auto upper = normaliseShareCode(code);
  if (!upper || upper->size() != kShareCodeLength ||
      upper->find_first_not_of(kShareCodeAlphabet) != std::string::npos) {
    return std::nullopt;
  }
  return upper;
}

}  // namespace trillora
