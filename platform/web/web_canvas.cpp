/*
 * Keeps a software-drawn picture in memory and copies rectangles of it to the page's canvas.
 * Drawing lands in pixels_; a present flushes it, then copyOut() reorders each region's bytes and
 * hands them to JavaScript. The copy draws through the 2d context that resize() fetches, so the
 * constructor goes through resize() too.
 */
#include "platform/web/web_canvas.h"

#include <emscripten.h>

namespace trillora {

namespace {

EM_JS(void, web_canvas_size, (int w, int h), {
  const c = Module.canvas;
  if (c.width !== w) c.width = w;
  if (c.height !== h) c.height = h;
  Module.trilloraContext2d = c.getContext("2d", {alpha: false});
});

// The region's RGBA bytes at `ptr` (w × h, packed) onto the canvas at (x, y).
// Memory shared with the workers cannot back an ImageData: the bytes are copied.
EM_JS(void, web_canvas_put, (const uint8_t* ptr, int x, int y, int w, int h), {
  const g = Module.trilloraContext2d;
  if (!g) return;
  if (!Module.trilloraFirstFrameMs) Module.trilloraFirstFrameMs = performance.now();
  Module.trilloraFrames = (Module.trilloraFrames || 0) + 1;
  const bytes = new Uint8ClampedArray(w * h * 4);
  bytes.set(HEAPU8.subarray(ptr, ptr + w * h * 4));
  g.putImageData(new ImageData(bytes, w, h), x, y);
});

}  // namespace

WebCanvas::WebCanvas(int width, int height) : SoftwareCanvas({}) { resize(width, height); }

void WebCanvas::resize(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  // Refilling may move the buffer, so the rasteriser is pointed at it again before anything draws.
  // The stride is in bytes: four per pixel.
  pixels_.assign(size_t(width) * size_t(height), 0xff000000u);
  retarget({pixels_.data(), width, height, width * 4});
  web_canvas_size(width, height);
  lost_ = true;
}

// Reading clears the flag: after a resize the first call says true, the next false.
bool WebCanvas::frameLost() {
  const bool lost = lost_;
  lost_ = false;
  return lost;
}

void WebCanvas::copyOut(const PixelRect& r) {
  if (r.empty()) return;
  rgba_.resize(size_t(r.w) * size_t(r.h));
  uint32_t* out = rgba_.data();
  for (int y = r.y; y < r.y + r.h; ++y) {
    const uint32_t* in = pixels_.data() + size_t(y) * size_t(width()) + size_t(r.x);
    for (int x = 0; x < r.w; ++x) {
      // For example 0xff112233 becomes 0xff332211, which lies in memory as 11 22 33 ff.
      const uint32_t p = in[x];
      // 0xAARRGGBB → bytes R, G, B, A (little-endian 0xAABBGGRR), opaque.
      *out++ = 0xff000000u | ((p & 0xffu) << 16) | (p & 0xff00u) | ((p >> 16) & 0xffu);
    }
  }
  web_canvas_put(reinterpret_cast<const uint8_t*>(rgba_.data()), r.x, r.y, r.w, r.h);
}

void WebCanvas::present() {
  flush();
  copyOut({0, 0, width(), height()});
}

void WebCanvas::presentChanges(const std::vector<PixelRect>& changed) {
  flush();
  const PixelRect all{0, 0, width(), height()};
  // Clipping keeps copyOut()'s row reads inside pixels_.
  for (const PixelRect& c : changed) copyOut(intersect(c, all));
}

}  // namespace trillora
