#include "platform/renderer.h"

#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace trillora {

namespace {

Rgba8 toCanvas(Color c, float alpha) {
  auto ch = [](float v) { return uint8_t(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); };
  return {ch(c.r), ch(c.g), ch(c.b), ch(c.a * alpha)};
}

Color lerp(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// The paint's colour at a local point of an object's box.
Color paintAt(const Paint& p, const DisplayObject& o, Point local) {
  if (p.kind != Paint::Kind::Gradient) return p.color;
  float l = o.localLeft(), t = o.localTop();
  float u = o.width > 0 ? (local.x - l) / o.width : 0;
  float v = o.height > 0 ? (local.y - t) / o.height : 0;
  float k = 0;
  switch (p.direction) {
    case Paint::Direction::Down: k = v; break;
    case Paint::Direction::Up: k = 1 - v; break;
    case Paint::Direction::Right: k = u; break;
    case Paint::Direction::Left: k = 1 - u; break;
  }
  return lerp(p.color, p.color2, std::clamp(k, 0.f, 1.f));
}

// Device pixels per unit of length (the mean of the two axes' scales).
float deviceScale(const Transform& t) { return std::sqrt(std::fabs(t.a * t.d - t.b * t.c)); }

// The width in device pixels of an object's stroke where it is fully opaque
// (0 when it lets anything through).
float opaqueStrokePx(const DisplayObject& o, float toDeviceScale, float alpha) {
  const Paint& s = o.stroke;
  if (s.kind == Paint::Kind::None || !(o.strokeWidth > 0) || alpha < 1) return 0;
  bool opaque = s.kind == Paint::Kind::Image ||
                (s.color.a >= 1 && (s.kind != Paint::Kind::Gradient || s.color2.a >= 1));
  return opaque ? o.strokeWidth * toDeviceScale : 0;
}

// Segments of a rounded corner and of a circle for a radius in device pixels.
int cornerSegments(float r, float pxPerUnit) { return std::clamp(int(r * pxPerUnit / 2), 3, 24); }
int circleSegments(float r, float pxPerUnit) { return std::clamp(int(r * pxPerUnit * 0.8f), 12, 160); }

}  // namespace

Renderer::Renderer(Canvas& canvas, FontLibrary& fonts, std::filesystem::path assetsDir)
    : canvas_(canvas), fonts_(fonts), assets_(std::move(assetsDir)) {}

Renderer::~Renderer() { clearCaches(); }

// The cosines and sines of a rounded rectangle's corner points (clockwise from
// the top right corner) and of a circle's points, worked out once per number of
// segments: a busy screen has hundreds of shapes a frame.
const std::vector<Point>& Renderer::corners(int seg) {
  if (corners_.size() <= size_t(seg)) corners_.resize(size_t(seg) + 1);
  std::vector<Point>& out = corners_[size_t(seg)];
  if (out.empty()) {
    for (float a0 : {-90.f, 0.f, 90.f, 180.f})
      for (int i = 0; i <= seg; ++i) {
        float a = (a0 + 90.f * float(i) / float(seg)) * float(M_PI) / 180.f;
        out.push_back({std::cos(a), std::sin(a)});
      }
  }
  return out;
}

const std::vector<Point>& Renderer::circle(int seg) {
  if (circles_.size() <= size_t(seg)) circles_.resize(size_t(seg) + 1);
  std::vector<Point>& out = circles_[size_t(seg)];
  if (out.empty()) {
    for (int i = 0; i < seg; ++i) {
      float a = 2 * float(M_PI) * float(i) / float(seg);
      out.push_back({std::cos(a), std::sin(a)});
    }
  }
  return out;
}

void Renderer::rectOutline(float l, float t, float w, float h, float r, float pxPerUnit) {
  shape_.clear();
  r = std::clamp(r, 0.f, std::min(w, h) / 2);
  if (r <= 0) {
    shape_.insert(shape_.end(), {{l, t}, {l + w, t}, {l + w, t + h}, {l, t + h}});
    return;
  }
  const int seg = cornerSegments(r, pxPerUnit);
  const Point centres[4] = {{l + w - r, t + r}, {l + w - r, t + h - r}, {l + r, t + h - r}, {l + r, t + r}};
  const std::vector<Point>& unit = corners(seg);
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i <= seg; ++i) {
      const Point& u = unit[size_t(c * (seg + 1) + i)];
      shape_.push_back({centres[c].x + r * u.x, centres[c].y + r * u.y});
    }
}

