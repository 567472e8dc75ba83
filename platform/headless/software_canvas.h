// Where the renderer's shapes go. The renderer turns the display tree into
// convex outlines, textured quads and (for open lines) triangles; a canvas puts
// them on pixels: SdlCanvas through an SDL_Renderer (the real window's GPU),
// SoftwareCanvas with our own scanline rasteriser into a surface (the headless
// host; SDL's software geometry path is far too slow for a full screen of
// gradients).
//
// Both canvases draw the same picture. An anti-aliased edge fades out over one
// device pixel centred on the outline: SdlCanvas draws it as a feathered rim of
// triangles, SoftwareCanvas computes the same coverage per pixel from each
// pixel's distance to the nearest edge.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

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
  // Plain triangles: colours (and texture coordinates) interpolated, no
  // anti-aliasing of their own.
  virtual void geometry(CanvasTexture* t, const SDL_Vertex* v, int nv, const int* idx, int ni) = 0;
  // A convex outline (device pixels, either winding) filled, its edge
  // anti-aliased. Colours are per vertex and vary linearly across the shape
  // (flat fills and gradients); texture coordinates are ignored.
  // edgeCovered: an opaque stroke at least two pixels wide will be drawn on
  // the outline, hiding the edge, so the canvas may leave it hard.
  virtual void fillConvex(const SDL_Vertex* outline, int n, bool edgeCovered) = 0;
  // The band of halfWidth pixels either side of a closed convex outline, both
  // of its edges anti-aliased; colours as for fillConvex.
  virtual void strokeConvex(const SDL_Vertex* outline, int n, float halfWidth) = 0;
  // A texture on the parallelogram q[0] q[1] q[2] q[3] (q[0] takes texel
  // (0, 0), q[2] texel (1, 1)), tinted and faded by q[0]'s colour.
  virtual void texturedQuad(CanvasTexture* t, const SDL_Vertex q[4]) = 0;
  // Ends the frame's drawing: a canvas may hold shapes back until then.
  virtual void flush() {}
  virtual void present() = 0;
};

// The feathered-rim triangles that draw an outline's fill or stroke as plain
// geometry: the GPU's way to anti-alias (SdlCanvas), the software canvas's way
// for outlines its scanline path does not take. A fill is a fan inside the
// outline pulled in by half a pixel plus a rim fading out to half a pixel
// beyond it; a stroke is three bands: fade in, solid, fade out.
void appendFeatheredFill(const SDL_Vertex* outline, int n, std::vector<SDL_Vertex>& verts, std::vector<int>& indices);
void appendFeatheredStroke(const SDL_Vertex* line, int n, float halfWidth, bool closed,
                           std::vector<SDL_Vertex>& verts, std::vector<int>& indices);

class SdlCanvas : public Canvas {
 public:
  explicit SdlCanvas(SDL_Renderer* r);
  void clear() override;
  void setClip(const SDL_Rect* r) override;
  CanvasTexture* makeTexture(SDL_Surface* s) override;
  void destroyTexture(CanvasTexture* t) override;
  void textureSize(CanvasTexture* t, int* w, int* h) override;
  void geometry(CanvasTexture* t, const SDL_Vertex* v, int nv, const int* idx, int ni) override;
  void fillConvex(const SDL_Vertex* outline, int n, bool edgeCovered) override;
  void strokeConvex(const SDL_Vertex* outline, int n, float halfWidth) override;
  void texturedQuad(CanvasTexture* t, const SDL_Vertex q[4]) override;
  void present() override;

 private:
  SDL_Renderer* r_;
  std::vector<SDL_Vertex> verts_;  // scratch for the feathered rims
  std::vector<int> indices_;
};

class SoftwareCanvas : public Canvas {
 public:
  // maxThreads: how many threads may draw a big frame; 0 lets the canvas
  // choose from the machine's cores.
  explicit SoftwareCanvas(SDL_Surface* target, int maxThreads = 0);  // ARGB8888
  ~SoftwareCanvas() override;
  void clear() override;
  void setClip(const SDL_Rect* r) override;
  CanvasTexture* makeTexture(SDL_Surface* s) override;
  void destroyTexture(CanvasTexture* t) override;
  void textureSize(CanvasTexture* t, int* w, int* h) override;
  void geometry(CanvasTexture* t, const SDL_Vertex* v, int nv, const int* idx, int ni) override;
  void fillConvex(const SDL_Vertex* outline, int n, bool edgeCovered) override;
  void strokeConvex(const SDL_Vertex* outline, int n, float halfWidth) override;
  void texturedQuad(CanvasTexture* t, const SDL_Vertex q[4]) override;
  // Shapes are held back and drawn here, a band of rows at a time.
  void flush() override;
  void present() override { flush(); }

 private:
  // The band of the outline between offsets lo and hi (pixels, outward
  // positive; lo is minus infinity for a fill), held back until flush. A hard
  // band covers pixels whose centres lie inside, without a fringe.
  void recordBand(const SDL_Vertex* outline, int n, float lo, float hi, bool hard);
  SDL_Surface* target_;
  SDL_Rect clip_;
  int maxThreads_;
  struct Frame;
  std::unique_ptr<Frame> frame_;  // the held-back shapes; buffers reused from frame to frame
};

}  // namespace trillora
