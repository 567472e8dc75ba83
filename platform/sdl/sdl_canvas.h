// The SDL host's canvas: the renderer's shapes through SDL's GPU renderer.
// Anti-aliased edges are feathered rims of triangles (cheap on a GPU, and the
// same picture as the software canvas's per-pixel coverage).
//
// It draws into a texture of the window's size that it keeps, so a frame may
// repaint only what changed; present() copies the texture to the window (a
// window's back buffer holds nothing certain after it was shown).
#pragma once

#include <SDL.h>

#include <vector>

#include "platform/canvas.h"

namespace trillora {

class SdlCanvas : public Canvas {
 public:
  explicit SdlCanvas(SDL_Renderer* r);
  ~SdlCanvas() override;
  int width() const override;
  int height() const override;
  void clear() override;
  void clearRect(const PixelRect& r) override;
  void setClip(const PixelRect* r) override;
  CanvasTexture* makeTexture(const PixelImage& image) override;
  void destroyTexture(CanvasTexture* t) override;
  void geometry(CanvasTexture* t, const Vertex* v, int nv, const int* idx, int ni) override;
  void fillConvex(const Vertex* outline, int n, bool edgeCovered) override;
  void strokeConvex(const Vertex* outline, int n, float halfWidth) override;
  void texturedQuad(CanvasTexture* t, const Vertex q[4]) override;
  void present() override;
  bool frameLost() override;
  // The kept frame is gone (SDL lost its render targets or its device).
  void forgetFrame();

 private:
  // Draws into the kept frame, made anew when missing or of another size.
  void target();
  SDL_Renderer* r_;
  SDL_Texture* frame_ = nullptr;
  int frameW_ = 0, frameH_ = 0;
  bool lost_ = true;
  std::vector<Vertex> verts_;  // scratch for the feathered rims
  std::vector<int> indices_;
};

}  // namespace trillora
