// Where the renderer's triangles go. The renderer turns the display tree into
// coloured and textured triangles; a canvas puts them on pixels: SdlCanvas
// through an SDL_Renderer (the real window's GPU), SoftwareCanvas with our own
// rasteriser into a surface (the headless host; SDL's software geometry path
// is far too slow for a full screen of gradients).
#pragma once

#include <SDL.h>

#include <memory>

namespace trillora {

struct CanvasTexture;  // owned by the canvas that made it

class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void clear() = 0;  // whole output black, no clip
  virtual void setClip(const SDL_Rect* r) = 0;
  // Copies the surface's pixels; the surface stays the caller's.
  virtual CanvasTexture* makeTexture(SDL_Surface* s) = 0;
  virtual void destroyTexture(CanvasTexture* t) = 0;
  virtual void textureSize(CanvasTexture* t, int* w, int* h) = 0;
  virtual void geometry(CanvasTexture* t, const SDL_Vertex* v, int nv, const int* idx, int ni) = 0;
  virtual void present() = 0;
};

class SdlCanvas : public Canvas {
 public:
  explicit SdlCanvas(SDL_Renderer* r);
  void clear() override;
  void setClip(const SDL_Rect* r) override;
  CanvasTexture* makeTexture(SDL_Surface* s) override;
  void destroyTexture(CanvasTexture* t) override;
  void textureSize(CanvasTexture* t, int* w, int* h) override;
  void geometry(CanvasTexture* t, const SDL_Vertex* v, int nv, const int* idx, int ni) override;
  void present() override;

 private:
  SDL_Renderer* r_;
};

class SoftwareCanvas : public Canvas {
 public:
  explicit SoftwareCanvas(SDL_Surface* target);  // ARGB8888
  void clear() override;
  void setClip(const SDL_Rect* r) override;
  CanvasTexture* makeTexture(SDL_Surface* s) override;
  void destroyTexture(CanvasTexture* t) override;
  void textureSize(CanvasTexture* t, int* w, int* h) override;
  void geometry(CanvasTexture* t, const SDL_Vertex* v, int nv, const int* idx, int ni) override;
  void present() override {}

 private:
  void triangle(const CanvasTexture* t, const SDL_Vertex& a, const SDL_Vertex& b, const SDL_Vertex& c);
  SDL_Surface* target_;
  SDL_Rect clip_;
};

}  // namespace trillora
