/*
 * Finds font files by name and measures text through SDL_ttf. A name leads to a list of candidate
 * paths, the first file with content is kept in faces_, and fonts of each size are opened over
 * those bytes and cached. Measuring uses whole pixel sizes through open, while openAt also offers
 * eighths of a pixel. Open fonts keep reading from faces_, so its buffers must stay put until the
 * fonts are closed.
 */
#include "platform/fonts.h"

#include <SDL_ttf.h>

#include <cmath>
#include <fstream>
#include <iterator>

namespace trillora {

namespace {
// The app's font names and the files behind them, with fallbacks that a
// Debian machine always has.
std::vector<std::filesystem::path> candidates(const std::filesystem::path& dir, const std::string& font) {
  const std::filesystem::path dejavu = "/usr/share/fonts/truetype/dejavu";
  bool bold = font.find("Bold") != std::string::npos || font.find("bold") != std::string::npos;
  if (font.rfind("TrilloraFont", 0) == 0) {
    // The regular TrilloraFont comes before the bold DejaVu, so a missing bold file costs the
    // weight before the typeface.
    if (bold) return {dir / "TrilloraFont-Bold.ttf", dir / "TrilloraFont.ttf", dir / "DejaVuSans-Bold.ttf", dejavu / "DejaVuSans-Bold.ttf"};
    return {dir / "TrilloraFont.ttf", dir / "DejaVuSans.ttf", dejavu / "DejaVuSans.ttf"};
  }
  if (bold) return {dir / "DejaVuSans-Bold.ttf", dejavu / "DejaVuSans-Bold.ttf"};
  return {dir / "DejaVuSans.ttf", dejavu / "DejaVuSans.ttf"};
}
}  // namespace

FontLibrary::FontLibrary(std::filesystem::path fontsDir) : dir_(std::move(fontsDir)) {
  if (!TTF_WasInit()) TTF_Init();
}

// The body runs before the members are destroyed, so the fonts are closed while their bytes in
// faces_ still exist.
FontLibrary::~FontLibrary() {
  for (auto& [k, f] : open_)
    if (f) TTF_CloseFont(f);
  for (auto& [k, f] : openEighths_)
    if (f) TTF_CloseFont(f);
}

const std::vector<unsigned char>* FontLibrary::faceData(const std::string& font) {
  auto it = faces_.find(font);
  if (it != faces_.end()) return it->second.empty() ? nullptr : &it->second;
  std::vector<unsigned char> data;
  for (auto& p : candidates(dir_, font)) {
    std::ifstream in(p, std::ios::binary);
    if (!in) continue;
    data.assign(std::istreambuf_iterator<char>(in), {});
    if (!data.empty()) break;
  }
  // An empty entry records a failed search, so the disk isn't tried again. Map entries don't move
  // when others are added, which keeps the returned pointer valid.
  auto& slot = faces_[font] = std::move(data);
  return slot.empty() ? nullptr : &slot;
}

TTF_Font* FontLibrary::open(const std::string& font, int pixelSize) {
  pixelSize = std::max(1, pixelSize);
  auto key = std::make_pair(font, pixelSize);
  if (auto it = open_.find(key); it != open_.end()) return it->second;
  TTF_Font* f = nullptr;
  if (auto* data = faceData(font)) {
    SDL_RWops* rw = SDL_RWFromConstMem(data->data(), int(data->size()));
    // The 1 hands rw to SDL_ttf, which closes it. A failed open is cached as nullptr too.
    f = TTF_OpenFontRW(rw, 1, pixelSize);
  }
  open_[key] = f;
  return f;
}

// Rounds to the nearest eighth: 12.3 becomes 98 eighths, or 12.25 pixels. Whole sizes go to open
// and share its cache.
TTF_Font* FontLibrary::openAt(const std::string& font, float pixelSize) {
  const int e = eighths(pixelSize);
  if (e % 8 == 0) return open(font, e / 8);
  auto key = std::make_pair(font, e);
  if (auto it = openEighths_.find(key); it != openEighths_.end()) return it->second;
  TTF_Font* f = nullptr;
  if (auto* data = faceData(font)) {
    SDL_RWops* rw = SDL_RWFromConstMem(data->data(), int(data->size()));
    // e points at 9 dots per inch are e / 8 pixels.
    f = TTF_OpenFontDPIRW(rw, 1, e, 9, 9);
  }
  openEighths_[key] = f;
  return f;
}

float FontLibrary::lineHeight(const std::string& font, float size) {
  // Size 14 is measured at 56 pixels and the result divided by 4.
  TTF_Font* f = open(font, int(std::lround(size * kMeasureScale)));
  if (!f) return size * 1.2f;
  return float(TTF_FontLineSkip(f)) / kMeasureScale;
}

float FontLibrary::width(const std::string& font, float size, const std::string& text) {
  if (text.empty()) return 0;
  std::string sizeKey = font + "/" + std::to_string(std::lround(size * kMeasureScale));
  auto key = std::make_pair(sizeKey, text);
  if (auto it = widthCache_.find(key); it != widthCache_.end()) return it->second;
  TTF_Font* f = open(font, int(std::lround(size * kMeasureScale)));
  int w = 0, h = 0;
  // Without a usable font the width is a guess per byte: "abc" at size 10 gives 16.5.
  float result = f && TTF_SizeUTF8(f, text.c_str(), &w, &h) == 0 ? float(w) / kMeasureScale : size * 0.55f * float(text.size());
  // Emptying the whole cache bounds its memory and only costs measuring again.
  if (widthCache_.size() > 20000) widthCache_.clear();
  widthCache_[key] = result;
  return result;
}

}  // namespace trillora
