// Fonts by the names the app uses, and text measured in content units.
// Measuring happens at a fixed reference scale, so line breaks are the same in
// every window and in both hosts; drawing uses the device's pixel size.
//
// Open fonts are a bounded cache: drawn sizes are quantised to steps the eye
// cannot tell apart (about 1 %), and past kMaxOpenFonts the font used least
// recently is closed. A text whose size animates (a zoom, a pulse) would
// otherwise open a new font nearly every frame and keep it for good.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/display.h"

// SDL_ttf's font: our text rasteriser, shared by every host.
typedef struct _TTF_Font TTF_Font;

namespace trillora {

class FontLibrary : public TextMetrics {
 public:
  // fontsDir holds TrilloraFont.ttf, DejaVuSans.ttf and their bold faces.
  explicit FontLibrary(std::filesystem::path fontsDir);
  ~FontLibrary() override;

  float lineHeight(const std::string& font, float size) override;
  float width(const std::string& font, float size, const std::string& text) override;

  // A font opened at a whole pixel size (the measuring sizes); nullptr when
  // no face can be found. Valid until the next open: later opens may close it.
  TTF_Font* open(const std::string& font, int pixelSize);
  // A font for drawing at a size in eighths of a pixel, as drawEighths()
  // gives it; the same validity as open().
  TTF_Font* openEighths(const std::string& font, int eighths);
  // The size, in eighths of a pixel, that text meant for `pixelSize` is
  // drawn at: exact to an eighth below 32 pixels, then in steps of at most
  // 1/128 of the size, each a power of two eighths, so that whole sizes at
  // the usual display scales (1.25, 2, 3 pixels a unit) are met exactly.
  static int drawEighths(float pixelSize);

  std::size_t openFonts() const { return lru_.size(); }
  static constexpr std::size_t kMaxOpenFonts = 32;
  static constexpr float kMeasureScale = 4;  // measure at 4 pixels per content unit

 private:
  // (font, size, whether the size is in eighths rather than whole pixels)
  using Key = std::tuple<std::string, int, bool>;
  struct Open {
    Key key;
    TTF_Font* font;
  };
  TTF_Font* cached(const Key& key);
  const std::vector<unsigned char>* faceData(const std::string& font);
  std::filesystem::path dir_;
  std::map<std::string, std::vector<unsigned char>> faces_;
  std::list<Open> lru_;  // most recently used first
  std::map<Key, std::list<Open>::iterator> open_;
  std::map<std::pair<std::string, std::string>, float> widthCache_;
};

}  // namespace trillora
