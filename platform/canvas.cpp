// The two canvases and the feathered-rim geometry they share.
//
// [SECTION] Feathered rims: the triangle form of anti-aliased fills and strokes
// [SECTION] SdlCanvas
// [SECTION] Pixel arithmetic: source-over blending, spans, texel fetch
// [SECTION] SoftwareCanvas: set-up, textures
// [SECTION] SoftwareCanvas: convex bands (fills and strokes)
// [SECTION] SoftwareCanvas: textured quads
// [SECTION] SoftwareCanvas: plain triangles
//
// The software canvas draws convex fills and strokes row by row. A feathered
// rim gives a pixel the coverage clamp(0.5 − d) where d is its signed distance
// (pixels, outward) to the outline's nearest edge: inside a convex outline the
// rim quads meet on the corners' bisectors, so "nearest" is the edge whose
// line is farthest out, max over edges of d_i. A stroke between offsets lo and
// hi covers clamp(hi + 0.5 − d) − clamp(lo + 0.5 − d). Each row is cut into runs
// that are fully covered (filled as spans), not covered (skipped) and the
// one-pixel fringes between, where d is evaluated per pixel over the few edges
// whose rim reaches that row.
#include "platform/canvas.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace trillora {
long gStats[8];

struct CanvasTexture {
  SDL_Texture* sdl = nullptr;  // SdlCanvas
  std::vector<uint32_t> argb;  // SoftwareCanvas: straight (not premultiplied) ARGB
  int w = 0, h = 0;
};

// ------------------------------------------- [SECTION] Feathered rims

namespace {

// Offset directions at each vertex of an outline (outward for closed loops),
// scaled so that moving every vertex by d times its direction moves each edge
// by d. Sharp corners are limited so their offsets stay short.
void outlineMiters(const SDL_Vertex* p, int n, bool closed, std::vector<SDL_FPoint>& m) {
  m.assign(size_t(n), SDL_FPoint{0, 0});
  float area = 0;
  for (int i = 0; i < n; ++i) {
    const SDL_FPoint& a = p[i].position;
    const SDL_FPoint& b = p[(i + 1) % n].position;
    area += a.x * b.y - b.x * a.y;
  }
  float sign = area >= 0 ? 1.f : -1.f;
  auto normal = [&](int i, int j) {
    float dx = p[j].position.x - p[i].position.x, dy = p[j].position.y - p[i].position.y;
    float len = std::sqrt(dx * dx + dy * dy);
    if (len < 1e-6f) return SDL_FPoint{0, 0};
    // For a positive (clockwise on screen) loop, (dy, -dx) points outward.
    return SDL_FPoint{sign * dy / len, -sign * dx / len};
  };
  for (int i = 0; i < n; ++i) {
    SDL_FPoint n1, n2;
    if (closed) {
      n1 = normal((i + n - 1) % n, i);
      n2 = normal(i, (i + 1) % n);
    } else {
      n1 = i > 0 ? normal(i - 1, i) : normal(i, i + 1);
      n2 = i + 1 < n ? normal(i, i + 1) : n1;
    }
    SDL_FPoint s{n1.x + n2.x, n1.y + n2.y};
    float len = std::sqrt(s.x * s.x + s.y * s.y);
    if (len < 1e-6f) { m[size_t(i)] = n2; continue; }
    s = {s.x / len, s.y / len};
    float cosHalf = s.x * n2.x + s.y * n2.y;
    float k = cosHalf > 0.3f ? 1.f / cosHalf : 1.f / 0.3f;  // limit sharp miters
    m[size_t(i)] = {s.x * k, s.y * k};
  }
}

thread_local std::vector<SDL_FPoint> tMiters;

}  // namespace

void appendFeatheredFill(const SDL_Vertex* outline, int n, std::vector<SDL_Vertex>& verts, std::vector<int>& indices) {
  if (n < 3) return;
  outlineMiters(outline, n, true, tMiters);
  const auto& m = tMiters;
  int base = int(verts.size());
  // Inner vertices (full colour), then the rim's outer vertices (transparent).
  for (int i = 0; i < n; ++i) {
    const SDL_FPoint& p = outline[i].position;
    verts.push_back({{p.x - m[size_t(i)].x * 0.5f, p.y - m[size_t(i)].y * 0.5f}, outline[i].color, {0, 0}});
  }
  for (int i = 0; i < n; ++i) {
    const SDL_FPoint& p = outline[i].position;
    SDL_Color col = outline[i].color;
    col.a = 0;
    verts.push_back({{p.x + m[size_t(i)].x * 0.5f, p.y + m[size_t(i)].y * 0.5f}, col, {0, 0}});
  }
  for (int i = 1; i + 1 < n; ++i) indices.insert(indices.end(), {base, base + i, base + i + 1});
  for (int i = 0; i < n; ++i) {
    int a = base + i, b = base + (i + 1) % n;
    int ao = a + n, bo = b + n;
    indices.insert(indices.end(), {a, ao, bo, a, bo, b});
  }
}

