/*
 * Walks an asset folder and describes each regular file as a JSON entry, choosing how to measure
 * it by its extension. Sounds are opened with libsndfile for their length, pictures are loaded and
 * their PNG or JPEG headers parsed for pixel sizes, and the rest is listed by byte count.
 * buildManifest calls describeAsset for each file, which in turn uses the two header parsers;
 * these work on bytes in memory and report bad data as nullopt.
 */
#include "asset_info.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace trillora::content {

namespace {

// Does no bounds check: the caller must already know that at + 4 bytes exist. The bytes 00 00 01
// 00 give 256.
uint32_t bigEndian32(std::span<const uint8_t> b, size_t at) {
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}
uint16_t bigEndian16(std::span<const uint8_t> b, size_t at) { return uint16_t((b[at] << 8) | b[at + 1]); }

std::string lowerExtension(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

// Enough of the file for any header we read (a JPEG's frame header can sit
// after large metadata blocks, so pictures are read whole).
std::vector<uint8_t> readBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

std::optional<PixelSize> pngSize(std::span<const uint8_t> b) {
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // The 24 bytes are the signature (8), the chunk length (4), the chunk type (4), the width (4)
  // and the height (4), so every read below stays in range.
  if (b.size() < 24 || !std::equal(signature, signature + 8, b.begin())) return std::nullopt;
  if (!std::equal(b.begin() + 12, b.begin() + 16, "IHDR")) return std::nullopt;
  uint32_t w = bigEndian32(b, 16), h = bigEndian32(b, 20);
  // PNG itself limits both sizes to 2^31 - 1, which is also the most the int fields can hold.
  if (w == 0 || h == 0 || w > 0x7fffffff || h > 0x7fffffff) return std::nullopt;
  return PixelSize{int(w), int(h)};
}

// Hops from segment to segment by their length fields until a frame header turns up, since that is
// where the picture size is stored.
std::optional<PixelSize> jpegSize(std::span<const uint8_t> b) {
  if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
  size_t at = 2;
  while (at + 4 <= b.size()) {
    if (b[at] != 0xFF) return std::nullopt;
    uint8_t marker = b[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      at += 2;
      continue;
    }
    uint16_t length = bigEndian16(b, at + 2);
    // The length counts its own two bytes, so less than 2 is malformed. The second test keeps the
    // whole segment inside the buffer.
    if (length < 2 || at + 2 + length > b.size()) return std::nullopt;
    // Start-of-frame markers: baseline, progressive and the rarer codings
    // (but not DHT C4, JPG C8 or DAC CC, which share the range).
    bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      // Seven bytes cover the length (2), the sample precision (1), the height (2) and the width
      // (2), in that order, so height is read first.
      if (length < 7) return std::nullopt;
      uint16_t h = bigEndian16(b, at + 5), w = bigEndian16(b, at + 7);
      if (w == 0 || h == 0) return std::nullopt;
      return PixelSize{w, h};
    }
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // end or scan data before any frame
    // The two marker bytes are not part of the length: a segment at 2 with length 16 is followed
    // by one at 20.
    at += 2 + length;
  }
  return std::nullopt;
}

nlohmann::json describeAsset(const std::filesystem::path& file) {
  const std::string ext = lowerExtension(file);
  nlohmann::json entry;
  if (ext == ".wav" || ext == ".aif" || ext == ".aiff" || ext == ".flac" || ext == ".ogg") {
    entry["kind"] = "sound";
    SF_INFO info{};
    SNDFILE* sound = sf_open(file.string().c_str(), SFM_READ, &info);
    if (sound && info.samplerate > 0) {
      // Rounded to whole milliseconds: 100000 frames at 48000 Hz are listed as 2.083.
      entry["seconds"] = std::round(1000.0 * double(info.frames) / info.samplerate) / 1000.0;
    } else {
      entry["unreadable"] = true;
    }
    if (sound) sf_close(sound);
  } else if (ext == ".png" || ext == ".jpg" || ext == ".jpeg") {
    entry["kind"] = "image";
    auto bytes = readBytes(file);
    auto size = ext == ".png" ? pngSize(bytes) : jpegSize(bytes);
    if (size) {
      entry["width"] = size->width;
      entry["height"] = size->height;
    } else {
      entry["unreadable"] = true;
    }
  } else {
    entry["kind"] = ext == ".ttf" || ext == ".otf" || ext == ".ttc" ? "font" : "other";
    // The error_code overload reports failure without throwing, and the entry then shows 0 bytes.
    std::error_code ec;
    auto bytes = std::filesystem::file_size(file, ec);
    entry["bytes"] = ec ? 0 : bytes;
  }
  return entry;
}

nlohmann::json buildManifest(const std::filesystem::path& root, const std::filesystem::path& manifestName) {
  nlohmann::json assets = nlohmann::json::object();
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    auto relative = std::filesystem::relative(it->path(), root).generic_string();
    // The manifest must not list itself, or writing it would change its own entry.
    if (relative == manifestName.generic_string()) continue;
    assets[relative] = describeAsset(it->path());
  }
  return {{"assets", assets}};
}

}  // namespace trillora::content
