/*
 * Turns a byte string into an MD5 or SHA-256 digest written as text, in hex or base64. The
 * exported functions hand OpenSSL's algorithm to digestBytes and encode the raw bytes it returns;
 * they share no state.
 */
#include "digest.h"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

namespace trillora::share {
namespace {

std::string digestBytes(const EVP_MD* type, std::string_view data) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), out.data(), &length, type, nullptr) != 1) {
    throw std::runtime_error("digest failed");
  }
  return std::string(reinterpret_cast<const char*>(out.data()), length);
}

std::string toHex(const std::string& bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  // Read as unsigned so that the shift gives 0 to 15: byte 0xa7 becomes 'a', then '7'.
  for (unsigned char byte : bytes) {
    hex.push_back(digits[byte >> 4]);
    hex.push_back(digits[byte & 0x0f]);
  }
  return hex;
}

}  // namespace

std::string md5Hex(std::string_view data) { return toHex(digestBytes(EVP_md5(), data)); }

std::string sha256Hex(std::string_view data) { return toHex(digestBytes(EVP_sha256(), data)); }

std::string sha256Base64(std::string_view data) {
  const std::string raw = digestBytes(EVP_sha256(), data);
  // EVP_EncodeBlock ends its output with a NUL, so one more byte is reserved: 32 raw bytes give 4
  // * 11 + 1 = 45, cut to 44 below.
  std::string encoded(4 * ((raw.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                     reinterpret_cast<const unsigned char*>(raw.data()),
                                     static_cast<int>(raw.size()));
  encoded.resize(static_cast<std::size_t>(length));
  return encoded;
}

}  // namespace trillora::share