void appendFeatheredStroke(const SDL_Vertex* line, int n, float half, bool closed, std::vector<SDL_Vertex>& verts,
                           std::vector<int>& indices) {
  if (n < 2) return;
  outlineMiters(line, n, closed, tMiters);
  const auto& m = tMiters;
  const float offsets[4] = {-half - 0.5f, -half + 0.5f, half - 0.5f, half + 0.5f};
  const bool opaque[4] = {false, true, true, false};
  int base = int(verts.size());
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < n; ++i) {
      SDL_Color col = line[i].color;
      if (!opaque[k]) col.a = 0;
      const SDL_FPoint& p = line[i].position;
      verts.push_back({{p.x + m[size_t(i)].x * offsets[k], p.y + m[size_t(i)].y * offsets[k]}, col, {0, 0}});
    }
  }
  int edges = closed ? n : n - 1;
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < edges; ++i) {
      int a = base + k * n + i, b = base + k * n + (i + 1) % n;
      int ao = a + n, bo = b + n;
      indices.insert(indices.end(), {a, ao, bo, a, bo, b});
    }
  }
}

// ----------------------------------------------------- [SECTION] SdlCanvas

SdlCanvas::SdlCanvas(SDL_Renderer* r) : r_(r) { SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND); }

void SdlCanvas::clear() {
  SDL_RenderSetClipRect(r_, nullptr);
  SDL_SetRenderDrawColor(r_, 0, 0, 0, 255);
  SDL_RenderClear(r_);
}

void SdlCanvas::setClip(const SDL_Rect* r) { SDL_RenderSetClipRect(r_, r); }

CanvasTexture* SdlCanvas::makeTexture(SDL_Surface* s) {
  SDL_Texture* tex = SDL_CreateTextureFromSurface(r_, s);
  if (!tex) return nullptr;
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
  auto* t = new CanvasTexture;
  t->sdl = tex;
  t->w = s->w;
  t->h = s->h;
  return t;
}

void SdlCanvas::destroyTexture(CanvasTexture* t) {
  if (!t) return;
  SDL_DestroyTexture(t->sdl);
  delete t;
}

void SdlCanvas::textureSize(CanvasTexture* t, int* w, int* h) {
  if (w) *w = t ? t->w : 0;
  if (h) *h = t ? t->h : 0;
}

void SdlCanvas::geometry(CanvasTexture* t, const SDL_Vertex* v, int nv, const int* idx, int ni) {
  SDL_RenderGeometry(r_, t ? t->sdl : nullptr, v, nv, idx, ni);
}

void SdlCanvas::fillConvex(const SDL_Vertex* outline, int n) {
  verts_.clear();
  indices_.clear();
  appendFeatheredFill(outline, n, verts_, indices_);
  if (!indices_.empty()) geometry(nullptr, verts_.data(), int(verts_.size()), indices_.data(), int(indices_.size()));
}

void SdlCanvas::strokeConvex(const SDL_Vertex* outline, int n, float halfWidth) {
  verts_.clear();
  indices_.clear();
  appendFeatheredStroke(outline, n, halfWidth, true, verts_, indices_);
  if (!indices_.empty()) geometry(nullptr, verts_.data(), int(verts_.size()), indices_.data(), int(indices_.size()));
}

void SdlCanvas::texturedQuad(CanvasTexture* t, const SDL_Vertex q[4]) {
  const int idx[6] = {0, 1, 2, 0, 2, 3};
  geometry(t, q, 4, idx, 6);
}

void SdlCanvas::present() { SDL_RenderPresent(r_); }

// ------------------------------ [SECTION] Pixel arithmetic

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int kPrefetchRows = 2;

inline uint32_t toByte(float v) { return uint32_t(std::clamp(v, 0.f, 255.f) + 0.5f); }

// round(v / 255) for v in 0..65025.
inline uint32_t div255(uint32_t v) {
  v += 128;
  return (v + (v >> 8)) >> 8;
}

// Source over with straight alpha: out = src·a + dst·(1 − a) per channel
// (alpha too, with the source's alpha counted as 255), a in 0..255, rounded.
// Works on two channels at a time in 16-bit lanes of a 32-bit word.
struct SourceOver {
  uint32_t rb, ag, ia;
  SourceOver(uint32_t rgb, uint32_t a) : ia(255 - a) {
    rb = ((((rgb >> 16) & 255) * a) << 16 | (rgb & 255) * a) + 0x00800080u;
    ag = ((255 * a) << 16 | ((rgb >> 8) & 255) * a) + 0x00800080u;
  }
  uint32_t over(uint32_t dst) const {
    uint32_t x = (dst & 0x00ff00ffu) * ia + rb;
    uint32_t y = ((dst >> 8) & 0x00ff00ffu) * ia + ag;
    x = ((x + ((x >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
    y = (y + ((y >> 8) & 0x00ff00ffu)) & 0xff00ff00u;
    return x | y;
  }
};

inline uint32_t overPixel(uint32_t dst, uint32_t rgb, uint32_t a) {
  if (a >= 255) return 0xff000000u | rgb;
  return SourceOver(rgb, a).over(dst);
}

inline uint32_t packRgb(uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; }

// One colour over n pixels.
void blendSpan(uint32_t* p, int n, uint32_t rgb, uint32_t a) {
  if (n <= 0 || a == 0) return;
  if (a >= 255) {
    std::fill_n(p, n, 0xff000000u | rgb);
    return;
  }
  int i = 0;
#if defined(__SSE2__)
  // Four pixels at a time, each channel in a 16-bit lane: the same arithmetic
  // as SourceOver.
  auto lane = [](uint32_t v) { return static_cast<short>(static_cast<uint16_t>(v)); };
  const short sb = lane((rgb & 255) * a + 128), sg = lane(((rgb >> 8) & 255) * a + 128),
              sr = lane(((rgb >> 16) & 255) * a + 128), sa = lane(255 * a + 128);
  const __m128i src = _mm_setr_epi16(sb, sg, sr, sa, sb, sg, sr, sa);
  const __m128i ia = _mm_set1_epi16(short(255 - a));
  const __m128i zero = _mm_setzero_si128();
  for (; i + 4 <= n; i += 4) {
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), ia), src);
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), ia), src);
    lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), 8);
    hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_packus_epi16(lo, hi));
  }
