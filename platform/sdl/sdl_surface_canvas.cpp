/*
 * Lets the software canvas draw into an SDL window surface and sends the results to the display.
 * attach() chooses between drawing in place and drawing into own_, and copyOut() does the
 * conversion the second case needs. follow() attaches again when the surface changes, which marks
 * the frame lost until frameLost() has reported it.
 */
#include "platform/sdl/sdl_surface_canvas.h"

namespace trillora {

std::unique_ptr<SdlSurfaceCanvas> SdlSurfaceCanvas::open(SDL_Window* window) {
  // The window's own framebuffer, not one SDL would build on a renderer.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (!SDL_GetWindowSurface(window)) return nullptr;
  // The empty target is a placeholder until attach() supplies real pixels.
  std::unique_ptr<SdlSurfaceCanvas> c(new SdlSurfaceCanvas(window, {}));
  if (!c->attach()) return nullptr;
  return c;
}

bool SdlSurfaceCanvas::attach() {
  SDL_Surface* s = SDL_GetWindowSurface(window_);
  if (!s || s->w <= 0 || s->h <= 0) return false;
  surface_ = s;
  width_ = s->w;
  height_ = s->h;
  // 0xAARRGGBB words; a window's alpha byte is not shown.
  direct_ = s->format->format == SDL_PIXELFORMAT_ARGB8888 || s->format->format == SDL_PIXELFORMAT_RGB888;
  if (direct_) {
    own_ = {};
    retarget({static_cast<uint32_t*>(s->pixels), s->w, s->h, s->pitch});
  } else {
    own_.assign(size_t(s->w) * size_t(s->h), 0xff000000u);
    retarget({own_.data(), s->w, s->h, s->w * 4});
  }
  lost_ = true;
  return true;
}

void SdlSurfaceCanvas::follow() {
  SDL_Surface* s = SDL_GetWindowSurface(window_);
  if (s != surface_ || !s || s->w != width_ || s->h != height_) attach();
}

bool SdlSurfaceCanvas::frameLost() {
  follow();
  const bool lost = lost_;
  // Reading clears the mark, so each loss is reported once and the caller must then repaint
  // everything.
  lost_ = false;
  return lost;
}

void SdlSurfaceCanvas::copyOut(const PixelRect& r) {
  if (direct_ || r.empty()) return;
  // Both offsets are in bytes. In a buffer 100 pixels wide, x = 10, y = 2 is 2 * 400 + 40 = 840;
  // the surface has its own pitch and pixel size.
  const auto* src = reinterpret_cast<const uint8_t*>(own_.data()) + size_t(r.y) * size_t(width_) * 4 + size_t(r.x) * 4;
  auto* dst = static_cast<uint8_t*>(surface_->pixels) + size_t(r.y) * size_t(surface_->pitch) +
              size_t(r.x) * surface_->format->BytesPerPixel;
  SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_ARGB8888, src, width_ * 4, surface_->format->format, dst,
                    surface_->pitch);
}

void SdlSurfaceCanvas::present() {
  flush();
  copyOut({0, 0, width_, height_});
  SDL_UpdateWindowSurface(window_);
}

void SdlSurfaceCanvas::presentChanges(const std::vector<PixelRect>& changed) {
  flush();
  rects_.clear();
  const PixelRect all{0, 0, width_, height_};
  for (const PixelRect& c : changed) {
    // copyOut() checks no bounds, so regions are clipped to the window first.
    const PixelRect r = intersect(c, all);
    if (r.empty()) continue;
    copyOut(r);
    rects_.push_back({r.x, r.y, r.w, r.h});
  }
  if (!rects_.empty()) SDL_UpdateWindowSurfaceRects(window_, rects_.data(), int(rects_.size()));
}

}  // namespace trillora