void Renderer::circleOutline(float r, float pxPerUnit) {
  shape_.clear();
  for (const Point& u : circle(circleSegments(r, pxPerUnit))) shape_.push_back({r * u.x, r * u.y});
}

void Renderer::clearCaches() {
  for (auto& [k, t] : images_)
    if (t) canvas_.destroyTexture(t);
  images_.clear();
  pictureColours_.clear();
  for (auto& [k, t] : texts_)
    if (t.tex) canvas_.destroyTexture(t.tex);
  texts_.clear();
  textureIds_.clear();
  // The last frame's list names textures that are gone.
  last_.clear();
  lastValid_ = false;
}

uint64_t Renderer::textureId(const CanvasTexture* t) const {
  auto it = textureIds_.find(t);
  return it == textureIds_.end() ? 0 : it->second;
}

void Renderer::submit() {
  if (indices_.empty()) return;
  emit(Command::Kind::Triangles, nullptr, verts_.data(), int(verts_.size()), indices_.data(), int(indices_.size()));
  verts_.clear();
  indices_.clear();
}

namespace {

// A running digest of words (FNV-1a on 32-bit words, then mixed).
struct Digest {
  uint64_t h = 0xcbf29ce484222325ull;
  void add(uint32_t v) { h = (h ^ v) * 0x100000001b3ull; }
  void add(uint64_t v) { add(uint32_t(v)); add(uint32_t(v >> 32)); }
  void add(float v) {
    uint32_t w;
    std::memcpy(&w, &v, 4);
    add(w);
  }
  void add(const PixelRect& r) {
    add(uint32_t(r.x)); add(uint32_t(r.y)); add(uint32_t(r.w)); add(uint32_t(r.h));
  }
  void addBytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
      uint32_t w;
      std::memcpy(&w, b + i, 4);
      add(w);
    }
    for (; i < n; ++i) add(uint32_t(b[i]));
  }
  uint64_t done() const {
    uint64_t x = h;
    x ^= x >> 33; x *= 0xff51afd7ed558ccdull; x ^= x >> 33;
    return x;
  }
};

}  // namespace

void Renderer::emit(Command::Kind kind, CanvasTexture* tex, const Vertex* v, int nv, const int* idx, int ni,
                    float halfWidth, bool edgeCovered) {
  if (nv <= 0) return;
  Command cmd;
  cmd.kind = kind;
  cmd.tex = tex;
  cmd.halfWidth = halfWidth;
  cmd.edgeCovered = edgeCovered;
  cmd.clip = clipStack_.back();
  cmd.firstVertex = uint32_t(list_.verts.size());
  cmd.vertexCount = uint32_t(nv);
  cmd.firstIndex = uint32_t(list_.indices.size());
  cmd.indexCount = uint32_t(ni);
  list_.verts.insert(list_.verts.end(), v, v + nv);
  if (ni > 0) list_.indices.insert(list_.indices.end(), idx, idx + ni);
  // The pixels it may touch: its vertices' box, grown by what an
  // anti-aliased rim reaches beyond the outline (at most the longest miter's
  // share of half a pixel, or of the stroke's half width and half a pixel),
  // and a pixel for rounding.
  float minX = v[0].position.x, maxX = minX, minY = v[0].position.y, maxY = minY;
  bool finite = true;
  for (int i = 0; i < nv; ++i) {
    const Point& p = v[i].position;
    finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
    minX = std::min(minX, p.x); maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y); maxY = std::max(maxY, p.y);
  }
  float reach = 1;
  if (kind == Command::Kind::Fill) reach += 0.5f * kMaxMiter;
  if (kind == Command::Kind::Stroke) reach += (halfWidth + 0.5f) * kMaxMiter;
  if (!finite || !std::isfinite(reach)) {
    cmd.bounds = cmd.clip;  // a broken shape may touch anything in its clip
  } else {
    auto lo = [](float f) { return int(std::floor(std::clamp(f, -1e7f, 1e7f))); };
    auto hi = [](float f) { return int(std::ceil(std::clamp(f, -1e7f, 1e7f))); };
    const int x0 = lo(minX - reach), y0 = lo(minY - reach), x1 = hi(maxX + reach), y1 = hi(maxY + reach);
    cmd.bounds = intersect({x0, y0, x1 - x0, y1 - y0}, cmd.clip);
  }
  Digest d;
  d.add(uint32_t(kind) | uint32_t(edgeCovered) << 8);
  d.add(halfWidth);
  d.add(cmd.clip);
  d.add(textureId(tex));
  d.add(uint32_t(nv));
  d.addBytes(v, sizeof(Vertex) * size_t(nv));
  d.add(uint32_t(ni));
  if (ni > 0) d.addBytes(idx, sizeof(int) * size_t(ni));
  cmd.digest = d.done();
  list_.commands.push_back(cmd);
}

