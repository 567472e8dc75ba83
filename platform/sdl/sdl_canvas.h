// The SDL host's canvas: the renderer's shapes through SDL's GPU renderer.
// Anti-aliased edges are feathered rims of triangles (cheap on a GPU, and the
// same picture as the software canvas's per-pixel coverage).
#pragma once

#include <SDL.h>

#include <vector>

#include "platform/canvas.h"

namespace trillora {

class SdlCanvas : public Canvas {
 public:
  explicit SdlCanvas(SDL_Renderer* r);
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

 private:
  SDL_Renderer* r_;
  std::vector<Vertex> verts_;  // scratch for the feathered rims
  std::vector<int> indices_;
};

}  // namespace trillora
