// What the content manifest says about each asset: its kind and its size
// (pictures: pixels; fonts and other files: bytes) or length (sounds: seconds).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include <nlohmann/json.hpp>

namespace trillora::content {

struct PixelSize {
  int width = 0, height = 0;
};

// Read from the file's header alone; nullopt when it is not a well-formed
// PNG or JPEG header.
std::optional<PixelSize> pngSize(std::span<const uint8_t> bytes);
std::optional<PixelSize> jpegSize(std::span<const uint8_t> bytes);

// {"kind": "sound", "seconds": ...} | {"kind": "image", "width": ..., "height": ...}
// | {"kind": "font", "bytes": ...} | {"kind": "other", "bytes": ...}.
// A sound or picture that cannot be read is listed with "unreadable": true.
nlohmann::json describeAsset(const std::filesystem::path& file);

// Every file under root (but the manifest itself), keyed by its path
// relative to root with forward slashes: {"assets": {...}}.
nlohmann::json buildManifest(const std::filesystem::path& root, const std::filesystem::path& manifestName);

}  // namespace trillora::content