void Renderer::record(Group& stage, const DisplayConfig& cfg) {
  ++frame_;
  if (cfg.scale != scale_) {
    // Text and image variants depend on the scale.
    clearCaches();
    scale_ = cfg.scale;
    suffix_ = cfg.imageSuffix();
  }
  list_.clear();
  PixelRect content{int(std::lround(cfg.offsetX)), int(std::lround(cfg.offsetY)),
                   int(std::lround(DisplayConfig::kContentWidth * cfg.scale)),
                   int(std::lround(cfg.contentHeight * cfg.scale))};
  clipStack_ = {content};
  Transform base{cfg.scale, 0, 0, cfg.scale, cfg.offsetX, cfg.offsetY};
  drawObject(stage, base, 1.f);
  submit();
}

void Renderer::replay(const DisplayList& list, const PixelRect* area) {
  bool haveClip = false;
  PixelRect current;
  for (const Command& cmd : list.commands) {
    PixelRect clip = cmd.clip;
    if (area) {
      if (intersect(cmd.bounds, *area).empty()) continue;
      clip = intersect(clip, *area);
    }
    if (!haveClip || clip != current) {
      canvas_.setClip(&clip);
      current = clip;
      haveClip = true;
    }
    const Vertex* v = &list.verts[cmd.firstVertex];
    const int nv = int(cmd.vertexCount);
    switch (cmd.kind) {
      case Command::Kind::Triangles:
        canvas_.geometry(cmd.tex, v, nv, &list.indices[cmd.firstIndex], int(cmd.indexCount));
        break;
      case Command::Kind::Fill: canvas_.fillConvex(v, nv, cmd.edgeCovered); break;
      case Command::Kind::Stroke: canvas_.strokeConvex(v, nv, cmd.halfWidth); break;
      case Command::Kind::Quad: canvas_.texturedQuad(cmd.tex, v); break;
    }
  }
}

void Renderer::keepFrame(const DisplayConfig& cfg) {
  std::swap(list_, last_);
  lastValid_ = true;
  lastConfig_ = cfg;
  forgetUnusedTexts();
}

// Text textures that have not been drawn for a while go.
void Renderer::forgetUnusedTexts() {
  for (auto it = texts_.begin(); it != texts_.end();) {
    if (frame_ - it->second.lastUsed > 120) {
      textureIds_.erase(it->second.tex);
      canvas_.destroyTexture(it->second.tex);
      it = texts_.erase(it);
    } else {
      ++it;
    }
  }
}

void Renderer::draw(Group& stage, const DisplayConfig& cfg) {
  record(stage, cfg);
  canvas_.clear();
  replay(list_, nullptr);
  canvas_.setClip(nullptr);
  canvas_.flush();
  keepFrame(cfg);
}

namespace {
bool sameDisplay(const DisplayConfig& a, const DisplayConfig& b) {
  return a.pixelWidth == b.pixelWidth && a.pixelHeight == b.pixelHeight && a.contentHeight == b.contentHeight &&
         a.scale == b.scale && a.offsetX == b.offsetX && a.offsetY == b.offsetY;
}
long long area(const PixelRect& r) { return r.empty() ? 0 : (long long)(r.w) * r.h; }
}  // namespace

