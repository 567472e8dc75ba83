/*
 * Finds font files by the app's names, opens them through SDL_ttf and measures text with them.
 * Every request for a font ends in one lookup; a face's bytes are read once and kept, while sized
 * fonts over them come and go. Measuring uses that same cache at a larger scale and divides the
 * result back, so it too can close a font a caller still holds.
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
  // The order is the preference, since the first file with any bytes wins: a bold app font tries
  // its own regular face before a bold DejaVu.
  if (font.rfind("TrilloraFont", 0) == 0) {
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

FontLibrary::~FontLibrary() {
  for (auto& o : lru_)
    if (o.font) TTF_CloseFont(o.font);
}

const std::vector<unsigned char>* FontLibrary::faceData(const std::string& font) {
  auto it = faces_.find(font);
  // An empty entry records that no file was found, so a missing face is searched for only once.
  // Returned pointers stay good because map nodes do not move and no entry is erased.
  if (it != faces_.end()) return it->second.empty() ? nullptr : &it->second;
  std::vector<unsigned char> data;
  for (auto& p : candidates(dir_, font)) {
    std::ifstream in(p, std::ios::binary);
    if (!in) continue;
    data.assign(std::istreambuf_iterator<char>(in), {});
    if (!data.empty()) break;
  }
  auto& slot = faces_[font] = std::move(data);
  return slot.empty() ? nullptr : &slot;
}

int FontLibrary::drawEighths(float pixelSize) {
  const int e = std::max(8, int(std::lround(pixelSize * 8)));
  // Example: 100.3 pixels are 802 eighths, the step grows to 4, and rounding to the nearest
  // multiple gives 804, or 100.5 pixels.
  int step = 1;
  while (step * 256 <= e) step *= 2;
  return std::max(8, (e + step / 2) / step * step);
}

TTF_Font* FontLibrary::cached(const Key& key) {
  if (auto it = open_.find(key); it != open_.end()) {
    lru_.splice(lru_.begin(), lru_, it->second);
    return it->second->font;
  }
  TTF_Font* f = nullptr;
  if (auto* data = faceData(std::get<0>(key))) {
    // SDL_ttf reads from these bytes for as long as the font is open, so they must outlive it.
    SDL_RWops* rw = SDL_RWFromConstMem(data->data(), int(data->size()));
    const int size = std::get<1>(key);
    // e points at 9 dots per inch are e / 8 pixels.
    f = std::get<2>(key) ? TTF_OpenFontDPIRW(rw, 1, size, 9, 9) : TTF_OpenFontRW(rw, 1, size);
  }
  lru_.push_front({key, f});
  open_[key] = lru_.begin();
  while (lru_.size() > kMaxOpenFonts) {
    if (lru_.back().font) TTF_CloseFont(lru_.back().font);
    // The key lives in the list node, so the map entry goes before the node.
    open_.erase(lru_.back().key);
    lru_.pop_back();
  }
  return f;
}

TTF_Font* FontLibrary::open(const std::string& font, int pixelSize) {
  return cached({font, std::max(1, pixelSize), false});
}

TTF_Font* FontLibrary::openEighths(const std::string& font, int eighths) {
  if (eighths % 8 == 0) return open(font, eighths / 8);
  return cached({font, std::max(8, eighths), true});
}

float FontLibrary::lineHeight(const std::string& font, float size) {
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
  // Without a font each byte counts as 0.55 of the size: four ASCII letters at size 10 give 22.
  float result = f && TTF_SizeUTF8(f, text.c_str(), &w, &h) == 0 ? float(w) / kMeasureScale : size * 0.55f * float(text.size());
  if (widthCache_.size() > 20000) widthCache_.clear();
  widthCache_[key] = result;
  return result;
}

}  // namespace trillora
