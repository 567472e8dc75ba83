// The headless host's canvas: our own scanline rasteriser.
//
// [SECTION] Pixel arithmetic: source-over blending, spans, texel fetch
// [SECTION] Held-back shapes
// [SECTION] Set-up, textures, drawing a frame
// [SECTION] Convex bands (fills and strokes)
// [SECTION] Textured quads
// [SECTION] Plain triangles
//
// The software canvas draws convex fills and strokes row by row. A feathered
// rim gives a pixel the coverage clamp(0.5 − d) where d is its signed distance
// (pixels, outward) to the outline's nearest edge: inside a convex outline the
// rim quads meet on the corners' bisectors, so "nearest" is the edge whose
// line is farthest out, max over edges of d_i. A stroke between offsets lo and
// hi covers clamp(hi + 0.5 − d) − clamp(lo + 0.5 − d). Each row is cut into runs
// that are fully covered (filled as spans), not covered (skipped) and the
// one-pixel fringes between, where d is evaluated per pixel over the few edges
// whose rim reaches that row; upright rectangles need no edge lists at all.
//
// Shapes are held back until flush, then drawn a band of rows at a time (every
// shape that reaches the band, clipped to it) so the band stays in the cache;
// on big frames a few threads (kept for the canvas's life) make shapes ready
// and take bands in parallel. A band wholly under an opaque backdrop starts at
// the backdrop: nothing before it would show. Runs of edge pixels, and text,
// are blended four pixels at a time with the same arithmetic as one by one.
#include "platform/software_canvas.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace trillora {

namespace {

// Straight (not premultiplied) ARGB; or, for a texture that is white
// throughout (text), only its alpha: a quarter of the memory to read per frame.
// A picture drawn upright at another size than its own, as each pixel shows
// it: the bilinear sample at the pixel's centre, to the byte. Kept once the
// picture stands in the same place two frames running, so that a still
// backdrop costs a copy rather than a resampling wherever it is repainted.
// Rows are filled as they are first drawn, each by the one thread drawing it.
struct Resampled {
  float place[4];            // left, top, right, bottom in pixels
  int x0 = 0, y0 = 0, w = 0;  // the first pixel column and row, the columns
  std::vector<uint32_t> texels;
  std::vector<uint8_t> rowReady;
};

struct SoftTexture : CanvasTexture {
  std::vector<uint32_t> argb;
  std::vector<uint8_t> alpha;
  uint32_t texel(size_t i) const { return alpha.empty() ? argb[i] : (uint32_t(alpha[i]) << 24) | 0xffffffu; }
  // Upright scaled draws: the place seen last, and the pixels kept for it.
  float seen[4] = {-1, -1, -1, -1};
  std::shared_ptr<Resampled> resampled;
};

}  // namespace

// ---------------------------------------- [SECTION] Pixel arithmetic

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
// Frames this big or bigger are drawn by more than one thread.
constexpr long kPixelsPerThread = 512 * 1024;
constexpr int kMaxThreads = 4;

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

// floor and ceil for values well inside int's range (without SSE4.1 the
// library's are far slower).
inline int floorInt(float v) {
  int i = int(v);
  return i - (float(i) > v);
}
inline int ceilInt(float v) {
  int i = int(v);
  return i + (float(i) < v);
}

#if defined(__x86_64__)
// Eight pixels at a time where the processor has AVX2 (asked once, at run
// time; the build itself assumes SSE2 only). Same arithmetic as below.
#define TRILLORA_AVX2 __attribute__((target("avx2")))
bool hasAvx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

TRILLORA_AVX2 int fillPixelsAvx2(uint32_t* p, int n, uint32_t value) {
  const __m256i v = _mm256_set1_epi32(static_cast<int>(value));
  int i = 0;
  for (; i + 8 <= n; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), v);
  return i;
}

// src: the source's channels times its alpha plus 128, 16-bit lanes as
// blendSpan makes them; ia: 255 − alpha. Returns the pixels done.
TRILLORA_AVX2 int blendSpanAvx2(uint32_t* p, int n, __m128i src128, __m128i ia128) {
  const __m256i src = _mm256_broadcastsi128_si256(src128), ia = _mm256_broadcastsi128_si256(ia128);
  const __m256i zero = _mm256_setzero_si256();
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), ia), src);
    __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), ia), src);
    lo = _mm256_srli_epi16(_mm256_add_epi16(lo, _mm256_srli_epi16(lo, 8)), 8);
    hi = _mm256_srli_epi16(_mm256_add_epi16(hi, _mm256_srli_epi16(hi, 8)), 8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), _mm256_packus_epi16(lo, hi));
  }
  return i;
}
#endif

// n pixels set to one value.
inline void fillPixels(uint32_t* p, int n, uint32_t value) {
  int i = 0;
#if defined(__x86_64__)
  if (n >= 32 && hasAvx2()) i = fillPixelsAvx2(p, n, value);
#endif
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi32(static_cast<int>(value));
  for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), v);
#endif
  for (; i < n; ++i) p[i] = value;
}

// One colour over n pixels.
void blendSpan(uint32_t* p, int n, uint32_t rgb, uint32_t a) {
  if (n <= 0 || a == 0) return;
  if (a >= 255) {
    fillPixels(p, n, 0xff000000u | rgb);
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
#if defined(__x86_64__)
  if (n >= 16 && hasAvx2()) i = blendSpanAvx2(p, n, src, ia);
#endif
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

#if defined(__SSE2__)
// One colour over four pixels at four alphas of their own (text's mask),
// faded by a common alpha: SourceOver's arithmetic in 16-bit lanes, so the
// pixels come out exactly as overPixel makes them.
struct AlphaBlender4 {
  __m128i src, fade;
  bool faded;
  AlphaBlender4(uint32_t rgb, uint32_t fadeAlpha) : faded(fadeAlpha != 255) {
    auto lane = [](uint32_t v) { return static_cast<short>(v); };
    src = _mm_setr_epi16(lane(rgb & 255), lane((rgb >> 8) & 255), lane((rgb >> 16) & 255), 255, lane(rgb & 255),
                         lane((rgb >> 8) & 255), lane((rgb >> 16) & 255), 255);
    fade = _mm_set1_epi16(lane(fadeAlpha));
  }
  static __m128i div255(__m128i v) {  // round(v / 255) for v in 0..65025
    v = _mm_add_epi16(v, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
  }
  // alphas: the four pixels' alpha bytes, the first pixel's lowest.
  void over(uint32_t* p, uint32_t alphas) const {
    const __m128i zero = _mm_setzero_si128();
    __m128i a = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(alphas)), zero);
    if (faded) a = div255(_mm_mullo_epi16(a, fade));
    a = _mm_unpacklo_epi16(a, a);  // a0 a0 a1 a1 a2 a2 a3 a3
    const __m128i alo = _mm_unpacklo_epi32(a, a), ahi = _mm_unpackhi_epi32(a, a);
    const __m128i full = _mm_set1_epi16(255), half = _mm_set1_epi16(128);
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(full, alo)),
                               _mm_add_epi16(_mm_mullo_epi16(src, alo), half));
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(full, ahi)),
                               _mm_add_epi16(_mm_mullo_epi16(src, ahi), half));
    lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), 8);
    hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(lo, hi));
  }
};
#endif

