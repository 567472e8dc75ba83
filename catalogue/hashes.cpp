/*
 * Turns bytes into an MD5 hex digest and builds the texts that identify scales and routines. The
 * hash functions differ only in what they join before calling md5Hex, so the order and spelling of
 * the parts are themselves part of the identity. Changing either would give stored scales and
 * routines new hashes.
 */
#include "catalogue/hashes.h"

// MD5 from OpenSSL on the desktop, from libmd in the browser.
#ifdef __EMSCRIPTEN__
#include <md5.h>
#else
#include <openssl/evp.h>
#endif

namespace trillora {

std::string md5Hex(std::string_view bytes) {
#ifdef __EMSCRIPTEN__
  unsigned char digest[MD5_DIGEST_LENGTH];
  unsigned int size = MD5_DIGEST_LENGTH;
  MD5_CTX ctx;
  MD5Init(&ctx);
  MD5Update(&ctx, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  MD5Final(digest, &ctx);
#else
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // A failed digest returns an empty string, not a shorter hash.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr) != 1) return {};
#endif
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * size);
  for (unsigned int i = 0; i < size; ++i) {
    // High half first: byte 0x3f gives "3f".
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0x0f];
  }
  return out;
}

std::string patternDigits(const std::vector<int>& pattern) {
  std::string out;
  for (int v : pattern) out += std::to_string(v);
  return out;
}

std::string presetScaleHash(const std::vector<int>& pattern) { return md5Hex("preset" + patternDigits(pattern)); }

std::string customScaleHash(std::string_view savedName, const std::vector<int>& pattern) {
  std::string text(savedName);
  // Lowers ASCII letters only, whatever the locale; other UTF-8 bytes stay as they are.
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return md5Hex(text + patternDigits(pattern));
}

std::string routineHash(const RoutineRecord& r) {
  std::string text = r.name;
  for (std::size_t i = 0; i < r.steps(); ++i) {
    text += r.scales[i];
    // A missing tempo or start key counts as 0 and a missing sound adds nothing, so an incomplete
    // record still gets a stable hash.
    text += std::to_string(i < r.tempos.size() ? r.tempos[i] : 0);
    text += std::to_string(i < r.startnotes.size() ? r.startnotes[i] : 0);
    if (i < r.sounds.size()) text += r.sounds[i];
  }
  return md5Hex(text);
}

}  // namespace trillora