const std::vector<PixelRect>& Renderer::drawChanges(Group& stage, const DisplayConfig& cfg) {
  const bool lost = canvas_.frameLost();  // asked every frame: a canvas may take up a new target there
  if (writeDownChanges(stage, cfg, lost)) {
    canvas_.clear();
    replay(list_, nullptr);
  } else {
    for (const PixelRect& r : regions_) {
      canvas_.clearRect(r);
      replay(list_, &r);
    }
  }
  if (!regions_.empty()) {
    canvas_.setClip(nullptr);
    canvas_.flush();
  }
  keepFrame(cfg);
  return regions_;
}

const std::vector<PixelRect>& Renderer::noteChanges(Group& stage, const DisplayConfig& cfg) {
  writeDownChanges(stage, cfg, false);
  keepFrame(cfg);
  return regions_;
}

// Writes the frame down and finds the regions that changed since the last
// one; true when the whole output is one (a lost frame, a new display).
bool Renderer::writeDownChanges(Group& stage, const DisplayConfig& cfg, bool lost) {
  regions_.clear();
  const bool whole = lost || !lastValid_ || !sameDisplay(cfg, lastConfig_);
  record(stage, cfg);  // (may drop the last frame: a new scale has new textures)
  if (whole || !lastValid_) {
    regions_.push_back({0, 0, canvas_.width(), canvas_.height()});
    return true;
  }
  findChanges();
  settleRegions();
  return false;
}

// A shape whose digest is found in the last frame, unused, is the same shape
// drawn the same way; the rest changed. Shapes kept but painted in another
// order change where they overlap: of each such pair, the one now painted
// later comes out of order against the last frame's order, and its pixels
// cover the overlap.
void Renderer::findChanges() {
  const auto& was = last_.commands;
  const auto& now = list_.commands;
  lastByDigest_.clear();
  for (uint32_t i = 0; i < was.size(); ++i) lastByDigest_.push_back({was[i].digest, i});
  std::sort(lastByDigest_.begin(), lastByDigest_.end());
  matched_.assign(was.size(), 0);
  long long latest = -1;  // the last frame's index of the latest kept shape so far
  for (const Command& cmd : now) {
    auto it = std::lower_bound(lastByDigest_.begin(), lastByDigest_.end(), std::make_pair(cmd.digest, 0u));
    while (it != lastByDigest_.end() && it->first == cmd.digest && matched_[it->second]) ++it;
    if (it == lastByDigest_.end() || it->first != cmd.digest) {
      regions_.push_back(cmd.bounds);
      continue;
    }
    matched_[it->second] = 1;
    if ((long long)(it->second) < latest) regions_.push_back(cmd.bounds);
    latest = std::max(latest, (long long)(it->second));
  }
  for (uint32_t i = 0; i < was.size(); ++i)
    if (!matched_[i]) regions_.push_back(was[i].bounds);
}

// Changed regions are merged where they meet or lie close, so that a frame
// has a few regions to paint (each one costs a pass over the list): at most
// kMaxRegions, and one when they would cover most of the output. A canvas
// whose clipped columns may differ gets whole rows.
void Renderer::settleRegions() {
  const PixelRect all{0, 0, canvas_.width(), canvas_.height()};
  std::vector<PixelRect>& r = regions_;
  for (PixelRect& x : r) {
    x = intersect(x, all);
    if (!canvas_.clipsColumnsExactly() && !x.empty()) x = {0, x.y, all.w, x.h};
  }
  std::erase_if(r, [](const PixelRect& x) { return x.empty(); });
  if (r.size() > 64) {
    PixelRect box;
    for (const PixelRect& x : r) box = unite(box, x);
    r = {box};
  }
  // Merging costs at most the area of a small square.
  constexpr long long kSlack = 32 * 32;
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t i = 0; i < r.size() && !merged; ++i)
      for (size_t j = i + 1; j < r.size() && !merged; ++j) {
        const PixelRect u = unite(r[i], r[j]);
        const bool touch = !intersect({r[i].x - 1, r[i].y - 1, r[i].w + 2, r[i].h + 2}, r[j]).empty();
        if (touch || area(u) <= area(r[i]) + area(r[j]) + kSlack) {
          r[i] = u;
          r.erase(r.begin() + long(j));
          merged = true;
        }
      }
  }
  while (r.size() > kMaxRegions) {
    size_t bi = 0, bj = 1;
    long long best = -1;
    for (size_t i = 0; i < r.size(); ++i)
      for (size_t j = i + 1; j < r.size(); ++j) {
        const long long growth = area(unite(r[i], r[j])) - area(r[i]) - area(r[j]);
        if (best < 0 || growth < best) { best = growth; bi = i; bj = j; }
      }
    r[bi] = unite(r[bi], r[bj]);
    r.erase(r.begin() + long(bj));
  }
  long long total = 0;
  for (const PixelRect& x : r) total += area(x);
  if (r.size() > 1 && total * 2 > area(all)) {
    PixelRect box;
    for (const PixelRect& x : r) box = unite(box, x);
    r = {box};
  }
}