#endif
  SourceOver s(rgb, a);
  for (; i < n; ++i) p[i] = s.over(p[i]);
}

// Bilinear texel fetch, clamped at the edges; channels 0..255.
inline void sample(const CanvasTexture& t, float u, float v, float out[4]) {
  float x = u * float(t.w) - 0.5f, y = v * float(t.h) - 0.5f;
  int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  float fx = x - float(x0), fy = y - float(y0);
  auto at = [&](int xi, int yi) {
    xi = std::clamp(xi, 0, t.w - 1);
    yi = std::clamp(yi, 0, t.h - 1);
    return t.argb[size_t(yi) * size_t(t.w) + size_t(xi)];
  };
  uint32_t p[4] = {at(x0, y0), at(x0 + 1, y0), at(x0, y0 + 1), at(x0 + 1, y0 + 1)};
  float w[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
  // Weight colours by their alpha so transparent texels do not darken edges.
  float a = 0, r = 0, g = 0, b = 0;
  for (int i = 0; i < 4; ++i) {
    float pa = float(p[i] >> 24) * w[i];
    a += pa;
    r += float((p[i] >> 16) & 255) * pa;
    g += float((p[i] >> 8) & 255) * pa;
    b += float(p[i] & 255) * pa;
  }
  if (a > 0) { r /= a; g /= a; b /= a; }
  out[0] = r; out[1] = g; out[2] = b; out[3] = a;
}

// A colour (channels 0..255) that varies linearly over the device plane:
// c(x, y) = at0 + dx·(x − x0) + dy·(y − y0).
struct ColourPlane {
  float x0 = 0, y0 = 0;
  float at0[4] = {0, 0, 0, 0}, dx[4] = {0, 0, 0, 0}, dy[4] = {0, 0, 0, 0};
  bool flatRows = true;  // no visible change along a row
  void at(float x, float y, float out[4]) const {
    for (int c = 0; c < 4; ++c) out[c] = at0[c] + dx[c] * (x - x0) + dy[c] * (y - y0);
  }
};

inline void channels(const SDL_Color& c, float out[4]) {
  out[0] = c.r; out[1] = c.g; out[2] = c.b; out[3] = c.a;
}

// The plane through the vertex colours, fitted on the widest triangle of
// outline points so that rounding in the vertex colours is not magnified.
ColourPlane fitColourPlane(const SDL_FPoint* p, const SDL_Color* col, int n, float spanWidth) {
  ColourPlane cp;
  cp.x0 = p[0].x;
  cp.y0 = p[0].y;
  channels(col[0], cp.at0);
  bool uniform = true;
  for (int i = 1; i < n && uniform; ++i) uniform = std::memcmp(&col[i], &col[0], sizeof(SDL_Color)) == 0;
  if (uniform) return cp;
  int i1 = 0;
  float best = -1;
  for (int i = 1; i < n; ++i) {
    float dx = p[i].x - p[0].x, dy = p[i].y - p[0].y;
    if (dx * dx + dy * dy > best) { best = dx * dx + dy * dy; i1 = i; }
  }
  int i2 = 0;
  float ex = p[i1].x - p[0].x, ey = p[i1].y - p[0].y;
  float det = 0;
  for (int i = 1; i < n; ++i) {
    float cr = ex * (p[i].y - p[0].y) - ey * (p[i].x - p[0].x);
    if (std::fabs(cr) > std::fabs(det)) { det = cr; i2 = i; }
  }
  if (std::fabs(det) < 1e-6f) return cp;
  float fx = p[i2].x - p[0].x, fy = p[i2].y - p[0].y;
  float c1[4], c2[4];
  channels(col[i1], c1);
  channels(col[i2], c2);
  for (int c = 0; c < 4; ++c) {
    float d1 = c1[c] - cp.at0[c], d2 = c2[c] - cp.at0[c];
    cp.dx[c] = (d1 * fy - d2 * ey) / det;
    cp.dy[c] = (ex * d2 - fx * d1) / det;
    if (std::fabs(cp.dx[c]) * spanWidth >= 0.5f) cp.flatRows = false;
  }
  return cp;
}

}  // namespace

// ------------------------------ [SECTION] SoftwareCanvas: set-up, textures

