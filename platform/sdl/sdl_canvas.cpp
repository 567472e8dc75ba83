/*
 * Draws the canvas's shapes with an SDL renderer into a kept texture, which present() copies to
 * the window. A frame starts with clear() or clearRect(), as these call target() to select the
 * texture, and remake it when it is missing, lost or the wrong size. Shapes then pass through
 * geometry() as indexed triangles. If the texture cannot be made, drawing goes straight to the
 * window and frameLost() keeps returning true.
 */
#include "platform/sdl/sdl_canvas.h"

#include <cstddef>

namespace trillora {

namespace {

struct SdlTexture : CanvasTexture {
  SDL_Texture* sdl = nullptr;
  // Frees the SDL texture along with the wrapper, so it has to run while the renderer still
  // exists.
  ~SdlTexture() override {
    if (sdl) SDL_DestroyTexture(sdl);
  }
};

SDL_Rect toSdl(const PixelRect& r) { return {r.x, r.y, r.w, r.h}; }

}  // namespace

static_assert(sizeof(Rgba8) == sizeof(SDL_Color), "colours go to SDL as they are");

SdlCanvas::SdlCanvas(SDL_Renderer* r) : r_(r) { SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND); }

SdlCanvas::~SdlCanvas() {
  if (frame_) {
    // The texture may still be the render target, so it is deselected before being destroyed. The
    // renderer itself is not owned here.
    SDL_SetRenderTarget(r_, nullptr);
    SDL_DestroyTexture(frame_);
  }
}

// The window's size in pixels (SDL gives a render target's size while one is set).
static void outputSize(SDL_Renderer* r, int* w, int* h) {
  SDL_Texture* was = SDL_GetRenderTarget(r);
  // The target is put back afterwards, so asking for the size in the middle of a frame does not
  // redirect later drawing.
  if (was) SDL_SetRenderTarget(r, nullptr);
  SDL_GetRendererOutputSize(r, w, h);
  if (was) SDL_SetRenderTarget(r, was);
}