void Renderer::drawObject(DisplayObject& o, const Transform& parentToDevice, float parentAlpha) {
  if (!o.isVisible || o.alpha <= 0 || o.removed()) return;
  Ctx c{parentToDevice.then(o.localTransform()), parentAlpha * std::min(1.f, o.alpha)};
  if (o.isGroup()) {
    auto& g = static_cast<Group&>(o);
    bool clipped = false;
    if (g.clip) {
      Point a = c.toDevice.apply({g.clip->x, g.clip->y});
      Point b = c.toDevice.apply({g.clip->x + g.clip->w, g.clip->y + g.clip->h});
      PixelRect want{int(std::floor(std::min(a.x, b.x))), int(std::floor(std::min(a.y, b.y))),
                    int(std::ceil(std::fabs(b.x - a.x))), int(std::ceil(std::fabs(b.y - a.y)))};
      const PixelRect inter = intersect(want, clipStack_.back());
      if (inter.empty()) return;
      submit();
      clipStack_.push_back(inter);
      clipped = true;
    }
    // A copy: nothing may change the list while drawing, but be safe.
    for (auto& child : g.children()) drawObject(*child, c.toDevice, c.alpha);
    if (clipped) {
      submit();
      clipStack_.pop_back();
    }
    return;
  }
  float pxPerUnit = scale_ * std::max(std::fabs(o.xScale), std::fabs(o.yScale));
  const char* kind = o.kind();
  if (std::strcmp(kind, "text") == 0) {
    drawText(static_cast<Text&>(o), c);
  } else if (std::strcmp(kind, "image") == 0) {
    drawImage(static_cast<ImageObject&>(o).path, o, c);
  } else if (std::strcmp(kind, "circle") == 0) {
    circleOutline(static_cast<Circle&>(o).radius(), pxPerUnit);
    drawShape(o, shape_, c, true);
  } else if (std::strcmp(kind, "line") == 0) {
    auto& l = static_cast<Line&>(o);
    if (l.points.size() >= 2) strokePolygon(l.points, o, c, false);
  } else {
    auto& r = static_cast<Rect&>(o);
    rectOutline(o.localLeft(), o.localTop(), o.width, o.height, r.cornerRadius, pxPerUnit);
    drawShape(o, shape_, c, true);
  }
}

void Renderer::drawShape(DisplayObject& o, const std::vector<Point>& outline, const Ctx& c, bool closed) {
  if (o.fill.kind == Paint::Kind::Image) {
    drawImage(o.fill.image, o, c);
  } else if (o.fill.kind != Paint::Kind::None) {
    fillPolygon(outline, o, o.fill, c, closed && opaqueStrokePx(o, deviceScale(c.toDevice), c.alpha) >= 2);
  }
  if (o.stroke.kind != Paint::Kind::None && o.strokeWidth > 0) strokePolygon(outline, o, c, closed);
}

void Renderer::fillPolygon(const std::vector<Point>& local, const DisplayObject& o, const Paint& paint, const Ctx& c,
                           bool edgeCovered) {
  size_t n = local.size();
  if (n < 3) return;
  outline_.clear();
  for (size_t i = 0; i < n; ++i) {
    Point d = c.toDevice.apply(local[i]);
    outline_.push_back({{d.x, d.y}, toCanvas(paintAt(paint, o, local[i]), c.alpha), {0, 0}});
  }
  submit();  // keep the painting order of batched lines
  emit(Command::Kind::Fill, nullptr, outline_.data(), int(n), nullptr, 0, 0, edgeCovered);
}