// One edge of a convex outline: d(x, y) = a x + b y + c is the signed distance
// to its line (pixels, positive outside); rows yMin..yMax are those its rim
// (the band's quad along this edge) reaches.
struct BandEdge {
  float a, b, c, invA;
  float yMin, yMax;
};

struct RowEdge {
  float a, invA, rc;  // rc: b·y + c on the current row
};

struct SoftwareCanvas::BandScratch {
  std::vector<SDL_Vertex> outline;  // without repeated points
  std::vector<SDL_FPoint> points;
  std::vector<SDL_Color> colours;
  std::vector<SDL_FPoint> miters;
  std::vector<BandEdge> edges;
  std::vector<int> order;  // edges by yMin
  std::vector<int> active;
  std::vector<RowEdge> row;
  std::vector<SDL_Vertex> verts;  // feathered triangles for outlines the scanline path does not take
  std::vector<int> indices;
};

SoftwareCanvas::SoftwareCanvas(SDL_Surface* target)
    : target_(target), clip_{0, 0, target->w, target->h}, scratch_(std::make_unique<BandScratch>()) {}

SoftwareCanvas::~SoftwareCanvas() = default;

uint32_t* SoftwareCanvas::row(int y) const {
  return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target_->pixels) + size_t(y) * size_t(target_->pitch));
}

void SoftwareCanvas::clear() {
  for (int y = 0; y < target_->h; ++y) std::fill_n(row(y), target_->w, 0xff000000u);
  clip_ = {0, 0, target_->w, target_->h};
}

void SoftwareCanvas::setClip(const SDL_Rect* r) {
  SDL_Rect all{0, 0, target_->w, target_->h};
  if (!r) { clip_ = all; return; }
  if (!SDL_IntersectRect(r, &all, &clip_)) clip_ = {0, 0, 0, 0};
}

CanvasTexture* SoftwareCanvas::makeTexture(SDL_Surface* s) {
  SDL_Surface* conv = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  if (!conv) return nullptr;
  auto* t = new CanvasTexture;
  t->w = conv->w;
  t->h = conv->h;
  t->argb.resize(size_t(t->w) * size_t(t->h));
  for (int y = 0; y < t->h; ++y)
    std::memcpy(&t->argb[size_t(y) * size_t(t->w)], static_cast<uint8_t*>(conv->pixels) + y * conv->pitch,
                size_t(t->w) * 4);
  SDL_FreeSurface(conv);
  return t;
}

void SoftwareCanvas::destroyTexture(CanvasTexture* t) { delete t; }

void SoftwareCanvas::textureSize(CanvasTexture* t, int* w, int* h) {
  if (w) *w = t ? t->w : 0;
  if (h) *h = t ? t->h : 0;
}

void SoftwareCanvas::geometry(CanvasTexture* t, const SDL_Vertex* v, int nv, const int* idx, int ni) {
  for (int i = 0; i + 2 < ni; i += 3) {
    int a = idx[i], b = idx[i + 1], c = idx[i + 2];
    if (a < 0 || b < 0 || c < 0 || a >= nv || b >= nv || c >= nv) continue;
    triangle(t, v[a], v[b], v[c]);
  }
}

// ------------------- [SECTION] SoftwareCanvas: convex bands (fills and strokes)

void SoftwareCanvas::fillConvex(const SDL_Vertex* outline, int n) { convexBand(outline, n, -kInf, 0); }

void SoftwareCanvas::strokeConvex(const SDL_Vertex* outline, int n, float halfWidth) {
  if (!(halfWidth > 0)) return;
  convexBand(outline, n, -halfWidth, halfWidth);
}

