// The page's canvas: our software rasteriser draws into pixels of our own,
// and a frame copies only the regions that changed into the <canvas> element
// (putImageData). A software canvas needs no WebGL context, draws the very
// picture the headless host's frames show, and a still screen costs nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/software_canvas.h"

namespace trillora {

class WebCanvas final : public SoftwareCanvas {
 public:
  // The canvas element's backing store in device pixels.
  WebCanvas(int width, int height);

  void present() override;
  void presentChanges(const std::vector<PixelRect>& changed) override;
  bool frameLost() override;
  // A new size in device pixels (the viewport was resized or rotated): the
  // element is resized with it and the next frame is drawn whole.
  void resize(int width, int height);

 private:
  void copyOut(const PixelRect& r);

  std::vector<uint32_t> pixels_;  // 0xAARRGGBB words, as the rasteriser draws them
  std::vector<uint32_t> rgba_;    // a region in the canvas's byte order, for the page
  bool lost_ = true;
};

}  // namespace trillora