void Renderer::strokePolygon(const std::vector<Point>& local, const DisplayObject& o, const Ctx& c, bool closed) {
  size_t n = local.size();
  if (n < 2) return;
  float unitsToPx = deviceScale(c.toDevice);
  float half = o.strokeWidth * unitsToPx / 2;
  float alpha = c.alpha;
  // A hairline thinner than a pixel keeps its weight through transparency.
  if (half < 0.5f) { alpha *= half * 2; half = 0.5f; }
  // A picture outline is drawn in the picture's own mean colour (outline
  // pictures are plain rings of colour: blue-white, gold).
  Paint paint = o.stroke.kind == Paint::Kind::Image ? Paint::solid(pictureColour(o.stroke.image)) : o.stroke;
  // The stroke is centred on the outline.
  outline_.clear();
  for (size_t i = 0; i < n; ++i) {
    Point d = c.toDevice.apply(local[i]);
    outline_.push_back({{d.x, d.y}, toCanvas(paintAt(paint, o, local[i]), alpha), {0, 0}});
  }
  if (closed) {
    // Closed outlines (rectangles, rounded rectangles, circles) are convex.
    submit();
    emit(Command::Kind::Stroke, nullptr, outline_.data(), int(n), nullptr, 0, half);
  } else {
    appendFeatheredStroke(outline_.data(), int(n), half, false, verts_, indices_);
  }
}

// The picture's file for this display scale (its @2x or @4x variant first).
SDL_Surface* Renderer::loadPicture(const std::string& path) const {
  std::filesystem::path p = path;
  std::filesystem::path variant = assets_ / p.parent_path() / (p.stem().string() + suffix_ + p.extension().string());
  SDL_Surface* s = nullptr;
  if (!suffix_.empty()) s = IMG_Load(variant.string().c_str());
  if (!s) s = IMG_Load((assets_ / p).string().c_str());
  if (!s && p.is_absolute()) s = IMG_Load(p.string().c_str());
  return s;
}

CanvasTexture* Renderer::image(const std::string& path) {
  auto it = images_.find(path);
  if (it != images_.end()) return it->second;
  CanvasTexture* tex = nullptr;
  if (SDL_Surface* s = loadPicture(path)) {
    tex = textureOf(s);
    SDL_FreeSurface(s);
  }
  images_[path] = tex;  // a missing picture is remembered as missing
  return tex;
}

// The surface's pixels as the canvas takes them (straight ARGB words).
CanvasTexture* Renderer::textureOf(SDL_Surface* s) {
  SDL_Surface* argb = s->format->format == SDL_PIXELFORMAT_ARGB8888 ? s : SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  if (!argb) return nullptr;
  SDL_LockSurface(argb);
  CanvasTexture* tex = canvas_.makeTexture({argb->pixels, argb->w, argb->h, argb->pitch});
  SDL_UnlockSurface(argb);
  if (argb != s) SDL_FreeSurface(argb);
  if (tex) textureIds_[tex] = nextTextureId_++;
  return tex;
}

// Only pictures used as outlines are averaged, once each.
Color Renderer::pictureColour(const std::string& path) {
  auto it = pictureColours_.find(path);
  if (it != pictureColours_.end()) return it->second;
  Color c{1, 1, 1, 1};
  if (SDL_Surface* s = loadPicture(path)) {
    c = meanColour(s);
    SDL_FreeSurface(s);
  }
  pictureColours_[path] = c;
  return c;
}

// The alpha-weighted mean colour of a picture's pixels, fully opaque; white
// for a picture with no visible pixel.
Color Renderer::meanColour(SDL_Surface* s) {
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ABGR8888, 0);  // bytes R, G, B, A
  if (!rgba) return {1, 1, 1, 1};
  double r = 0, g = 0, b = 0, weight = 0;
  SDL_LockSurface(rgba);
  for (int y = 0; y < rgba->h; ++y) {
    const auto* row = static_cast<const uint8_t*>(rgba->pixels) + size_t(y) * size_t(rgba->pitch);
    for (int x = 0; x < rgba->w; ++x) {
      const uint8_t* px = row + 4 * x;
      const double a = px[3];
      r += px[0] * a;
      g += px[1] * a;
      b += px[2] * a;
      weight += a;
    }
  }
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  if (weight <= 0) return {1, 1, 1, 1};
  return {float(r / weight / 255), float(g / weight / 255), float(b / weight / 255), 1};
}

