// Our own scanline rasteriser into a buffer of pixels: the headless host's
// canvas, and the real window's where there is no GPU (SDL's software
// geometry path is far too slow for a full screen of gradients). It draws the
// GPU canvas's picture: an anti-aliased edge's coverage is worked out per
// pixel from the pixel's distance to the nearest edge, as the GPU's feathered
// rim would shade it. The pixels stay as drawn until drawn over.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/canvas.h"

namespace trillora {

// The pixels a software canvas draws into: 0xAARRGGBB words, rows pitch bytes
// apart. They stay the caller's and must outlive the canvas.
struct PixelTarget {
  uint32_t* pixels = nullptr;
  int width = 0, height = 0, pitch = 0;
  uint32_t* row(int y) const {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + size_t(y) * size_t(pitch));
  }
};

class SoftwareCanvas : public Canvas {
 public:
  // maxThreads: how many threads may draw a big frame; 0 lets the canvas
  // choose from the machine's cores.
  explicit SoftwareCanvas(PixelTarget target, int maxThreads = 0);
  ~SoftwareCanvas() override;
  // Draws into other pixels from now on (a window's that was resized);
  // textures stay. Between frames only.
  void retarget(PixelTarget target);
  int width() const override { return target_.width; }
  int height() const override { return target_.height; }
  void clear() override;
  void clearRect(const PixelRect& r) override;
  void setClip(const PixelRect* r) override;
  CanvasTexture* makeTexture(const PixelImage& image) override;
  void destroyTexture(CanvasTexture* t) override;
  void geometry(CanvasTexture* t, const Vertex* v, int nv, const int* idx, int ni) override;
  void fillConvex(const Vertex* outline, int n, bool edgeCovered) override;
  void strokeConvex(const Vertex* outline, int n, float halfWidth) override;
  void texturedQuad(CanvasTexture* t, const Vertex q[4]) override;
  // Shapes are held back and drawn here, a band of rows at a time.
  void flush() override;
  void present() override { flush(); }

 private:
  // The band of the outline between offsets lo and hi (pixels, outward
  // positive; lo is minus infinity for a fill), held back until flush. A hard
  // band covers pixels whose centres lie inside, without a fringe.
  void recordBand(const Vertex* outline, int n, float lo, float hi, bool hard);
  PixelTarget target_;
  PixelRect clip_;
  int maxThreads_;
  struct Frame;
  std::unique_ptr<Frame> frame_;  // the held-back shapes; buffers reused from frame to frame
};

}  // namespace trillora