void SoftwareCanvas::convexBand(const SDL_Vertex* input, int nIn, float lo, float hi) {
  if (clip_.w <= 0 || clip_.h <= 0 || nIn < 3) return;
  const bool stroke = lo > -kInf;
  BandScratch& s = *scratch_;

  // Drop repeated points (a pill's straight sides have length 0) and
  // anything not finite.
  s.outline.clear();
  for (int i = 0; i < nIn; ++i) {
    const SDL_FPoint& p = input[i].position;
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    if (!s.outline.empty()) {
      const SDL_FPoint& q = s.outline.back().position;
      if (std::fabs(p.x - q.x) < 1e-3f && std::fabs(p.y - q.y) < 1e-3f) continue;
    }
    s.outline.push_back(input[i]);
  }
  while (s.outline.size() > 1) {
    const SDL_FPoint& p = s.outline.back().position;
    const SDL_FPoint& q = s.outline.front().position;
    if (std::fabs(p.x - q.x) >= 1e-3f || std::fabs(p.y - q.y) >= 1e-3f) break;
    s.outline.pop_back();
  }
  const int n = int(s.outline.size());
  auto asTriangles = [&] {
    // An outline the scanline path does not take (not convex, a corner too
    // sharp, no area): the feathered rim, as the GPU draws it.
    s.verts.clear();
    s.indices.clear();
    if (stroke) appendFeatheredStroke(input, nIn, hi, true, s.verts, s.indices);
    else appendFeatheredFill(input, nIn, s.verts, s.indices);
    geometry(nullptr, s.verts.data(), int(s.verts.size()), s.indices.data(), int(s.indices.size()));
  };
  if (n < 3) { asTriangles(); return; }

  s.points.resize(size_t(n));
  s.colours.resize(size_t(n));
  bool anyAlpha = false;
  for (int i = 0; i < n; ++i) {
    s.points[size_t(i)] = s.outline[size_t(i)].position;
    s.colours[size_t(i)] = s.outline[size_t(i)].color;
    anyAlpha = anyAlpha || s.colours[size_t(i)].a > 0;
  }
  if (!anyAlpha) return;
  const SDL_FPoint* p = s.points.data();
  float area = 0;
  for (int i = 0; i < n; ++i) {
    const SDL_FPoint& a = p[i];
    const SDL_FPoint& b = p[(i + 1) % n];
    area += a.x * b.y - b.x * a.y;
  }
  if (std::fabs(area) < 1e-4f) { asTriangles(); return; }
  const float sign = area > 0 ? 1.f : -1.f;

  // Edges with outward unit normals; a convex outline turns one way only.
  s.edges.resize(size_t(n));
  for (int i = 0; i < n; ++i) {
    const SDL_FPoint& a = p[i];
    const SDL_FPoint& b = p[(i + 1) % n];
    float dx = b.x - a.x, dy = b.y - a.y;
    float len = std::sqrt(dx * dx + dy * dy);
    float nx = sign * dy / len, ny = -sign * dx / len;
    BandEdge& e = s.edges[size_t(i)];
    e.a = nx;
    e.b = ny;
    e.c = -(nx * a.x + ny * a.y);
    e.invA = std::fabs(nx) > 1e-6f ? 1.f / nx : 0.f;
  }
  for (int i = 0; i < n; ++i) {
    const BandEdge& e1 = s.edges[size_t((i + n - 1) % n)];
    const BandEdge& e2 = s.edges[size_t(i)];
    float turn = e1.a * e2.b - e1.b * e2.a;  // > 0: turning outward-normal-wise the loop's way
    float cosTurn = e1.a * e2.a + e1.b * e2.b;
    // Concave, or a corner so sharp that its rim's miter is limited.
    if (turn < -1e-4f || cosTurn < -0.82f) { asTriangles(); return; }
  }
  outlineMiters(s.outline.data(), n, true, s.miters);
  const SDL_FPoint* m = s.miters.data();

  // The rim reaches from offset tIn to tOut around the outline. When the
  // outline pulled in to tIn still has every edge the right way round, each
  // pixel of the fringe lies in the rim quad of the edge nearest it, so a row
  // needs only the edges whose quads it crosses; otherwise (a stroke wider
  // than the shape) every edge counts on every row.
  const float tIn = stroke ? lo - 0.5f : -0.5f, tOut = hi + 0.5f;
  bool allEdges = false;
  for (int i = 0; i < n && !allEdges; ++i) {
    int j = (i + 1) % n;
    float ex = p[j].x - p[i].x, ey = p[j].y - p[i].y;
    float fx = ex + (m[j].x - m[i].x) * tIn, fy = ey + (m[j].y - m[i].y) * tIn;
    allEdges = ex * fx + ey * fy <= 0;
  }
  float minY = kInf, maxY = -kInf, minX = kInf, maxX = -kInf;
  for (int i = 0; i < n; ++i) {
    int j = (i + 1) % n;
    float ys[4] = {p[i].y + m[i].y * tIn, p[i].y + m[i].y * tOut, p[j].y + m[j].y * tIn, p[j].y + m[j].y * tOut};
    BandEdge& e = s.edges[size_t(i)];
    e.yMin = std::min(std::min(ys[0], ys[1]), std::min(ys[2], ys[3])) - 1e-3f;
    e.yMax = std::max(std::max(ys[0], ys[1]), std::max(ys[2], ys[3])) + 1e-3f;
    minY = std::min(minY, p[i].y + m[i].y * tOut);
    maxY = std::max(maxY, p[i].y + m[i].y * tOut);
    minX = std::min(minX, p[i].x + m[i].x * tOut);
    maxX = std::max(maxX, p[i].x + m[i].x * tOut);
  }
  const int cx0 = clip_.x, cx1 = clip_.x + clip_.w - 1;
  const int y0 = std::max(clip_.y, int(std::floor(std::max(minY, float(clip_.y)))));
  const int y1 = std::min(clip_.y + clip_.h - 1, int(std::floor(std::min(maxY, float(clip_.y + clip_.h)))));
  if (y0 > y1 || maxX < float(cx0) || minX > float(cx1 + 1)) return;

  const ColourPlane colour = fitColourPlane(p, s.colours.data(), n, maxX - minX);
  const float midX = (minX + maxX) / 2;

  s.order.resize(size_t(n));
  for (int i = 0; i < n; ++i) s.order[size_t(i)] = i;
  std::sort(s.order.begin(), s.order.end(),
            [&](int a, int b) { return s.edges[size_t(a)].yMin < s.edges[size_t(b)].yMin; });
  s.active.clear();
  size_t next = 0;
  if (allEdges) s.active = s.order;

  // Pixel columns whose centres lie in [l, r], clamped to the clip.
  auto columns = [&](float l, float r, int& first, int& last) {
    if (!(l <= r)) { first = INT_MAX; last = INT_MIN; return; }
    l = std::clamp(l, float(cx0) - 1, float(cx1) + 2);
    r = std::clamp(r, float(cx0) - 1, float(cx1) + 2);
    first = std::max(cx0, int(std::ceil(l - 0.5f)));
    last = std::min(cx1, int(std::floor(r - 0.5f)));
    if (first > last) { first = INT_MAX; last = INT_MIN; }
  };
  // The x-range of the row where d ≤ t for every edge.
  auto within = [&](float t, int& first, int& last) {
    float l = -kInf, r = kInf;
    for (const RowEdge& e : s.row) {
      if (e.invA == 0) {
        if (e.rc > t) { l = kInf; break; }
        continue;
      }
      float x = (t - e.rc) * e.invA;
      if (e.a > 0) r = std::min(r, x);
      else l = std::max(l, x);
    }
    if (l == -kInf || r == kInf) l = kInf;  // unbounded: the row misses this offset's outline
    columns(l, r, first, last);
  };

  for (int y = y0; y <= y1; ++y) {
    const float py = float(y) + 0.5f;
    if (!allEdges) {
      while (next < s.order.size() && s.edges[size_t(s.order[next])].yMin <= py) s.active.push_back(s.order[next++]);
      s.active.erase(std::remove_if(s.active.begin(), s.active.end(),
                                    [&](int i) { return s.edges[size_t(i)].yMax < py; }),
                     s.active.end());
    }
++gStats[2]; gStats[3] += s.row.size();
    if (s.active.empty()) continue;
    s.row.clear();
    for (int i : s.active) {
      const BandEdge& e = s.edges[size_t(i)];
      s.row.push_back({e.a, e.invA, e.b * py + e.c});
    }
    // Columns with any coverage; fully covered; and (strokes) where the inner
    // edge's fade begins and where nothing is left.
    int anyL, anyR, fullL, fullR, innerL = INT_MAX, innerR = INT_MIN, holeL = INT_MAX, holeR = INT_MIN;
    within(tOut, anyL, anyR);
    if (anyL > anyR) continue;
    within(hi - 0.5f, fullL, fullR);
    if (stroke) {
      within(lo + 0.5f, innerL, innerR);
      within(lo - 0.5f, holeL, holeR);
    }

    float rowCol[4] = {0, 0, 0, 0};
    uint32_t rowRgb = 0, rowA = 0;
    if (colour.flatRows) {
      colour.at(midX, py, rowCol);
      rowRgb = packRgb(toByte(rowCol[0]), toByte(rowCol[1]), toByte(rowCol[2]));
      rowA = toByte(rowCol[3]);
    }
    uint32_t* out = row(y);
    if (y + kPrefetchRows <= y1) {
      // Shapes land anywhere on a frame bigger than the cache: ask for the
      // rows ahead while this one is drawn.
      const uint32_t* ahead = row(y + kPrefetchRows);
      __builtin_prefetch(ahead + anyL, 1);
      __builtin_prefetch(ahead + anyR, 1);
    }
    auto coverageAt = [&](int x) {
      float px = float(x) + 0.5f, d = -kInf;
      for (const RowEdge& e : s.row) d = std::max(d, e.a * px + e.rc);
      float cov = std::clamp(hi + 0.5f - d, 0.f, 1.f);
      if (stroke) cov -= std::clamp(lo + 0.5f - d, 0.f, 1.f);
      return cov;
    };
    int x = anyL;
    while (x <= anyR) {
      if (x >= holeL && x <= holeR) { x = holeR + 1; continue; }
      bool inInner = x >= innerL && x <= innerR;
      if (x >= fullL && x <= fullR && !inInner) {
        int end = fullR;
        if (innerL > x && innerL <= end) end = innerL - 1;
        gStats[1] += end - x + 1;
        if (colour.flatRows) {
          blendSpan(out + x, end - x + 1, rowRgb, rowA);
        } else {
          float col[4];
          for (int k = x; k <= end; ++k) {
            colour.at(float(k) + 0.5f, py, col);
            uint32_t a = toByte(col[3]);
            if (a) out[k] = overPixel(out[k], packRgb(toByte(col[0]), toByte(col[1]), toByte(col[2])), a);
          }
        }
        x = end + 1;
        continue;
      }
      ++gStats[0];
      float cov = coverageAt(x);
      if (cov > 0) {
        uint32_t rgb = rowRgb;
        float a = rowCol[3];
        if (!colour.flatRows) {
          float col[4];
          colour.at(float(x) + 0.5f, py, col);
          rgb = packRgb(toByte(col[0]), toByte(col[1]), toByte(col[2]));
          a = col[3];
        }
        uint32_t a8 = toByte(a * cov);
        if (a8) out[x] = overPixel(out[x], rgb, a8);
      }
      ++x;
    }
  }
}

