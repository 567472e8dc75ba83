// Where the renderer's shapes go. The renderer turns the display tree into
// convex outlines, textured quads and (for open lines) triangles; a host's
// canvas puts them on pixels: through SDL's GPU renderer in the real window
// (platform/sdl/sdl_canvas.h), or with our own scanline rasteriser
// (platform/software_canvas.h) in the headless host and in a window without
// a GPU.
//
// Every canvas draws the same picture. An anti-aliased edge fades out over one
// device pixel centred on the outline: a GPU canvas draws it as a feathered rim
// of triangles (appendFeatheredFill / appendFeatheredStroke below), a software
// canvas may compute the same coverage per pixel from each pixel's distance to
// the nearest edge.
//
// A canvas keeps what it drew: the next frame may repaint only a part of it
// (the renderer clears and redraws the changed region under a clip), and
// present() shows the whole kept frame.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/display.h"

namespace trillora {

// A colour as a canvas takes it: straight (not premultiplied) alpha, 0..255.
struct Rgba8 {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Rgba8&, const Rgba8&) = default;
};

// A corner of a shape in device pixels; texCoord in 0..1 across a texture.
struct Vertex {
  Point position;
  Rgba8 color;
  Point texCoord;
};

// A rectangle of whole device pixels.
struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
  int right() const { return x + w; }    // one past the last column
  int bottom() const { return y + h; }   // one past the last row
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};
// The overlap of a and b; empty when they do not meet.
PixelRect intersect(const PixelRect& a, const PixelRect& b);
// The smallest rectangle holding both (an empty one adds nothing).
PixelRect unite(const PixelRect& a, const PixelRect& b);

// Pixels handed to a canvas: 32-bit words 0xAARRGGBB in the machine's byte
// order, straight alpha, rows pitch bytes apart.
struct PixelImage {
  const void* pixels = nullptr;
  int width = 0, height = 0, pitch = 0;
  uint32_t at(int x, int y) const {
    return static_cast<const uint32_t*>(static_cast<const void*>(static_cast<const uint8_t*>(pixels) +
                                                                 size_t(y) * size_t(pitch)))[x];
  }
};

// A texture a canvas made; only that canvas reads or destroys it.
class CanvasTexture {
 public:
  virtual ~CanvasTexture() = default;
  int width = 0, height = 0;
};

class Canvas {
 public:
  virtual ~Canvas() = default;
  // The output's size in device pixels.
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual void clear() = 0;  // whole output black, no clip
  // Paints a rectangle black (through no clip of its own).
  virtual void clearRect(const PixelRect& r) = 0;
  virtual void setClip(const PixelRect* r) = 0;  // nullptr: the whole output
  // Copies the pixels; the image stays the caller's. nullptr when it cannot.
  virtual CanvasTexture* makeTexture(const PixelImage& image) = 0;
  virtual void destroyTexture(CanvasTexture* t) = 0;
  // Plain triangles: colours (and texture coordinates) interpolated, no
  // anti-aliasing of their own.
  virtual void geometry(CanvasTexture* t, const Vertex* v, int nv, const int* idx, int ni) = 0;
  // A convex outline (device pixels, either winding) filled, its edge
  // anti-aliased. Colours are per vertex and vary linearly across the shape
  // (flat fills and gradients); texture coordinates are ignored.
  // edgeCovered: an opaque stroke at least two pixels wide will be drawn on
  // the outline, hiding the edge, so the canvas may leave it hard.
  virtual void fillConvex(const Vertex* outline, int n, bool edgeCovered) = 0;
  // The band of halfWidth pixels either side of a closed convex outline, both
  // of its edges anti-aliased; colours as for fillConvex.
  virtual void strokeConvex(const Vertex* outline, int n, float halfWidth) = 0;
  // A texture on the parallelogram q[0] q[1] q[2] q[3] (q[0] takes texel
  // (0, 0), q[2] texel (1, 1)), tinted and faded by q[0]'s colour.
  virtual void texturedQuad(CanvasTexture* t, const Vertex q[4]) = 0;
  // Ends the frame's drawing: a canvas may hold shapes back until then.
  virtual void flush() {}
  // Shows the kept frame.
  virtual void present() = 0;
  // The same, told where the frame changed since it was last shown: a canvas
  // may show only those regions.
  virtual void presentChanges(const std::vector<PixelRect>& changed) { present(); }
  // Whether the frame kept from last time is gone (a resized output, a reset
  // device): the next frame must then be drawn whole. Asked as a frame begins.
  virtual bool frameLost() { return false; }
  // Whether a clip narrower than a shape's own leaves the pixels it does draw
  // exactly as an unclipped draw makes them. A canvas that steps colours
  // along a row from the clip's left edge says no: the renderer then repaints
  // changed regions in whole rows.
  virtual bool clipsColumnsExactly() const { return true; }
};

// The feathered-rim triangles that draw an outline's fill or stroke as plain
// geometry: the GPU's way to anti-alias, the software canvas's way for
// outlines its scanline path does not take. A fill is a fan inside the
// outline pulled in by half a pixel plus a rim fading out to half a pixel
// beyond it; a stroke is three bands: fade in, solid, fade out.
void appendFeatheredFill(const Vertex* outline, int n, std::vector<Vertex>& verts, std::vector<int>& indices);
void appendFeatheredStroke(const Vertex* line, int n, float halfWidth, bool closed, std::vector<Vertex>& verts,
                           std::vector<int>& indices);
// Offset directions at each vertex of an outline (outward for closed loops),
// scaled so that moving every vertex by d times its direction moves each edge
// by d. Sharp corners are limited to kMaxMiter so their offsets stay short.
void outlineMiters(const Vertex* p, int n, bool closed, std::vector<Point>& miters);
inline constexpr float kMaxMiter = 1 / 0.3f;

}  // namespace trillora
