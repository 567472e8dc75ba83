// Fonts by the names the app uses, and text measured in content units.
// Measuring happens at a fixed reference scale, so line breaks are the same in
// every window and in both hosts; drawing uses the device's pixel size.
#pragma once

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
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

  // A font opened at a pixel size (cached); nullptr when no face can be found.
  TTF_Font* open(const std::string& font, int pixelSize);
  // The same at a fractional pixel size, to an eighth of a pixel, so that
  // drawn text is as wide as it was measured at any display scale.
  TTF_Font* openAt(const std::string& font, float pixelSize);
  static int eighths(float pixelSize) { return std::max(8, int(std::lround(pixelSize * 8))); }

  static constexpr float kMeasureScale = 4;  // measure at 4 pixels per content unit

 private:
  const std::vector<unsigned char>* faceData(const std::string& font);
  std::filesystem::path dir_;
  std::map<std::string, std::vector<unsigned char>> faces_;
  std::map<std::pair<std::string, int>, TTF_Font*> open_;
  std::map<std::pair<std::string, int>, TTF_Font*> openEighths_;
  std::map<std::pair<std::string, std::string>, float> widthCache_;
};

}  // namespace trillora