// Bilinear texel fetch, clamped at the edges; channels 0..255.
inline void sample(const SoftTexture& t, float u, float v, float out[4]) {
  float x = u * float(t.width) - 0.5f, y = v * float(t.height) - 0.5f;
  int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  float fx = x - float(x0), fy = y - float(y0);
  auto at = [&](int xi, int yi) {
    xi = std::clamp(xi, 0, t.width - 1);
    yi = std::clamp(yi, 0, t.height - 1);
    return t.texel(size_t(yi) * size_t(t.width) + size_t(xi));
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

inline void channels(const Rgba8& c, float out[4]) {
  out[0] = c.r; out[1] = c.g; out[2] = c.b; out[3] = c.a;
}

// The plane through the vertex colours, fitted on the widest triangle of
// outline vertices so that rounding in the vertex colours is not magnified.
ColourPlane fitColourPlane(const Vertex* v, int n, float spanWidth) {
  ColourPlane cp;
  cp.x0 = v[0].position.x;
  cp.y0 = v[0].position.y;
  channels(v[0].color, cp.at0);
  bool uniform = true;
  for (int i = 1; i < n && uniform; ++i) uniform = std::memcmp(&v[i].color, &v[0].color, sizeof(Rgba8)) == 0;
  if (uniform) return cp;
  int i1 = 0;
  float best = -1;
  for (int i = 1; i < n; ++i) {
    float dx = v[i].position.x - v[0].position.x, dy = v[i].position.y - v[0].position.y;
    if (dx * dx + dy * dy > best) { best = dx * dx + dy * dy; i1 = i; }
  }
  int i2 = 0;
  float ex = v[i1].position.x - v[0].position.x, ey = v[i1].position.y - v[0].position.y;
  float det = 0;
  for (int i = 1; i < n; ++i) {
    float cr = ex * (v[i].position.y - v[0].position.y) - ey * (v[i].position.x - v[0].position.x);
    if (std::fabs(cr) > std::fabs(det)) { det = cr; i2 = i; }
  }
  if (std::fabs(det) < 1e-6f) return cp;
  float fx = v[i2].position.x - v[0].position.x, fy = v[i2].position.y - v[0].position.y;
  float c1[4], c2[4];
  channels(v[i1].color, c1);
  channels(v[i2].color, c2);
  for (int c = 0; c < 4; ++c) {
    float d1 = c1[c] - cp.at0[c], d2 = c2[c] - cp.at0[c];
    cp.dx[c] = (d1 * fy - d2 * ey) / det;
    cp.dy[c] = (ex * d2 - fx * d1) / det;
    if (std::fabs(cp.dx[c]) * spanWidth >= 0.5f) cp.flatRows = false;
  }
  return cp;
}

}  // namespace

// --------------------------------------- [SECTION] Held-back shapes

namespace {

// Where a rasteriser draws: the pixels and a clip inside them.
struct Target {
  const PixelTarget* pixels;
  PixelRect clip;
  uint32_t* row(int y) const { return pixels->row(y); }
  int right() const { return clip.x + clip.w - 1; }
  int bottom() const { return clip.y + clip.h - 1; }
};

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

// A convex fill or stroke made ready to draw.
struct Band {
  uint32_t firstEdge = 0, edgeCount = 0;  // in Frame::edges; Frame::order lists them by yMin
  float lo = 0, hi = 0;                   // offsets of the band's two edges; lo = −∞ for a fill
  bool stroke = false;
  bool hard = false;       // no fringe: the edge is hidden under a stroke
  bool allEdges = false;  // every edge counts on every row (see prepareBand)
  bool rect = false;      // upright rectangle: distances from its sides, no edge lists
  bool opaque = false;    // an opaque fill: hides what lies under its fully covered pixels
  float left = 0, top = 0, right = 0, bottom = 0;
  float minX = 0, maxX = 0, minY = 0, maxY = 0;
  ColourPlane colour;
};

// A band the scanline path does not take, as feathered triangles.
struct Rim {
  std::vector<Vertex> verts;
  std::vector<int> indices;
};

struct Command {
  enum class Kind : uint8_t { Band, Quad, Triangles, Rim, Clear };
  Kind kind = Kind::Band;
  PixelRect clip{0, 0, 0, 0};
  int top = 0, bottom = -1;  // rows it may touch
  const SoftTexture* tex = nullptr;
  std::shared_ptr<Resampled> resampled;     // Quad: a scaled picture's pixels, when kept
  uint32_t first = 0, count = 0;            // Band, Quad, Triangles: vertices in Frame::verts
  uint32_t firstIndex = 0, indexCount = 0;  // Triangles: indices in Frame::indices
  Band band;
  std::unique_ptr<Rim> rim;
};

// Rows [top, bottom] of the vertices, inside the clip; false when none.
bool rowsOf(const Vertex* v, int n, const PixelRect& clip, int& top, int& bottom) {
  float lo = kInf, hi = -kInf;
  for (int i = 0; i < n; ++i) {
    float y = v[i].position.y;
    if (!std::isfinite(y) || !std::isfinite(v[i].position.x)) return false;
    lo = std::min(lo, y);
    hi = std::max(hi, y);
  }
  if (!(lo <= hi)) return false;
  top = std::max(clip.y, int(std::floor(std::max(lo, float(clip.y) - 1))));
  bottom = std::min(clip.y + clip.h - 1, int(std::floor(std::min(hi, float(clip.y + clip.h) + 1))));
  return top <= bottom;
}

void drawBand(const Target& out, const Band& band, const BandEdge* edges, const int* order,
              std::vector<int>& active, std::vector<RowEdge>& rowEdges);
void drawQuad(const Target& out, const SoftTexture* tex, const Vertex* q, Resampled* resampled);
bool uprightQuad(const Vertex* q);
void drawTriangle(const Target& out, const SoftTexture* tex, const Vertex& a, const Vertex& b,
                  const Vertex& c);

// What one drawing thread needs for itself.
struct ThreadScratch {
  std::vector<Vertex> outline;
  std::vector<Point> miters;
  std::vector<int> active;
  std::vector<RowEdge> rowEdges;
};

void prepareBand(Command& cmd, const Vertex* input, BandEdge* edges, int* order, ThreadScratch& s);
bool hidesRows(const Command& cmd, int width, int top, int bottom);

// Helper threads kept for the canvas's life: starting threads for every frame
// costs a good part of a busy frame's drawing.
class DrawingCrew {
 public:
  DrawingCrew() = default;
  DrawingCrew(const DrawingCrew&) = delete;
  DrawingCrew& operator=(const DrawingCrew&) = delete;
  ~DrawingCrew() {
    {
      std::lock_guard<std::mutex> lock(m_);
      quit_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
  }
  // Runs job(1) … job(helpers) on helper threads and job(0) on this one;
  // returns when all of them have.
  void run(int helpers, const std::function<void(int)>& job) {
    while (int(threads_.size()) < helpers) {
      const int index = int(threads_.size()) + 1;
      threads_.emplace_back([this, index] { serve(index); });
    }
    {
      std::lock_guard<std::mutex> lock(m_);
      job_ = &job;
      helpers_ = helpers;
      pending_ = helpers;
      ++round_;
    }
    wake_.notify_all();
    job(0);
    std::unique_lock<std::mutex> lock(m_);
    done_.wait(lock, [&] { return pending_ == 0; });
    job_ = nullptr;
  }

 private:
  void serve(int index) {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(m_);
    while (true) {
      wake_.wait(lock, [&] { return quit_ || round_ != seen; });
      if (quit_) return;
      seen = round_;
      if (index > helpers_) continue;
      const std::function<void(int)>* job = job_;
      lock.unlock();
      (*job)(index);
      lock.lock();
      if (--pending_ == 0) done_.notify_one();
    }
  }
  std::mutex m_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> threads_;
  const std::function<void(int)>* job_ = nullptr;
  int helpers_ = 0, pending_ = 0;
  uint64_t round_ = 0;
  bool quit_ = false;
};

}  // namespace

struct SoftwareCanvas::Frame {
  bool cleared = false;  // the frame starts black
  std::vector<Command> commands;
  std::vector<Vertex> verts;
  std::vector<int> indices;
  std::vector<BandEdge> edges;
  std::vector<int> order;
  std::vector<ThreadScratch> scratch;  // one per drawing thread, kept to avoid allocating per shape
  DrawingCrew crew;                    // last: its threads stop before the rest goes
};

// ------------------------- [SECTION] Set-up, textures, drawing a frame

SoftwareCanvas::SoftwareCanvas(PixelTarget target, int maxThreads)
    : target_(target), clip_{0, 0, target.width, target.height}, maxThreads_(maxThreads),
      frame_(std::make_unique<Frame>()) {}

SoftwareCanvas::~SoftwareCanvas() = default;

void SoftwareCanvas::retarget(PixelTarget target) {
  flush();
  target_ = target;
  clip_ = {0, 0, target.width, target.height};
}

void SoftwareCanvas::clear() {
  // Whatever was held back would be painted over.
  frame_->commands.clear();
  frame_->verts.clear();
  frame_->indices.clear();
  frame_->edges.clear();
  frame_->order.clear();
  frame_->cleared = true;
  clip_ = {0, 0, target_.width, target_.height};
}

void SoftwareCanvas::setClip(const PixelRect* r) {
  PixelRect all{0, 0, target_.width, target_.height};
  clip_ = r ? intersect(*r, all) : all;
}

void SoftwareCanvas::clearRect(const PixelRect& r) {
  Command cmd;
  cmd.kind = Command::Kind::Clear;
  cmd.clip = intersect(r, {0, 0, target_.width, target_.height});
  if (cmd.clip.empty()) return;
  cmd.top = cmd.clip.y;
  cmd.bottom = cmd.clip.bottom() - 1;
  frame_->commands.push_back(std::move(cmd));
}

CanvasTexture* SoftwareCanvas::makeTexture(const PixelImage& image) {
  if (!image.pixels || image.width <= 0 || image.height <= 0) return nullptr;
  auto* t = new SoftTexture;
  t->width = image.width;
  t->height = image.height;
  t->argb.resize(size_t(t->width) * size_t(t->height));
  for (int y = 0; y < t->height; ++y)
    std::memcpy(&t->argb[size_t(y) * size_t(t->width)],
                static_cast<const uint8_t*>(image.pixels) + size_t(y) * size_t(image.pitch), size_t(t->width) * 4);
  // (The colour of a clear texel never shows.)
  bool white = std::all_of(t->argb.begin(), t->argb.end(),
                           [](uint32_t p) { return (p & 0xffffffu) == 0xffffffu || p >> 24 == 0; });
  if (white && !t->argb.empty()) {
    t->alpha.resize(t->argb.size());
    for (size_t i = 0; i < t->argb.size(); ++i) t->alpha[i] = uint8_t(t->argb[i] >> 24);
    t->argb = {};
  }
  return t;
}

void SoftwareCanvas::destroyTexture(CanvasTexture* t) {
  if (!t) return;
  if (!frame_->commands.empty()) flush();  // a held-back quad may still use it
  delete t;
}

void SoftwareCanvas::geometry(CanvasTexture* t, const Vertex* v, int nv, const int* idx, int ni) {
  if (clip_.w <= 0 || clip_.h <= 0 || nv <= 0 || ni < 3) return;
  Command cmd;
  cmd.kind = Command::Kind::Triangles;
  cmd.clip = clip_;
  if (!rowsOf(v, nv, clip_, cmd.top, cmd.bottom)) return;
  Frame& f = *frame_;
  cmd.tex = static_cast<const SoftTexture*>(t);
  cmd.first = uint32_t(f.verts.size());
  cmd.count = uint32_t(nv);
  cmd.firstIndex = uint32_t(f.indices.size());
  f.verts.insert(f.verts.end(), v, v + nv);
  for (int i = 0; i + 2 < ni; i += 3) {
    int a = idx[i], b = idx[i + 1], c = idx[i + 2];
    if (a < 0 || b < 0 || c < 0 || a >= nv || b >= nv || c >= nv) continue;
    f.indices.insert(f.indices.end(), {a, b, c});
  }
  cmd.indexCount = uint32_t(f.indices.size()) - cmd.firstIndex;
  if (cmd.indexCount) f.commands.push_back(std::move(cmd));
}

void SoftwareCanvas::texturedQuad(CanvasTexture* t, const Vertex q[4]) {
  if (!t || t->width <= 0 || t->height <= 0 || q[0].color.a == 0 || clip_.w <= 0 || clip_.h <= 0) return;
  Command cmd;
  cmd.kind = Command::Kind::Quad;
  cmd.clip = clip_;
  if (!rowsOf(q, 4, clip_, cmd.top, cmd.bottom)) return;
  auto* tex = static_cast<SoftTexture*>(t);
  cmd.tex = tex;
  cmd.first = uint32_t(frame_->verts.size());
  cmd.count = 4;
  frame_->verts.insert(frame_->verts.end(), q, q + 4);
  const float place[4] = {q[0].position.x, q[0].position.y, q[1].position.x, q[3].position.y};
  const bool scaled = std::fabs(place[2] - place[0] - float(t->width)) >= 1e-3f ||
                      std::fabs(place[3] - place[1] - float(t->height)) >= 1e-3f;
  if (uprightQuad(q) && scaled) {
    auto samePlace = [&](const float* a) { return std::memcmp(a, place, sizeof place) == 0; };
    if (tex->resampled && samePlace(tex->resampled->place)) {
      cmd.resampled = tex->resampled;
    } else if (samePlace(tex->seen)) {
      auto r = std::make_shared<Resampled>();
      std::memcpy(r->place, place, sizeof place);
      r->x0 = int(std::ceil(place[0] - 0.5f));
      r->y0 = int(std::ceil(place[1] - 0.5f));
      r->w = std::max(0, int(std::ceil(place[2] - 0.5f)) - r->x0);
      const int h = std::max(0, int(std::ceil(place[3] - 0.5f)) - r->y0);
      r->texels.resize(size_t(r->w) * size_t(h));
      r->rowReady.assign(size_t(h), 0);
      tex->resampled = r;
      cmd.resampled = std::move(r);
    } else {
      std::memcpy(tex->seen, place, sizeof place);
      tex->resampled.reset();  // it moves: resampled as drawn
    }
  }
  frame_->commands.push_back(std::move(cmd));
}

// The frame is drawn a band of rows at a time, every shape that reaches the
// band clipped to it, so the band stays in the cache while all of its layers
// are painted instead of each shape fetching its pixels from memory.
void SoftwareCanvas::flush() {
  Frame& f = *frame_;
  if (f.commands.empty() && !f.cleared) return;
  const int bandRows = std::clamp(int((256 * 1024) / std::max(1, target_.pitch)), 16, 256);
  const int bands = (target_.height + bandRows - 1) / bandRows;
  // Shapes are made ready independently and bands share nothing, so a big
  // frame is split among a few threads.
  const long pixels = long(target_.width) * long(target_.height);
  const int threads = pixels < kPixelsPerThread ? 1
                      : std::clamp(std::min(int(std::thread::hardware_concurrency()), int(pixels / kPixelsPerThread)),
                                   1, std::min(maxThreads_ > 0 ? maxThreads_ : kMaxThreads, bands));
  if (int(f.scratch.size()) < threads) f.scratch.resize(size_t(threads));
  const int nCommands = int(f.commands.size());
  constexpr int kCommandsPerTake = 16;
  std::atomic<int> nextCommand{0}, nextBand{0};
  std::barrier prepared(threads);
  auto work = [&](ThreadScratch& s) {
    for (int k; (k = nextCommand.fetch_add(kCommandsPerTake)) < nCommands;) {
      for (int i = k; i < std::min(nCommands, k + kCommandsPerTake); ++i) {
        Command& cmd = f.commands[size_t(i)];
        if (cmd.kind != Command::Kind::Band) continue;
        prepareBand(cmd, &f.verts[cmd.first], &f.edges[cmd.band.firstEdge], &f.order[cmd.band.firstEdge], s);
      }
    }
    prepared.arrive_and_wait();
    for (int k; (k = nextBand.fetch_add(1)) < bands;) {
      const int b = k * bandRows, e = std::min(target_.height, b + bandRows) - 1;
      Target whole{&target_, {0, b, target_.width, e - b + 1}};
      // A backdrop that hides the whole band: nothing before it shows.
      int first = nCommands - 1;
      while (first >= 0 && !hidesRows(f.commands[size_t(first)], target_.width, b, e)) --first;
      if (first < 0 && f.cleared)
        for (int y = b; y <= e; ++y) fillPixels(whole.row(y), target_.width, 0xff000000u);
      for (int i = std::max(first, 0); i < nCommands; ++i) {
        const Command& cmd = f.commands[size_t(i)];
        if (cmd.bottom < b || cmd.top > e) continue;
        Target out{&target_, intersect(cmd.clip, whole.clip)};
        if (out.clip.empty()) continue;
        switch (cmd.kind) {
          case Command::Kind::Band:
            if (cmd.band.edgeCount)
              drawBand(out, cmd.band, &f.edges[cmd.band.firstEdge], &f.order[cmd.band.firstEdge], s.active,
                       s.rowEdges);
            break;
          case Command::Kind::Clear:
            for (int y = out.clip.y; y < out.clip.bottom(); ++y) fillPixels(out.row(y) + out.clip.x, out.clip.w, 0xff000000u);
            break;
          case Command::Kind::Quad:
            drawQuad(out, cmd.tex, &f.verts[cmd.first], cmd.resampled.get());
            break;
          case Command::Kind::Triangles: {
            const Vertex* v = &f.verts[cmd.first];
            const int* idx = &f.indices[cmd.firstIndex];
            for (uint32_t i = 0; i + 2 < cmd.indexCount; i += 3)
              drawTriangle(out, cmd.tex, v[idx[i]], v[idx[i + 1]], v[idx[i + 2]]);
            break;
          }
          case Command::Kind::Rim: {
            const auto& v = cmd.rim->verts;
            const auto& idx = cmd.rim->indices;
            for (size_t i = 0; i + 2 < idx.size(); i += 3)
              drawTriangle(out, nullptr, v[size_t(idx[i])], v[size_t(idx[i + 1])], v[size_t(idx[i + 2])]);
            break;
          }
        }
      }
    }
  };
  if (threads == 1) work(f.scratch[0]);
  else f.crew.run(threads - 1, [&](int i) { work(f.scratch[size_t(i)]); });
  f.commands.clear();
  f.verts.clear();
  f.indices.clear();
  f.edges.clear();
  f.order.clear();
  f.cleared = false;
}

// ----------------------------- [SECTION] Convex bands (fills and strokes)

void SoftwareCanvas::fillConvex(const Vertex* outline, int n, bool edgeCovered) {
  recordBand(outline, n, -kInf, 0, edgeCovered);
}

void SoftwareCanvas::strokeConvex(const Vertex* outline, int n, float halfWidth) {
  if (!(halfWidth > 0) || !std::isfinite(halfWidth)) return;
  recordBand(outline, n, -halfWidth, halfWidth, false);
}

void SoftwareCanvas::recordBand(const Vertex* input, int n, float lo, float hi, bool hard) {
  if (clip_.w <= 0 || clip_.h <= 0 || n < 3) return;
  bool anyAlpha = false;
  float minY = kInf, maxY = -kInf;
  for (int i = 0; i < n; ++i) {
    const Point& p = input[i].position;
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    anyAlpha = anyAlpha || input[i].color.a > 0;
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  if (!anyAlpha) return;
  Frame& f = *frame_;
  Command cmd;
  cmd.kind = Command::Kind::Band;
  cmd.clip = clip_;
  // The rim reaches at most this far from the outline (limited miters).
  const float reach = (lo > -kInf ? hi + 0.5f : 0.5f) * kMaxMiter + 1;
  cmd.top = std::max(clip_.y, int(std::floor(std::max(minY - reach, float(clip_.y)))));
  cmd.bottom = std::min(clip_.y + clip_.h - 1, int(std::floor(std::min(maxY + reach, float(clip_.y + clip_.h)))));
  if (cmd.top > cmd.bottom) return;
  cmd.first = uint32_t(f.verts.size());
  cmd.count = uint32_t(n);
  f.verts.insert(f.verts.end(), input, input + n);
  cmd.band.lo = lo;
  cmd.band.hi = hi;
  cmd.band.stroke = lo > -kInf;
  cmd.band.hard = hard && !cmd.band.stroke;
  cmd.band.firstEdge = uint32_t(f.edges.size());
  f.edges.resize(f.edges.size() + size_t(n));
  f.order.resize(f.edges.size());
  f.commands.push_back(std::move(cmd));
}

namespace {

// Makes a recorded convex band ready to draw: its edges (into edges[0..n)),
// their order by first row, its bounds and colour. An outline the scanline
// path does not take (not convex, a corner too sharp, no area) becomes the
// feathered rim's triangles, as the GPU draws it.
void prepareBand(Command& cmd, const Vertex* input, BandEdge* edges, int* order, ThreadScratch& s) {
  Band& band = cmd.band;
  const int nIn = int(cmd.count);
  const float lo = band.lo, hi = band.hi;
  const bool stroke = band.stroke;
  auto asTriangles = [&] {
    cmd.kind = Command::Kind::Rim;
    cmd.rim = std::make_unique<Rim>();
    if (stroke) appendFeatheredStroke(input, nIn, hi, true, cmd.rim->verts, cmd.rim->indices);
    else appendFeatheredFill(input, nIn, cmd.rim->verts, cmd.rim->indices);
  };

  // Drop repeated points (a pill's straight sides have length 0).
  s.outline.clear();
  for (int i = 0; i < nIn; ++i) {
    if (!s.outline.empty()) {
      const Point& p = input[i].position;
      const Point& q = s.outline.back().position;
      if (std::fabs(p.x - q.x) < 1e-3f && std::fabs(p.y - q.y) < 1e-3f) continue;
    }
    s.outline.push_back(input[i]);
  }
  while (s.outline.size() > 1) {
    const Point& p = s.outline.back().position;
    const Point& q = s.outline.front().position;
    if (std::fabs(p.x - q.x) >= 1e-3f || std::fabs(p.y - q.y) >= 1e-3f) break;
    s.outline.pop_back();
  }
  const int n = int(s.outline.size());
  if (n < 3) return asTriangles();

  const Vertex* v = s.outline.data();
  float area = 0;
  for (int i = 0; i < n; ++i) {
    const Point& a = v[i].position;
    const Point& b = v[(i + 1) % n].position;
    area += a.x * b.y - b.x * a.y;
  }
  if (std::fabs(area) < 1e-4f) return asTriangles();
  const float sign = area > 0 ? 1.f : -1.f;
  band.edgeCount = uint32_t(n);
  // Edges with outward unit normals; a convex outline turns one way only.
  for (int i = 0; i < n; ++i) {
    const Point& a = v[i].position;
    const Point& b = v[(i + 1) % n].position;
    float dx = b.x - a.x, dy = b.y - a.y;
    float len = std::sqrt(dx * dx + dy * dy);
    float nx = sign * dy / len, ny = -sign * dx / len;
    edges[i] = {nx, ny, -(nx * a.x + ny * a.y), std::fabs(nx) > 1e-6f ? 1.f / nx : 0.f, 0, 0};
  }
  for (int i = 0; i < n; ++i) {
    const BandEdge& e1 = edges[(i + n - 1) % n];
    const BandEdge& e2 = edges[i];
    float turn = e1.a * e2.b - e1.b * e2.a;
    float cosTurn = e1.a * e2.a + e1.b * e2.b;
    // Concave, or a corner so sharp that its rim's miter is limited.
    if (turn < -1e-4f || cosTurn < -0.82f) return asTriangles();
  }
  outlineMiters(v, n, true, s.miters);
  const Point* m = s.miters.data();

  // The rim reaches from offset tIn to tOut around the outline. When the
  // outline pulled in to tIn still has every edge the right way round, each
  // pixel of the fringe lies in the rim quad of the edge nearest it, so a row
  // needs only the edges whose quads it crosses; otherwise (a stroke wider
  // than the shape) every edge counts on every row.
  const float tIn = stroke ? lo - 0.5f : -0.5f, tOut = band.hard ? hi : hi + 0.5f;
  for (int i = 0; i < n && !band.allEdges; ++i) {
    int j = (i + 1) % n;
    const Point &p = v[i].position, &q = v[j].position;
    float ex = q.x - p.x, ey = q.y - p.y;
    float fx = ex + (m[j].x - m[i].x) * tIn, fy = ey + (m[j].y - m[i].y) * tIn;
    band.allEdges = ex * fx + ey * fy <= 0;
  }
  band.minX = band.minY = kInf;
  band.maxX = band.maxY = -kInf;
  for (int i = 0; i < n; ++i) {
    int j = (i + 1) % n;
    const Point &p = v[i].position, &q = v[j].position;
    float ys[4] = {p.y + m[i].y * tIn, p.y + m[i].y * tOut, q.y + m[j].y * tIn, q.y + m[j].y * tOut};
    edges[i].yMin = std::min(std::min(ys[0], ys[1]), std::min(ys[2], ys[3])) - 1e-3f;
    edges[i].yMax = std::max(std::max(ys[0], ys[1]), std::max(ys[2], ys[3])) + 1e-3f;
    band.minX = std::min(band.minX, p.x + m[i].x * tOut);
    band.maxX = std::max(band.maxX, p.x + m[i].x * tOut);
    band.minY = std::min(band.minY, p.y + m[i].y * tOut);
    band.maxY = std::max(band.maxY, p.y + m[i].y * tOut);
  }
  band.colour = fitColourPlane(v, n, band.maxX - band.minX);
  if (n == 4) {
    band.rect = true;
    for (int i = 0; i < 4; ++i)
      band.rect = band.rect && (std::fabs(edges[i].a) < 1e-5f || std::fabs(edges[i].b) < 1e-5f);
    band.left = std::min(std::min(v[0].position.x, v[1].position.x), std::min(v[2].position.x, v[3].position.x));
    band.right = std::max(std::max(v[0].position.x, v[1].position.x), std::max(v[2].position.x, v[3].position.x));
    band.top = std::min(std::min(v[0].position.y, v[1].position.y), std::min(v[2].position.y, v[3].position.y));
    band.bottom = std::max(std::max(v[0].position.y, v[1].position.y), std::max(v[2].position.y, v[3].position.y));
    band.opaque = band.rect && !stroke;
    for (int i = 0; i < n && band.opaque; ++i) band.opaque = v[i].color.a == 255;
  }
  for (int i = 0; i < n; ++i) order[i] = i;
  std::sort(order, order + n, [&](int a, int b) { return edges[a].yMin < edges[b].yMin; });
}

// Whether the shape paints every pixel of rows top..bottom (the whole width
// of the target) opaquely, so that nothing drawn before it shows there. The
// same arithmetic as drawBand's fully covered runs of an upright rectangle.
bool hidesRows(const Command& cmd, int width, int top, int bottom) {
  if (cmd.kind != Command::Kind::Band || !cmd.band.opaque || cmd.band.edgeCount == 0) return false;
  const PixelRect& clip = cmd.clip;
  if (clip.x > 0 || clip.x + clip.w < width || clip.y > top || clip.y + clip.h - 1 < bottom) return false;
  const Band& band = cmd.band;
  const float full = band.hard ? band.hi : band.hi - 0.5f;
  auto rowFull = [&](int y) {
    const float py = float(y) + 0.5f;
    return !(std::max(band.top - py, py - band.bottom) > full);
  };
  float l = band.left - full, r = band.right + full;
  if (!(l <= r)) return false;
  l = std::clamp(l, -1.f, float(width) + 1);
  r = std::clamp(r, -1.f, float(width) + 1);
  return ceilInt(l - 0.5f) <= 0 && floorInt(r - 0.5f) >= width - 1 && rowFull(top) && rowFull(bottom);
}

}  // namespace

namespace {

void drawBand(const Target& out, const Band& band, const BandEdge* edges, const int* order,
              std::vector<int>& active, std::vector<RowEdge>& rowEdges) {
  const float lo = band.lo, hi = band.hi;
  const bool stroke = band.stroke;
  const int n = int(band.edgeCount);
  const int cx0 = out.clip.x, cx1 = out.right();
  const int y0 = std::max(out.clip.y, int(std::floor(std::max(band.minY, float(out.clip.y)))));
  const int y1 = std::min(out.bottom(), int(std::floor(std::min(band.maxY, float(out.clip.y + out.clip.h)))));
  if (y0 > y1 || band.maxX < float(cx0) || band.minX > float(cx1 + 1)) return;
  const ColourPlane& colour = band.colour;
  const float midX = (band.minX + band.maxX) / 2;
  const float tOut = band.hard ? hi : hi + 0.5f;

  // Pixel columns whose centres lie in [l, r], clamped to the clip.
  auto columns = [&](float l, float r, int& first, int& last) {
    first = INT_MAX;
    last = INT_MIN;
    if (!(l <= r)) return;
    l = std::clamp(l, float(cx0) - 1, float(cx1) + 2);
    r = std::clamp(r, float(cx0) - 1, float(cx1) + 2);
    int a = std::max(cx0, ceilInt(l - 0.5f));
    int b = std::min(cx1, floorInt(r - 0.5f));
    if (a <= b) { first = a; last = b; }
  };
  // The columns of the row where d ≤ t for every edge, for the four offsets
  // at once: any coverage, full coverage, and (strokes) where the inner
  // edge's fade begins and where nothing is left.
  typedef float Lanes __attribute__((vector_size(16)));
  const Lanes offsets = {tOut, band.hard ? hi : hi - 0.5f, stroke ? lo + 0.5f : -kInf, stroke ? lo - 0.5f : -kInf};
  auto within = [&](int first[4], int last[4]) {
    Lanes l = {-kInf, -kInf, -kInf, -kInf}, r = {kInf, kInf, kInf, kInf};
    bool missed[4] = {false, false, false, false};
    for (const RowEdge& e : rowEdges) {
      if (e.invA == 0) {
        for (int k = 0; k < 4; ++k) missed[k] = missed[k] || e.rc > offsets[k];
        continue;
      }
      Lanes x = (offsets - e.rc) * e.invA;
      if (e.a > 0) r = x < r ? x : r;
      else l = x > l ? x : l;
    }
    for (int k = 0; k < 4; ++k) {
      // Unbounded on a side: the row misses this offset's outline.
      if (missed[k] || l[k] == -kInf || r[k] == kInf) columns(kInf, kInf, first[k], last[k]);
      else columns(l[k], r[k], first[k], last[k]);
    }
  };

  active.clear();
  int next = 0;
  float expiry = kInf;  // the first row centre past an active edge's rim
  if (band.allEdges) active.assign(order, order + n);
  float rowSy = 0;  // upright rectangles: the distance outside its top or bottom
  for (int y = y0; y <= y1; ++y) {
    const float py = float(y) + 0.5f;
    int first[4], last[4];
    if (band.rect) {
      rowSy = std::max(band.top - py, py - band.bottom);
      for (int k = 0; k < 4; ++k) {
        if (rowSy > offsets[k]) columns(kInf, kInf, first[k], last[k]);
        else columns(band.left - offsets[k], band.right + offsets[k], first[k], last[k]);
      }
    } else {
      if (!band.allEdges) {
        while (next < n && edges[order[next]].yMin <= py) {
          active.push_back(order[next]);
          expiry = std::min(expiry, edges[order[next++]].yMax);
        }
        if (expiry < py) {
          active.erase(std::remove_if(active.begin(), active.end(), [&](int i) { return edges[i].yMax < py; }),
                       active.end());
          expiry = kInf;
          for (int i : active) expiry = std::min(expiry, edges[i].yMax);
        }
      }
      if (active.empty()) continue;
      rowEdges.clear();
      for (int i : active) rowEdges.push_back({edges[i].a, edges[i].invA, edges[i].b * py + edges[i].c});
      within(first, last);
    }
    const int anyL = first[0], anyR = last[0];
    if (anyL > anyR) continue;
    const int fullL = first[1], fullR = last[1], innerL = first[2], innerR = last[2], holeL = first[3],
              holeR = last[3];

    float rowCol[4] = {0, 0, 0, 0};
    uint32_t rowRgb = 0, rowA = 0;
    if (colour.flatRows) {
      colour.at(midX, py, rowCol);
      rowRgb = packRgb(toByte(rowCol[0]), toByte(rowCol[1]), toByte(rowCol[2]));
      rowA = toByte(rowCol[3]);
    }
    uint32_t* px = out.row(y);
    auto coverageAt = [&](int x) {
      float cx = float(x) + 0.5f, d = -kInf;
      if (band.rect) d = std::max(std::max(band.left - cx, cx - band.right), rowSy);
      else
        for (const RowEdge& e : rowEdges) d = std::max(d, e.a * cx + e.rc);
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
        if (colour.flatRows) {
          blendSpan(px + x, end - x + 1, rowRgb, rowA);
        } else {
          float col[4];
          for (int k = x; k <= end; ++k) {
            colour.at(float(k) + 0.5f, py, col);
            uint32_t a = toByte(col[3]);
            if (a) px[k] = overPixel(px[k], packRgb(toByte(col[0]), toByte(col[1]), toByte(col[2])), a);
          }
        }
        x = end + 1;
        continue;
      }
#if defined(__SSE2__)
      if (colour.flatRows) {
        // Fringe up to the next change of kind, four pixels at a time: the
        // same arithmetic as coverageAt, lane by lane.
        int end = anyR;
        for (int e : {fullL, fullR + 1, innerL, innerR + 1, holeL, holeR + 1})
          if (e > x) end = std::min(end, e - 1);
        if (end - x >= 3) {
          const AlphaBlender4 blend(rowRgb, 255);
          const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1), alpha = _mm_set1_ps(rowCol[3]);
          const __m128 hiEdge = _mm_set1_ps(hi + 0.5f), loEdge = _mm_set1_ps(lo + 0.5f);
          for (; x + 3 <= end; x += 4) {
            const __m128 cx =
                _mm_setr_ps(float(x) + 0.5f, float(x + 1) + 0.5f, float(x + 2) + 0.5f, float(x + 3) + 0.5f);
            __m128 d;
            if (band.rect) {
              d = _mm_max_ps(_mm_sub_ps(_mm_set1_ps(band.left), cx), _mm_sub_ps(cx, _mm_set1_ps(band.right)));
              d = _mm_max_ps(d, _mm_set1_ps(rowSy));
            } else {
              d = _mm_set1_ps(-kInf);
              for (const RowEdge& e : rowEdges)
                d = _mm_max_ps(d, _mm_add_ps(_mm_mul_ps(_mm_set1_ps(e.a), cx), _mm_set1_ps(e.rc)));
            }
            __m128 cov = _mm_min_ps(_mm_max_ps(_mm_sub_ps(hiEdge, d), zero), one);
            if (stroke) cov = _mm_sub_ps(cov, _mm_min_ps(_mm_max_ps(_mm_sub_ps(loEdge, d), zero), one));
            const __m128 a = _mm_min_ps(_mm_max_ps(_mm_mul_ps(alpha, cov), zero), _mm_set1_ps(255));
            const __m128i a32 = _mm_cvttps_epi32(_mm_add_ps(a, _mm_set1_ps(0.5f)));
            const __m128i a8 = _mm_packus_epi16(_mm_packs_epi32(a32, a32), a32);
            const uint32_t alphas = static_cast<uint32_t>(_mm_cvtsi128_si32(a8));
            if (alphas) blend.over(px + x, alphas);
          }
          continue;
        }
      }
#endif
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
        if (a8) px[x] = overPixel(px[x], rgb, a8);
      }
      ++x;
    }
  }
}

// ------------------------------------------- [SECTION] Textured quads

bool uprightQuad(const Vertex* q) {
  auto near = [](float a, float b) { return std::fabs(a - b) < 1e-3f; };
  const Point &p0 = q[0].position, &p1 = q[1].position, &p2 = q[2].position, &p3 = q[3].position;
  return near(p0.y, p1.y) && near(p2.y, p3.y) && near(p0.x, p3.x) && near(p1.x, p2.x) && p1.x > p0.x && p3.y > p0.y;
}

// What a scaled picture shows at a pixel centre (u, v), to the byte.
uint32_t resampledTexel(const SoftTexture& tex, float u, float v) {
  float t[4];
  sample(tex, u, v, t);
  return (toByte(t[3]) << 24) | packRgb(toByte(t[0]), toByte(t[1]), toByte(t[2]));
}

// A texel drawn over a pixel with a tint (white and opaque: as it is).
inline void blendTexel(uint32_t& px, uint32_t texel, Rgba8 tint, bool plain) {
  uint32_t a8 = texel >> 24;
  if (a8 == 0) return;
  if (plain) {
    px = overPixel(px, texel & 0xffffffu, a8);
    return;
  }
  a8 = div255(a8 * tint.a);
  if (a8 == 0) return;
  const uint32_t rgb = packRgb(div255(((texel >> 16) & 255) * tint.r), div255(((texel >> 8) & 255) * tint.g),
                               div255((texel & 255) * tint.b));
  px = overPixel(px, rgb, a8);
}

void drawQuad(const Target& out, const SoftTexture* tex, const Vertex* q, Resampled* resampled) {
  auto near = [](float a, float b) { return std::fabs(a - b) < 1e-3f; };
  const Point &p0 = q[0].position, &p1 = q[1].position, &p3 = q[3].position;
  if (!uprightQuad(q)) {
    // Turned or mirrored: two triangles.
    drawTriangle(out, tex, q[0], q[1], q[2]);
    drawTriangle(out, tex, q[0], q[2], q[3]);
    return;
  }
  // An upright rectangle: pixels whose centres lie inside, left and top
  // edges included.
  const PixelRect& clip = out.clip;
  const float left = p0.x, top = p0.y, right = p1.x, bottom = p3.y;
  const int x0 = std::max(clip.x, int(std::ceil(std::max(left, float(clip.x) - 1) - 0.5f)));
  const int x1 = std::min(clip.x + clip.w, int(std::ceil(std::min(right, float(clip.x + clip.w) + 1) - 0.5f))) - 1;
  const int y0 = std::max(clip.y, int(std::ceil(std::max(top, float(clip.y) - 1) - 0.5f)));
  const int y1 = std::min(clip.y + clip.h, int(std::ceil(std::min(bottom, float(clip.y + clip.h) + 1) - 0.5f))) - 1;
  if (x0 > x1 || y0 > y1) return;
  const Rgba8 tint = q[0].color;
  const float uPerPx = 1.f / (right - left), vPerPx = 1.f / (bottom - top);
  const bool unitScale = near((right - left), float(tex->width)) && near((bottom - top), float(tex->height));
  const bool plain = tint.r == 255 && tint.g == 255 && tint.b == 255 && tint.a == 255;
  for (int y = y0; y <= y1; ++y) {
    const float py = float(y) + 0.5f, v = (py - top) * vPerPx;
    uint32_t* px = out.row(y);
    if (unitScale) {
      // One texel per pixel (text, pictures at their size): the nearest texel.
      int ty = floorInt(v * float(tex->height));
      if (ty < 0 || ty >= tex->height) continue;
      // Column x shows texel x + off, worked out from the quad's own first
      // column so that any clip shows the same texels.
      const int first = int(std::ceil(left - 0.5f));
      const int off = floorInt((float(first) + 0.5f - left) * uPerPx * float(tex->width)) - first;
      // Columns whose texel lies inside the texture.
      int xa = std::max(x0, -off), xb = std::min(x1, tex->width - 1 - off);
      if (!tex->alpha.empty()) {
        // White with alpha (text): the tint's colour at the texel's alpha.
        const uint8_t* a = &tex->alpha[size_t(ty) * size_t(tex->width)];
        const uint32_t rgb = packRgb(tint.r, tint.g, tint.b);
        int x = xa;
#if defined(__SSE2__)
        const AlphaBlender4 blend(rgb, tint.a);
        for (; x + 3 <= xb; x += 4) {
          uint32_t four;
          std::memcpy(&four, a + x + off, 4);
          if (four) blend.over(px + x, four);
        }
#endif
        for (; x <= xb; ++x) {
          // Text is mostly clear: step over clear texels eight at a time.
          if (x + 7 <= xb) {
            uint64_t eight;
            std::memcpy(&eight, a + x + off, 8);
            if (eight == 0) {
              x += 7;
              continue;
            }
          }
          uint32_t a8 = a[x + off];
          if (a8 == 0) continue;
          if (tint.a != 255) a8 = div255(a8 * tint.a);
          if (a8) px[x] = overPixel(px[x], rgb, a8);
        }
        continue;
      }
      const uint32_t* src = &tex->argb[size_t(ty) * size_t(tex->width)];
      for (int x = xa; x <= xb; ++x) {
        // Clear margins are common: step over clear texels four at a time.
        if (x + 3 <= xb && ((src[x + off] | src[x + off + 1] | src[x + off + 2] | src[x + off + 3]) >> 24) == 0) {
          x += 3;
          continue;
        }
        uint32_t texel = src[x + off];
        uint32_t a8 = texel >> 24;
        if (a8 == 0) continue;
        if (plain) {
          px[x] = overPixel(px[x], texel & 0xffffffu, a8);
          continue;
        }
        a8 = div255(a8 * tint.a);
        if (a8 == 0) continue;
        uint32_t rgb = packRgb(div255(((texel >> 16) & 255) * tint.r), div255(((texel >> 8) & 255) * tint.g),
                               div255((texel & 255) * tint.b));
        px[x] = overPixel(px[x], rgb, a8);
      }
      continue;
    }
    // Each column's texel from the column itself, not stepped from the
    // clip's edge: a clipped draw gives the pixels an unclipped one does.
    const int row = y - (resampled ? resampled->y0 : 0);
    if (resampled && row >= 0 && row < int(resampled->rowReady.size())) {
      uint32_t* kept = &resampled->texels[size_t(row) * size_t(resampled->w)];
      if (!resampled->rowReady[size_t(row)]) {
        for (int c = 0; c < resampled->w; ++c)
          kept[c] = resampledTexel(*tex, (float(resampled->x0 + c) + 0.5f - left) * uPerPx, v);
        resampled->rowReady[size_t(row)] = 1;
      }
      const int xa = std::max(x0, resampled->x0), xb = std::min(x1, resampled->x0 + resampled->w - 1);
      for (int x = xa; x <= xb; ++x) blendTexel(px[x], kept[x - resampled->x0], tint, plain);
      continue;
    }
    for (int x = x0; x <= x1; ++x) blendTexel(px[x], resampledTexel(*tex, (float(x) + 0.5f - left) * uPerPx, v), tint, plain);
  }
}

// -------------------------------------------- [SECTION] Plain triangles

void drawTriangle(const Target& out, const SoftTexture* tex, const Vertex& v0, const Vertex& v1In,
                  const Vertex& v2In) {
  const PixelRect& clip = out.clip;
  const Vertex* p1 = &v1In;
  const Vertex* p2 = &v2In;
  float area = (p1->position.x - v0.position.x) * (p2->position.y - v0.position.y) -
               (p1->position.y - v0.position.y) * (p2->position.x - v0.position.x);
  if (!(std::fabs(area) >= 1e-8f)) return;  // also NaN
  if (area < 0) { std::swap(p1, p2); area = -area; }
  const Vertex& a = v0;
  const Vertex& b = *p1;
  const Vertex& c = *p2;
  float minX = std::min(a.position.x, std::min(b.position.x, c.position.x));
  float maxX = std::max(a.position.x, std::max(b.position.x, c.position.x));
  float minY = std::min(a.position.y, std::min(b.position.y, c.position.y));
  float maxY = std::max(a.position.y, std::max(b.position.y, c.position.y));
  if (!(maxX >= float(clip.x) && minX <= float(clip.x + clip.w) && maxY >= float(clip.y) &&
        minY <= float(clip.y + clip.h)))
    return;
  int x0 = std::max(clip.x, int(std::floor(std::max(minX, float(clip.x)))));
  int x1 = std::min(out.right(), int(std::ceil(std::min(maxX, float(clip.x + clip.w)))));
  int y0 = std::max(clip.y, int(std::floor(std::max(minY, float(clip.y)))));
  int y1 = std::min(out.bottom(), int(std::ceil(std::min(maxY, float(clip.y + clip.h)))));
  if (x0 > x1 || y0 > y1) return;

  // Edge functions E(x, y) = A x + B y + C, positive inside. Along a row each
  // edge bounds x at m·y + q (from the left when A > 0, from the right else).
  struct Edge { float A, B, C; };
  auto edge = [](const Point& p, const Point& q) {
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
    attr(a.texCoord.x, b.texCoord.x, c.texCoord.x, udx, udy, uk);
    attr(a.texCoord.y, b.texCoord.y, c.texCoord.y, vdx, vdy, vk);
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
    int sx0 = std::max(x0, ceilInt(lo - 0.5f));
    int sx1 = std::min(x1, floorInt(hi - 0.5f));
    if (sx0 > sx1) continue;
    uint32_t* px = out.row(y);
    if (!tex && rowUniform) {
      // One colour along the whole span (flat fills, vertical gradients),
      // taken at the triangle's left so that any clip gives the same.
      const float cx = std::floor(minX) + 0.5f;
      float col[4];
      for (int i = 0; i < 4; ++i) col[i] = ck[i] + cdx[i] * cx + cdy[i] * py;
      blendSpan(px + sx0, sx1 - sx0 + 1, packRgb(toByte(col[0]), toByte(col[1]), toByte(col[2])), toByte(col[3]));
      continue;
    }
    // Every pixel's attributes from its own column, not stepped from the
    // span's clipped edge: a clipped draw gives the pixels an unclipped one does.
    float rowCol[4], rowU = uk + udy * py, rowV = vk + vdy * py;
    for (int i = 0; i < 4; ++i) rowCol[i] = ck[i] + cdy[i] * py;
    for (int x = sx0; x <= sx1; ++x) {
      const float cx = float(x) + 0.5f;
      float r = rowCol[0] + cdx[0] * cx, g = rowCol[1] + cdx[1] * cx, bl = rowCol[2] + cdx[2] * cx,
            al = rowCol[3] + cdx[3] * cx;
      if (tex) {
        float t[4];
        sample(*tex, rowU + udx * cx, rowV + vdx * cx, t);
        r = r * t[0] / 255.f; g = g * t[1] / 255.f; bl = bl * t[2] / 255.f; al = al * t[3] / 255.f;
      }
      uint32_t a8 = toByte(al);
      if (a8) px[x] = overPixel(px[x], packRgb(toByte(r), toByte(g), toByte(bl)), a8);
    }
  }
}

}  // namespace

}  // namespace trillora