void Renderer::drawImage(const std::string& path, const DisplayObject& o, const Ctx& c) {
  CanvasTexture* tex = image(path);
  if (!tex) return;
  submit();
  float l = o.localLeft(), t = o.localTop();
  Point p[4] = {c.toDevice.apply({l, t}), c.toDevice.apply({l + o.width, t}),
                c.toDevice.apply({l + o.width, t + o.height}), c.toDevice.apply({l, t + o.height})};
  Rgba8 col = toCanvas({1, 1, 1, 1}, c.alpha);
  Vertex v[4] = {{{p[0].x, p[0].y}, col, {0, 0}}, {{p[1].x, p[1].y}, col, {1, 0}},
                     {{p[2].x, p[2].y}, col, {1, 1}}, {{p[3].x, p[3].y}, col, {0, 1}}};
  emit(Command::Kind::Quad, tex, v, 4);
}

void Renderer::drawText(Text& t, const Ctx& c) {
  if (t.fill.kind == Paint::Kind::None || t.text().empty()) return;
  float unitsToPx = deviceScale(c.toDevice);
  // The font is opened at the size the library quantises the exact pixel
  // size to; each line is then drawn at the exact size, so it comes out as
  // wide as the layout measured it.
  const float exactPx = t.size() * unitsToPx;
  const int px = FontLibrary::drawEighths(exactPx);
  const float toExact = exactPx * 8 / float(px);
  TTF_Font* font = nullptr;  // opened when a line is not cached yet
  Color colour = t.fill.kind == Paint::Kind::Gradient ? t.fill.color : t.fill.color;
  if (t.fill.kind == Paint::Kind::Image) colour = {1, 1, 1, 1};
  Rgba8 col = toCanvas(colour, c.alpha);
  float top = t.localTop(), left = t.localLeft();
  float lh = t.lineHeight();
  const auto& lines = t.lines();
  bool submitted = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    if (!submitted) {
      submit();
      submitted = true;
    }
    auto key = std::make_tuple(t.font(), px, lines[i]);
    auto it = texts_.find(key);
    if (it == texts_.end()) {
      if (!font && !(font = fonts_.openEighths(t.font(), px))) return;
      SDL_Surface* s = TTF_RenderUTF8_Blended(font, lines[i].c_str(), {255, 255, 255, 255});
      if (!s) continue;
      CanvasTexture* tex = textureOf(s);
      TextTex tt{tex, float(s->w), float(s->h), frame_};
      SDL_FreeSurface(s);
      if (!tex) continue;
      it = texts_.emplace(key, tt).first;
    }
    TextTex& tt = it->second;
    if (tt.measuredSize != t.size()) {
      tt.measuredSize = t.size();
      tt.measuredUnits = fonts_.width(t.font(), t.size(), lines[i]);
    }
    float wPx = tt.w * toExact, hPx = tt.h * toExact;
    // Hinting may still leave a line a pixel or two wider than measured:
    // then it is drawn scaled to the measured width, never past its box.
    const float measuredPx = tt.measuredUnits * unitsToPx;
    if (measuredPx > 0 && wPx - measuredPx > 1) {
      hPx *= measuredPx / wPx;
      wPx = measuredPx;
    }
    tt.lastUsed = frame_;
    const float wUnits = wPx / unitsToPx, hUnits = hPx / unitsToPx;
    float x0 = left;
    if (t.align() == TextAlign::Center) x0 = left + (t.width - wUnits) / 2;
    if (t.align() == TextAlign::Right) x0 = left + t.width - wUnits;
    float y0 = top + lh * float(i) + (lh - hUnits) / 2;
    Point p[4] = {c.toDevice.apply({x0, y0}), c.toDevice.apply({x0 + wUnits, y0}),
                  c.toDevice.apply({x0 + wUnits, y0 + hUnits}), c.toDevice.apply({x0, y0 + hUnits})};
    Vertex v[4] = {{{p[0].x, p[0].y}, col, {0, 0}}, {{p[1].x, p[1].y}, col, {1, 0}},
                       {{p[2].x, p[2].y}, col, {1, 1}}, {{p[3].x, p[3].y}, col, {0, 1}}};
    emit(Command::Kind::Quad, tt.tex, v, 4);
  }
}

}  // namespace trillora