// ------------------------------- [SECTION] SoftwareCanvas: textured quads

void SoftwareCanvas::texturedQuad(CanvasTexture* tex, const SDL_Vertex q[4]) {
  if (!tex || tex->w <= 0 || tex->h <= 0) return;
  auto near = [](float a, float b) { return std::fabs(a - b) < 1e-3f; };
  const SDL_FPoint &p0 = q[0].position, &p1 = q[1].position, &p2 = q[2].position, &p3 = q[3].position;
  bool upright = near(p0.y, p1.y) && near(p2.y, p3.y) && near(p0.x, p3.x) && near(p1.x, p2.x) && p1.x > p0.x &&
                 p3.y > p0.y;
  if (!upright) {
    // Turned or mirrored: two triangles.
    triangle(tex, q[0], q[1], q[2]);
    triangle(tex, q[0], q[2], q[3]);
    return;
  }
  // An upright rectangle: pixels whose centres lie inside, left and top
  // edges included.
  const float left = p0.x, top = p0.y, right = p1.x, bottom = p3.y;
  const int x0 = std::max(clip_.x, int(std::ceil(std::max(left, float(clip_.x) - 1) - 0.5f)));
  const int x1 = std::min(clip_.x + clip_.w, int(std::ceil(std::min(right, float(clip_.x + clip_.w) + 1) - 0.5f))) - 1;
  const int y0 = std::max(clip_.y, int(std::ceil(std::max(top, float(clip_.y) - 1) - 0.5f)));
  const int y1 = std::min(clip_.y + clip_.h, int(std::ceil(std::min(bottom, float(clip_.y + clip_.h) + 1) - 0.5f))) - 1;
  if (x0 > x1 || y0 > y1) return;
  const SDL_Color tint = q[0].color;
  if (tint.a == 0) return;
  const float uPerPx = 1.f / (right - left), vPerPx = 1.f / (bottom - top);
  const bool unitScale = near((right - left), float(tex->w)) && near((bottom - top), float(tex->h));
  const bool plain = tint.r == 255 && tint.g == 255 && tint.b == 255 && tint.a == 255;
  for (int y = y0; y <= y1; ++y) {
    const float py = float(y) + 0.5f, v = (py - top) * vPerPx;
    uint32_t* out = row(y);
    if (unitScale) {
      // One texel per pixel (text, pictures at their size): the nearest texel.
      int ty = int(std::floor(v * float(tex->h)));
      if (ty < 0 || ty >= tex->h) continue;
      const uint32_t* src = &tex->argb[size_t(ty) * size_t(tex->w)];
      int tx = int(std::floor((float(x0) + 0.5f - left) * uPerPx * float(tex->w)));
      for (int x = x0; x <= x1; ++x, ++tx) {
        if (tx < 0 || tx >= tex->w) continue;
        uint32_t t = src[tx];
        uint32_t a8 = t >> 24;
        if (a8 == 0) continue;
        if (plain) {
          out[x] = overPixel(out[x], t & 0xffffffu, a8);
          continue;
        }
        a8 = div255(a8 * tint.a);
        if (a8 == 0) continue;
        uint32_t rgb = packRgb(div255(((t >> 16) & 255) * tint.r), div255(((t >> 8) & 255) * tint.g),
                               div255((t & 255) * tint.b));
        out[x] = overPixel(out[x], rgb, a8);
      }
      continue;
    }
    float u = (float(x0) + 0.5f - left) * uPerPx;
    for (int x = x0; x <= x1; ++x, u += uPerPx) {
      float t[4];
      sample(*tex, u, v, t);
      float a = t[3] * float(tint.a) / 255.f;
      uint32_t a8 = toByte(a);
      if (a8 == 0) continue;
      uint32_t rgb = packRgb(toByte(t[0] * float(tint.r) / 255.f), toByte(t[1] * float(tint.g) / 255.f),
                             toByte(t[2] * float(tint.b) / 255.f));
      out[x] = overPixel(out[x], rgb, a8);
    }
  }
}

