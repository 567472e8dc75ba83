#include "platform/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace trillora {

struct CanvasTexture {
  SDL_Texture* sdl = nullptr;  // SdlCanvas
  std::vector<uint32_t> argb;  // SoftwareCanvas: straight (not premultiplied) ARGB
  int w = 0, h = 0;
};

// ---------------------------------------------------------------- SdlCanvas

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

void SdlCanvas::present() { SDL_RenderPresent(r_); }

// ----------------------------------------------------------- SoftwareCanvas

SoftwareCanvas::SoftwareCanvas(SDL_Surface* target) : target_(target), clip_{0, 0, target->w, target->h} {}

void SoftwareCanvas::clear() {
  for (int y = 0; y < target_->h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target_->pixels) + y * target_->pitch);
    std::fill(row, row + target_->w, 0xff000000u);
  }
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

namespace {

inline uint32_t blend(uint32_t dst, float r, float g, float b, float a) {
  // Source over, straight alpha, 0..255 channels.
  if (a >= 254.5f) return 0xff000000u | (uint32_t(r + 0.5f) << 16) | (uint32_t(g + 0.5f) << 8) | uint32_t(b + 0.5f);
  float k = a / 255.f, ik = 1.f - k;
  float dr = float((dst >> 16) & 255), dg = float((dst >> 8) & 255), db = float(dst & 255);
  float da = float(dst >> 24);
  uint32_t outA = uint32_t(std::min(255.f, a + da * ik) + 0.5f);
  return (outA << 24) | (uint32_t(r * k + dr * ik + 0.5f) << 16) | (uint32_t(g * k + dg * ik + 0.5f) << 8) |
         uint32_t(b * k + db * ik + 0.5f);
}

inline uint32_t blendInt(uint32_t dst, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  if (a >= 255) return 0xff000000u | (r << 16) | (g << 8) | b;
  uint32_t ia = 255 - a;
  uint32_t dr = (dst >> 16) & 255, dg = (dst >> 8) & 255, db = dst & 255, da = dst >> 24;
  uint32_t oa = a + (da * ia + 127) / 255;
  return (oa << 24) | (((r * a + dr * ia) + 127) / 255 << 16) | (((g * a + dg * ia) + 127) / 255 << 8) |
         (((b * a + db * ia) + 127) / 255);
}

inline void fillSpan(uint32_t* row, int x0, int x1, const float col[4]) {
  uint32_t a = uint32_t(std::clamp(col[3], 0.f, 255.f) + 0.5f);
  if (a == 0) return;
  uint32_t r = uint32_t(std::clamp(col[0], 0.f, 255.f) + 0.5f), g = uint32_t(std::clamp(col[1], 0.f, 255.f) + 0.5f),
           b = uint32_t(std::clamp(col[2], 0.f, 255.f) + 0.5f);
  if (a == 255) {
    std::fill(row + x0, row + x1 + 1, 0xff000000u | (r << 16) | (g << 8) | b);
    return;
  }
  for (int x = x0; x <= x1; ++x) row[x] = blendInt(row[x], r, g, b, a);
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

}  // namespace

void SoftwareCanvas::triangle(const CanvasTexture* tex, const SDL_Vertex& v0, const SDL_Vertex& v1In,
                              const SDL_Vertex& v2In) {
  const SDL_Vertex* p1 = &v1In;
  const SDL_Vertex* p2 = &v2In;
  float area = (p1->position.x - v0.position.x) * (p2->position.y - v0.position.y) -
               (p1->position.y - v0.position.y) * (p2->position.x - v0.position.x);
  if (std::fabs(area) < 1e-8f) return;
  if (area < 0) { std::swap(p1, p2); area = -area; }
  const SDL_Vertex& a = v0;
  const SDL_Vertex& b = *p1;
  const SDL_Vertex& c = *p2;
  float minX = std::min(a.position.x, std::min(b.position.x, c.position.x));
  float maxX = std::max(a.position.x, std::max(b.position.x, c.position.x));
  float minY = std::min(a.position.y, std::min(b.position.y, c.position.y));
  float maxY = std::max(a.position.y, std::max(b.position.y, c.position.y));
  int x0 = std::max(clip_.x, int(std::floor(minX)));
  int x1 = std::min(clip_.x + clip_.w - 1, int(std::ceil(maxX)));
  int y0 = std::max(clip_.y, int(std::floor(minY)));
  int y1 = std::min(clip_.y + clip_.h - 1, int(std::ceil(maxY)));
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
  bool unitScale = tex && std::fabs(udy) < 1e-7f && std::fabs(vdx) < 1e-7f &&
                   std::fabs(udx * float(tex->w) - 1) < 1e-3f && std::fabs(vdy * float(tex->h) - 1) < 1e-3f;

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
    if (empty || lo > hi) continue;
    int sx0 = std::max(x0, int(std::ceil(lo - 0.5f)));
    int sx1 = std::min(x1, int(std::floor(hi - 0.5f)));
    if (sx0 > sx1) continue;
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target_->pixels) + y * target_->pitch);
    float px = float(sx0) + 0.5f;
    if (!tex && rowUniform) {
      // One colour along the whole span (flat fills, vertical gradients).
      float col[4];
      for (int i = 0; i < 4; ++i) col[i] = uniform ? ca[i] : ck[i] + cdx[i] * px + cdy[i] * py;
      fillSpan(row, sx0, sx1, col);
      continue;
    }
    if (tex && unitScale) {
      // A texture drawn one texel per pixel (text, pictures at their size):
      // nearest texel, no filtering needed.
      int tx = int(std::floor((uk + udx * px + udy * py) * float(tex->w)));
      int ty = int(std::floor((vk + vdx * px + vdy * py) * float(tex->h)));
      if (ty < 0 || ty >= tex->h) continue;
      const uint32_t* src = &tex->argb[size_t(ty) * size_t(tex->w)];
      float col[4];
      for (int i = 0; i < 4; ++i) col[i] = ck[i] + cdx[i] * px + cdy[i] * py;
      uint32_t tr = uint32_t(std::clamp(col[0], 0.f, 255.f)), tg = uint32_t(std::clamp(col[1], 0.f, 255.f));
      uint32_t tb = uint32_t(std::clamp(col[2], 0.f, 255.f)), ta = uint32_t(std::clamp(col[3], 0.f, 255.f));
      for (int x = sx0; x <= sx1; ++x, ++tx) {
        if (tx < 0 || tx >= tex->w) continue;
        uint32_t t = src[tx];
        uint32_t a8 = ((t >> 24) * ta + 127) / 255;
        if (a8 == 0) continue;
        uint32_t r8 = (((t >> 16) & 255) * tr + 127) / 255, g8 = (((t >> 8) & 255) * tg + 127) / 255,
                 b8 = ((t & 255) * tb + 127) / 255;
        row[x] = blendInt(row[x], r8, g8, b8, a8);
      }
      continue;
    }
    float col[4];
    for (int i = 0; i < 4; ++i) col[i] = ck[i] + cdx[i] * px + cdy[i] * py;
    float u = uk + udx * px + udy * py, v = vk + vdx * px + vdy * py;
    for (int x = sx0; x <= sx1; ++x) {
      float r = col[0], g = col[1], bl = col[2], al = col[3];
      if (tex) {
        float t[4];
        sample(*tex, u, v, t);
        r = r * t[0] / 255.f; g = g * t[1] / 255.f; bl = bl * t[2] / 255.f; al = al * t[3] / 255.f;
        u += udx; v += vdx;
      }
      if (al > 0.5f) row[x] = blend(row[x], std::clamp(r, 0.f, 255.f), std::clamp(g, 0.f, 255.f),
                                    std::clamp(bl, 0.f, 255.f), std::min(al, 255.f));
      for (int i = 0; i < 4; ++i) col[i] += cdx[i];
    }
  }
}

}  // namespace trillora