void SdlCanvas::target() {
  int w = 0, h = 0;
  outputSize(r_, &w, &h);
  if (frame_ && (w != frameW_ || h != frameH_ || lost_)) {
    SDL_SetRenderTarget(r_, nullptr);
    SDL_DestroyTexture(frame_);
    frame_ = nullptr;
  }
  if (!frame_) {
    // A new texture has no defined contents, so the frame that creates it must be painted whole.
    // On failure frame_ stays null and the call at the end selects the window.
    frame_ = SDL_CreateTexture(r_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    frameW_ = w;
    frameH_ = h;
    if (frame_) {
      // Copied to the window as it is: no blending, pixel for pixel.
      SDL_SetTextureBlendMode(frame_, SDL_BLENDMODE_NONE);
      SDL_SetTextureScaleMode(frame_, SDL_ScaleModeNearest);
    }
  }
  lost_ = false;
  // No kept frame (a renderer without targets): straight to the window, and
  // every frame is drawn whole.
  SDL_SetRenderTarget(r_, frame_);
}

bool SdlCanvas::frameLost() {
  // Ask this before clear() or clearRect(): target() resets lost_ and takes over the new size,
  // after which the need for a full repaint no longer shows.
  if (lost_ || !frame_) return true;
  int w = 0, h = 0;
  outputSize(r_, &w, &h);
  return w != frameW_ || h != frameH_;
}

// Only sets the flag; the old texture is destroyed by the next target().
void SdlCanvas::forgetFrame() { lost_ = true; }

int SdlCanvas::width() const {
  int w = 0, h = 0;
  outputSize(r_, &w, &h);
  return w;
}

int SdlCanvas::height() const {
  int w = 0, h = 0;
  outputSize(r_, &w, &h);
  return h;
}

void SdlCanvas::clear() {
  target();
  SDL_RenderSetClipRect(r_, nullptr);
  SDL_SetRenderDrawColor(r_, 0, 0, 0, 255);
  SDL_RenderClear(r_);
}

void SdlCanvas::clearRect(const PixelRect& r) {
  target();
  const SDL_Rect rect = toSdl(r);
  // Set after target(), because switching render targets changes the clip in force. It stays set,
  // so the drawing that follows is confined to the repainted area.
  SDL_RenderSetClipRect(r_, &rect);
  SDL_SetRenderDrawColor(r_, 0, 0, 0, 255);
  // A fill and not SDL_RenderClear, which ignores the clip and would wipe the whole kept frame.
  // Alpha 255 makes the blended fill replace what was there.
  SDL_RenderFillRect(r_, &rect);
}

void SdlCanvas::setClip(const PixelRect* r) {
  if (!r) {
    SDL_RenderSetClipRect(r_, nullptr);
    return;
  }
  const SDL_Rect rect = toSdl(*r);
  SDL_RenderSetClipRect(r_, &rect);
}

CanvasTexture* SdlCanvas::makeTexture(const PixelImage& image) {
  if (!image.pixels || image.width <= 0 || image.height <= 0) return nullptr;
  SDL_Texture* tex =
      SDL_CreateTexture(r_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, image.width, image.height);
  if (!tex) return nullptr;
  // A texture whose upload fails is destroyed at once, so the caller gets either a filled texture
  // or null. A returned one is released through destroyTexture().
  if (SDL_UpdateTexture(tex, nullptr, image.pixels, image.pitch) != 0) {
    SDL_DestroyTexture(tex);
    return nullptr;
  }
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
  auto* t = new SdlTexture;
  t->sdl = tex;
  t->width = image.width;
  t->height = image.height;
  return t;
}

void SdlCanvas::destroyTexture(CanvasTexture* t) { delete t; }

void SdlCanvas::geometry(CanvasTexture* t, const Vertex* v, int nv, const int* idx, int ni) {
  if (nv <= 0 || ni <= 0) return;
  // Our vertices go to SDL as they are: positions, colours and texture
  // coordinates read in place through strides.
  const auto* base = reinterpret_cast<const char*>(v);
  // A null texture gives plain vertex colours. The indices must be 32-bit integers, as SDL is told
  // their size.
  SDL_RenderGeometryRaw(r_, t ? static_cast<SdlTexture*>(t)->sdl : nullptr,
                        reinterpret_cast<const float*>(base + offsetof(Vertex, position)), sizeof(Vertex),
                        reinterpret_cast<const SDL_Color*>(base + offsetof(Vertex, color)), sizeof(Vertex),
                        reinterpret_cast<const float*>(base + offsetof(Vertex, texCoord)), sizeof(Vertex), nv, idx,
                        ni, sizeof(int));
}

void SdlCanvas::fillConvex(const Vertex* outline, int n, bool) {
  // The rim is cheap here; the picture is the same with it.
  verts_.clear();
  // The scratch vectors keep their capacity when cleared, so later shapes of similar size need no
  // new allocation.
  indices_.clear();
  appendFeatheredFill(outline, n, verts_, indices_);
  if (!indices_.empty()) geometry(nullptr, verts_.data(), int(verts_.size()), indices_.data(), int(indices_.size()));
}

void SdlCanvas::strokeConvex(const Vertex* outline, int n, float halfWidth) {
  verts_.clear();
  indices_.clear();
  appendFeatheredStroke(outline, n, halfWidth, true, verts_, indices_);
  if (!indices_.empty()) geometry(nullptr, verts_.data(), int(verts_.size()), indices_.data(), int(indices_.size()));
}

void SdlCanvas::texturedQuad(CanvasTexture* t, const Vertex q[4]) {
  // The corners must run round the quad in order: the two triangles share the diagonal from corner
  // 0 to corner 2.
  const int idx[6] = {0, 1, 2, 0, 2, 3};
  geometry(t, q, 4, idx, 6);
}

void SdlCanvas::present() {
  if (frame_) {
    // The window stays the target after this, so the next frame has to select the kept texture
    // again through clear() or clearRect(). The clip is lifted so that the copy covers the whole
    // window.
    SDL_SetRenderTarget(r_, nullptr);
    SDL_RenderSetClipRect(r_, nullptr);
    SDL_RenderCopy(r_, frame_, nullptr, nullptr);
  }
  SDL_RenderPresent(r_);
}

}  // namespace trillora