// -------------------------------- [SECTION] SoftwareCanvas: plain triangles

void SoftwareCanvas::triangle(const CanvasTexture* tex, const SDL_Vertex& v0, const SDL_Vertex& v1In,
                              const SDL_Vertex& v2In) {
  const SDL_Vertex* p1 = &v1In;
  const SDL_Vertex* p2 = &v2In;
  float area = (p1->position.x - v0.position.x) * (p2->position.y - v0.position.y) -
               (p1->position.y - v0.position.y) * (p2->position.x - v0.position.x);
  if (!(std::fabs(area) >= 1e-8f)) return;  // also NaN
  if (area < 0) { std::swap(p1, p2); area = -area; }
  const SDL_Vertex& a = v0;
  const SDL_Vertex& b = *p1;
  const SDL_Vertex& c = *p2;
  float minX = std::min(a.position.x, std::min(b.position.x, c.position.x));
  float maxX = std::max(a.position.x, std::max(b.position.x, c.position.x));
  float minY = std::min(a.position.y, std::min(b.position.y, c.position.y));
  float maxY = std::max(a.position.y, std::max(b.position.y, c.position.y));
  if (!(maxX >= float(clip_.x) && minX <= float(clip_.x + clip_.w) && maxY >= float(clip_.y) &&
        minY <= float(clip_.y + clip_.h)))
    return;
  int x0 = std::max(clip_.x, int(std::floor(std::max(minX, float(clip_.x)))));
  int x1 = std::min(clip_.x + clip_.w - 1, int(std::ceil(std::min(maxX, float(clip_.x + clip_.w)))));
  int y0 = std::max(clip_.y, int(std::floor(std::max(minY, float(clip_.y)))));
  int y1 = std::min(clip_.y + clip_.h - 1, int(std::ceil(std::min(maxY, float(clip_.y + clip_.h)))));
  if (x0 > x1 || y0 > y1) return;

  // Edge functions E(x, y) = A x + B y + C, positive inside. Along a row each
  // edge bounds x at m·y + q (from the left when A > 0, from the right else).
  struct Edge { float A, B, C; };
  auto edge = [](const SDL_FPoint& p, const SDL_FPoint& q) {
    return Edge{p.y - q.y, q.x - p.x, p.x * q.y - p.y * q.x};
  };
  const Edge edges[3] = {edge(b.position, c.position), edge(c.position, a.position), edge(a.position, b.position)};
  struct Bound { float m, q; int kind; };  // kind 1: left bound, -1: right bound, 0: horizontal
  Bound bounds[3];
  for (int i = 0; i < 3; ++i) {
    const Edge& e = edges[i];
    if (std::fabs(e.A) < 1e-12f) {
      bounds[i] = {e.B, e.C, 0};
    } else {
      float inv = 1.f / e.A;
      bounds[i] = {-e.B * inv, -e.C * inv, e.A > 0 ? 1 : -1};
    }
  }
  const float invArea = 1.f / area;
  // Barycentric weights are E_i / area; attributes are linear in x and y.
  auto attr = [&](float fa, float fb, float fc, float& dx, float& dy, float& k) {
    dx = (fa * edges[0].A + fb * edges[1].A + fc * edges[2].A) * invArea;
    dy = (fa * edges[0].B + fb * edges[1].B + fc * edges[2].B) * invArea;
    k = (fa * edges[0].C + fb * edges[1].C + fc * edges[2].C) * invArea;
  };
  float ca[4] = {float(a.color.r), float(a.color.g), float(a.color.b), float(a.color.a)};
  bool uniform = std::memcmp(&a.color, &b.color, 4) == 0 && std::memcmp(&a.color, &c.color, 4) == 0;
  float cdx[4] = {0, 0, 0, 0}, cdy[4] = {0, 0, 0, 0}, ck[4] = {ca[0], ca[1], ca[2], ca[3]};
  if (!uniform) {
    float cb[4] = {float(b.color.r), float(b.color.g), float(b.color.b), float(b.color.a)};
    float cc[4] = {float(c.color.r), float(c.color.g), float(c.color.b), float(c.color.a)};
    for (int i = 0; i < 4; ++i) attr(ca[i], cb[i], cc[i], cdx[i], cdy[i], ck[i]);
  }
  float udx = 0, udy = 0, uk = 0, vdx = 0, vdy = 0, vk = 0;
  if (tex) {
    attr(a.tex_coord.x, b.tex_coord.x, c.tex_coord.x, udx, udy, uk);
    attr(a.tex_coord.y, b.tex_coord.y, c.tex_coord.y, vdx, vdy, vk);
  }
  bool rowUniform = uniform || (std::fabs(cdx[0]) < 1e-5f && std::fabs(cdx[1]) < 1e-5f &&
                                std::fabs(cdx[2]) < 1e-5f && std::fabs(cdx[3]) < 1e-5f);

  for (int y = y0; y <= y1; ++y) {
    float py = float(y) + 0.5f;
    // The span of x where all three edge functions are ≥ 0.
    float lo = float(x0) + 0.5f, hi = float(x1) + 0.5f;
    bool empty = false;
    for (const Bound& bd : bounds) {
      float xEdge = bd.m * py + bd.q;
      if (bd.kind > 0) lo = std::max(lo, xEdge);
      else if (bd.kind < 0) hi = std::min(hi, xEdge);
      else if (xEdge < 0) empty = true;  // a horizontal edge: B·y + C must be ≥ 0
    }
    if (empty || !(lo <= hi)) continue;
    int sx0 = std::max(x0, int(std::ceil(lo - 0.5f)));
    int sx1 = std::min(x1, int(std::floor(hi - 0.5f)));
    if (sx0 > sx1) continue;
    uint32_t* out = row(y);
    float px = float(sx0) + 0.5f;
    float col[4];
    for (int i = 0; i < 4; ++i) col[i] = ck[i] + cdx[i] * px + cdy[i] * py;
    if (!tex && rowUniform) {
      // One colour along the whole span (flat fills, vertical gradients).
      blendSpan(out + sx0, sx1 - sx0 + 1, packRgb(toByte(col[0]), toByte(col[1]), toByte(col[2])), toByte(col[3]));
      continue;
    }
    float u = uk + udx * px + udy * py, v = vk + vdx * px + vdy * py;
    for (int x = sx0; x <= sx1; ++x) {
      float r = col[0], g = col[1], bl = col[2], al = col[3];
      if (tex) {
        float t[4];
        sample(*tex, u, v, t);
        r = r * t[0] / 255.f; g = g * t[1] / 255.f; bl = bl * t[2] / 255.f; al = al * t[3] / 255.f;
        u += udx; v += vdx;
      }
      uint32_t a8 = toByte(al);
      if (a8) out[x] = overPixel(out[x], packRgb(toByte(r), toByte(g), toByte(bl)), a8);
      for (int i = 0; i < 4; ++i) col[i] += cdx[i];
    }
  }
}

}  // namespace trillora
