#include "platform/native/device_facts.h"

#ifdef __EMSCRIPTEN__
#include <sys/random.h>  // getentropy: the browser's crypto.getRandomValues
#else
#include <openssl/rand.h>
#endif

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>

namespace trillora {

std::string newDeviceId() {
  unsigned char b[16];
#ifdef __EMSCRIPTEN__
  if (getentropy(b, sizeof b) != 0) {
#else
  if (RAND_bytes(b, sizeof b) != 1) {
#endif
    // OpenSSL without entropy is not expected; the system's device is the fallback.
    std::random_device rd;
    for (auto& c : b) c = static_cast<unsigned char>(rd());
  }
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[b[i] >> 4];
    out += hex[b[i] & 15];
  }
  return out;
}

bool isDeviceId(const std::string& t) {
  if (t.size() != 36) return false;
  for (size_t i = 0; i < t.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    char c = t[i];
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string loadOrCreateDeviceId(const std::filesystem::path& file) {
  {
    std::ifstream in(file);
    std::string text;
    if (in && std::getline(in, text) && isDeviceId(text)) return text;
  }
  std::string id = newDeviceId();
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  // Written beside the old one, flushed to the disk, then renamed over it:
  // a crash leaves the old file or the new one, never half of one.
  std::filesystem::path tmp = file;
  tmp += ".tmp";
  std::FILE* out = std::fopen(tmp.c_str(), "w");
  if (!out) return id;
  bool written = std::fputs((id + "\n").c_str(), out) >= 0 && std::fflush(out) == 0 && ::fsync(::fileno(out)) == 0;
  written = std::fclose(out) == 0 && written;
  if (!written) {
    std::filesystem::remove(tmp, ec);
    return id;
  }
  std::filesystem::rename(tmp, file, ec);
  if (ec) std::filesystem::remove(tmp, ec);
  return id;
}

std::string platformNameFromSdl(const std::string& sdl) {
  if (sdl == "iOS") return "iPhone OS";
  return sdl;
}

}  // namespace trillora
