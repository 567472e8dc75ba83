#include <gtest/gtest.h>

#include <SDL_image.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/canvas.h"
#include "platform/frame_pacer.h"
#include "platform/headless/headless_host.h"
#include "platform/software_canvas.h"

using namespace trillora;

namespace {
struct Rgb { int r, g, b; };
Rgb rgbAt(HeadlessHost& h, int x, int y) {
  uint32_t p = h.pixel(x, y);
  return {int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)};
}
// A buffer of ARGB pixels for a software canvas to draw into, or to hand to
// one as a picture.
struct Pixels {
  int w, h;
  std::vector<uint32_t> px;
  Pixels(int w_, int h_) : w(w_), h(h_), px(size_t(w_) * size_t(h_), 0) {}
  PixelTarget target() { return {px.data(), w, h, w * 4}; }
  PixelImage image() const { return {px.data(), w, h, w * 4}; }
  uint32_t at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
  uint32_t& at(int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)]; }
};
}  // namespace

TEST(Renderer, DrawsShapesWhereTheyStandWithLetterboxBands) {
  HeadlessHost host(720, 1600, "/nonexistent-assets");  // scale 2, content 360 × 736
  Runtime& rt = host.runtime();
  ASSERT_EQ(rt.contentHeight(), 736);
  auto bg = newRect(rt.stage(), 180, 368, 360, 736);
  bg->setFillColor(Color::hex(0x102040));
  auto red = newRect(rt.stage(), 50.25f, 50, 40, 40);  // left edge half way into a pixel
  red->setFillColor(Color::hex(0xff0000));
  auto ring = newCircle(rt.stage(), 200, 200, 30);
  ring->fill = Paint::none();
  ring->stroke = Paint::solid(Color::hex(0x00ff00));
  ring->strokeWidth = 4;
  auto grad = newRect(rt.stage(), 180, 500, 360, 100);
  grad->fill = Paint::gradient(Color::hex(0x000000), Color::hex(0xffffff), Paint::Direction::Right);
  host.render();
  int top = (1600 - 736 * 2) / 2;
  EXPECT_EQ(rgbAt(host, 10, top / 2).b, 0);  // the band above the content stays black
  auto at = [&](float cx, float cy) { return rgbAt(host, int(cx * 2), top + int(cy * 2)); };
  EXPECT_GT(at(50, 50).r, 250);
  EXPECT_LT(at(50, 50).g, 5);
  EXPECT_EQ(at(200, 200).g, 0x20);  // inside the ring: the background
  EXPECT_GT(at(230, 200).g, 200);   // on the ring
  EXPECT_LT(at(20, 500).r, 40);     // gradient from black on the left…
  EXPECT_GT(at(340, 500).r, 215);   // …to white on the right
  // Edges are anti-aliased: a half-covered pixel is in between.
  auto edge = rgbAt(host, 60, top + 100);  // the left edge at 30.25 units = 60.5 px
  EXPECT_GT(edge.r, 0x10);
  EXPECT_LT(edge.r, 0xf0);
}

TEST(Renderer, TextAndHiddenObjectsAndRotation) {
  HeadlessHost host(360, 640, "/nonexistent-assets");
  Runtime& rt = host.runtime();
  auto t = rt.newText(rt.stage(), "HELLO", 180, 100, "TrilloraFont", 30, 0, TextAlign::Center);
  t->setFillColor(Color::hex(0xffffff));
  auto hidden = newRect(rt.stage(), 180, 300, 100, 100);
  hidden->isVisible = false;
  auto bar = newRect(rt.stage(), 180, 500, 200, 10);
  bar->rotation = 90;  // stands upright
  host.render();
  int lit = 0;
  for (int y = 80; y < 120; ++y)
    for (int x = 100; x < 260; ++x) lit += rgbAt(host, x, y).r > 128;
  EXPECT_GT(lit, 100);
  EXPECT_EQ(rgbAt(host, 180, 300).r, 0);
  EXPECT_GT(rgbAt(host, 180, 580).r, 200);
  EXPECT_EQ(rgbAt(host, 260, 500).r, 0);
}

TEST(Renderer, APictureOutlineTakesThePicturesColour) {
  const auto dir = std::filesystem::temp_directory_path() / ("trillora-ring-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "graphic");
  {
    SDL_Surface* gold = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(gold, nullptr, SDL_MapRGBA(gold->format, 0xf8, 0xd2, 0x6c, 255));
    ASSERT_EQ(IMG_SavePNG(gold, (dir / "graphic/ring.png").c_str()), 0);
    SDL_FreeSurface(gold);
  }
  HeadlessHost host(360, 640, dir);
  Runtime& rt = host.runtime();
  auto dot = newCircle(rt.stage(), 100, 100, 10);
  dot->setFillColor(Color::hex(0x0000ff));
  dot->stroke = Paint::picture("graphic/ring.png");
  dot->strokeWidth = 6;
  host.render();
  const Rgb ring = rgbAt(host, 110, 100);
  EXPECT_NEAR(ring.r, 0xf8, 2);
  EXPECT_NEAR(ring.g, 0xd2, 2);
  EXPECT_NEAR(ring.b, 0x6c, 2);
  EXPECT_EQ(rgbAt(host, 100, 100).b, 255);  // the fill inside
  std::filesystem::remove_all(dir);
}

TEST(Renderer, TextIsDrawnNoWiderThanItWasMeasuredAtAnyScale) {
  const std::string line = "flutter like a motorboat while you hum the pitch; if";
  // 936 pixels give 36.4 pixels for size 14: drawn from a font a step away.
  for (int windowWidth : {360, 450, 500, 936, 1080}) {
    SCOPED_TRACE(windowWidth);
    HeadlessHost host(windowWidth, windowWidth * 16 / 9, "/nonexistent-assets");
    Runtime& rt = host.runtime();
    const float scale = float(windowWidth) / 360;
    auto t = rt.newText(rt.stage(), line, 0, 100, "TrilloraFont", 14);
    t->anchorX = 0;
    t->x = 0;
    t->setFillColor(Color::hex(0xffffff));
    const float measuredPx = rt.textMetrics().width("TrilloraFont", 14, line) * scale;
    host.render();
    int rightmost = -1;
    const int top = int(80 * scale), bottom = int(120 * scale);
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < windowWidth; ++x)
        if (rgbAt(host, x, y).r > 40) rightmost = std::max(rightmost, x);
    ASSERT_GT(rightmost, 0);
    EXPECT_LE(float(rightmost), measuredPx + 1.5f);
    EXPECT_GT(float(rightmost), measuredPx * 0.95f);
  }
}

TEST(FontLibrary, DrawnSizesAreFewAndExactWhereTheDisplayScalesMeetThem) {
  // Whole and half text sizes at the usual scales are drawn at their own size.
  for (float scale : {1.f, 1.25f, 2.f, 3.f, 4.f})
    for (float size = 6; size <= 40; size += 0.5f) {
      if (scale == 1.25f && size != std::floor(size)) continue;
      EXPECT_EQ(FontLibrary::drawEighths(size * scale), std::lround(size * scale * 8)) << size << " at " << scale;
    }
  // A size sweeping as in a zoom meets few fonts, each within 0.4 % of it.
  std::map<int, int> seen;
  for (float px = 4; px <= 160; px += 0.01f) {
    const int e = FontLibrary::drawEighths(px);
    ASSERT_NEAR(float(e) / 8, std::max(px, 1.f), std::max(px, 1.f) / 250 + 1.f / 16) << px;
    ++seen[e];
  }
  EXPECT_LT(seen.size(), 900u);  // to an eighth throughout it would be 1248
}

// ---------------------------------------------------------------------------
// The software canvas's scanline paths, against the feathered-rim triangles
// the GPU draws and against coverage worked out by hand.

namespace {

int channel(uint32_t p, int shift) { return int((p >> shift) & 255); }

std::vector<Vertex> outline(const std::vector<Point>& pts, Rgba8 c) {
  std::vector<Vertex> v;
  for (auto p : pts) v.push_back({p, c, {0, 0}});
  return v;
}

std::vector<Point> polygon(float cx, float cy, float rx, float ry, int n, float turn = 0) {
  std::vector<Point> p;
  for (int i = 0; i < n; ++i) {
    float a = turn + 2 * float(M_PI) * float(i) / float(n);
    p.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
  }
  return p;
}

// A pill as the renderer outlines it: its straight sides repeat a point.
std::vector<Point> pill(float l, float t, float w, float h) {
  float r = h / 2;
  std::vector<Point> p;
  const float corners[4][3] = {
      {l + w - r, t + r, -90}, {l + w - r, t + h - r, 0}, {l + r, t + h - r, 90}, {l + r, t + r, 180}};
  for (auto& c : corners)
    for (int i = 0; i <= 6; ++i) {
      float a = (c[2] + 90.f * float(i) / 6) * float(M_PI) / 180;
      p.push_back({c[0] + r * std::cos(a), c[1] + r * std::sin(a)});
    }
  return p;
}

struct Shape {
  const char* name;
  std::vector<Vertex> v;
  float half;  // 0: a fill; else a stroke of this half width
};

}  // namespace

TEST(SoftwareCanvas, ScanlineShapesMatchTheFeatheredTriangles) {
  const Rgba8 gold{242, 193, 78, 255}, glass{80, 160, 255, 140};
  std::vector<Vertex> gradient = outline({{20.3f, 10.6f}, {90.7f, 10.6f}, {90.7f, 70.2f}, {20.3f, 70.2f}}, gold);
  gradient[2].color = gradient[3].color = {10, 40, 200, 255};
  const std::vector<Shape> shapes = {
      {"upright rectangle on half pixels",
       outline({{10.5f, 20.5f}, {60.5f, 20.5f}, {60.5f, 50.5f}, {10.5f, 50.5f}}, gold), 0},
      {"turned rectangle", outline(polygon(50, 40, 30, 30, 4, 0.3f), glass), 0},
      {"circle", outline(polygon(50, 40, 33.3f, 33.3f, 48), gold), 0},
      {"ellipse", outline(polygon(50, 40, 40, 12.2f, 40), glass), 0},
      {"pill", outline(pill(10.2f, 20.4f, 70, 24), gold), 0},
      {"gradient", gradient, 0},
      {"rectangle stroke", outline({{10.5f, 20.5f}, {60.5f, 20.5f}, {60.5f, 50.5f}, {10.5f, 50.5f}}, gold), 3},
      {"circle stroke", outline(polygon(50, 40, 30, 30, 40), glass), 2.5f},
      {"hairline circle", outline(polygon(50, 40, 30, 30, 40), gold), 0.5f},
      {"pill stroke", outline(pill(10.2f, 20.4f, 70, 24), gold), 3},
      {"sharp corner (drawn as the triangles)", outline({{5, 40}, {95, 30}, {95, 50}}, glass), 0},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    Pixels fast(100, 80), reference(100, 80);
    SoftwareCanvas a(fast.target()), b(reference.target());
    a.clear();
    b.clear();
    std::vector<Vertex> tv;
    std::vector<int> ti;
    if (shape.half > 0) {
      a.strokeConvex(shape.v.data(), int(shape.v.size()), shape.half);
      appendFeatheredStroke(shape.v.data(), int(shape.v.size()), shape.half, true, tv, ti);
    } else {
      a.fillConvex(shape.v.data(), int(shape.v.size()), false);
      appendFeatheredFill(shape.v.data(), int(shape.v.size()), tv, ti);
    }
    b.geometry(nullptr, tv.data(), int(tv.size()), ti.data(), int(ti.size()));
    a.flush();
    b.flush();
    // Triangles that share an edge both draw the pixels on it, so the
    // reference is a little heavier there; elsewhere the two agree.
    int far = 0, lit = 0;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 100; ++x) {
        int worst = 0;
        for (int sh : {0, 8, 16})
          worst = std::max(worst, std::abs(channel(fast.at(x, y), sh) - channel(reference.at(x, y), sh)));
        far += worst > 6;
        lit += channel(fast.at(x, y), 16) > 0;
      }
    EXPECT_GT(lit, 100);
    EXPECT_LE(far, 12);
  }
}

TEST(SoftwareCanvas, CoverageOfEdgesGradientsAndClip) {
  Pixels out(1080, 1920);  // big enough to be drawn by several threads
  SoftwareCanvas c(out.target());
  c.clear();
  const Rgba8 white{255, 255, 255, 255};
  // Left edge half way into pixel 10, right edge on a pixel boundary.
  auto rect = outline({{10.5f, 4}, {30, 4}, {30, 1900}, {10.5f, 1900}}, white);
  c.fillConvex(rect.data(), 4, false);
  // A gradient from black at x = 100 to white at x = 356.
  auto grad = outline({{100, 10}, {356, 10}, {356, 30}, {100, 30}}, {0, 0, 0, 255});
  grad[1].color = grad[2].color = white;
  c.fillConvex(grad.data(), 4, false);
  // Clipped to rows 500..509 and columns 400..449.
  PixelRect clip{400, 500, 50, 10};
  c.setClip(&clip);
  auto big = outline(polygon(420, 505, 300, 300, 64), white);
  c.fillConvex(big.data(), int(big.size()), false);
  c.setClip(nullptr);
  // A stroke wider than its circle covers the middle too.
  auto dot = outline(polygon(600.3f, 800.6f, 3, 3, 12), white);
  c.strokeConvex(dot.data(), int(dot.size()), 5);
  EXPECT_EQ(out.at(10, 100) & 0xffffff, 0u) << "nothing drawn before flush";
  c.flush();
  EXPECT_EQ(channel(out.at(9, 100), 16), 0);
  EXPECT_NEAR(channel(out.at(10, 100), 16), 128, 1);  // centre on the edge: half covered
  EXPECT_EQ(channel(out.at(11, 100), 16), 255);
  EXPECT_EQ(channel(out.at(29, 100), 16), 255);  // an edge on a pixel boundary stays crisp
  EXPECT_EQ(channel(out.at(30, 100), 16), 0);
  EXPECT_EQ(channel(out.at(20, 1899), 16), 255);
  EXPECT_EQ(channel(out.at(20, 1900), 16), 0);
  for (int x : {110, 180, 228, 300}) EXPECT_NEAR(channel(out.at(x, 20), 8), (x + 0.5 - 100) * 255 / 256, 2) << x;
  EXPECT_EQ(out.at(420, 499) & 0xffffff, 0u);
  EXPECT_EQ(out.at(399, 505) & 0xffffff, 0u);
  EXPECT_EQ(out.at(450, 505) & 0xffffff, 0u);
  EXPECT_EQ(out.at(449, 509) & 0xffffff, 0xffffffu);
  EXPECT_EQ(out.at(420, 510) & 0xffffff, 0u);
  EXPECT_EQ(out.at(600, 800) & 0xffffff, 0xffffffu);
  EXPECT_EQ(out.at(606, 800) & 0xffffff, 0xffffffu);
  EXPECT_EQ(out.at(610, 800) & 0xffffff, 0u);
}

TEST(SoftwareCanvas, TintedTexturesAtOneTexelPerPixelAndScaled) {
  Pixels out(64, 32);
  SoftwareCanvas c(out.target());
  // White with alpha, as text comes from the font renderer; and a coloured picture.
  Pixels glyph(4, 2), picture(2, 1);
  for (int i = 0; i < 8; ++i)
    glyph.at(i % 4, i / 4) = i < 4 ? 0xffffffffu : 0x80ffffffu;
  picture.at(0, 0) = 0xff00ff00u;
  picture.at(1, 0) = 0x000000ffu;  // clear
  CanvasTexture* g = c.makeTexture(glyph.image());
  CanvasTexture* p = c.makeTexture(picture.image());
  ASSERT_TRUE(g && p);
  c.clear();
  auto quad = [](float l, float t, float w, float h, Rgba8 col) {
    return std::vector<Vertex>{{{l, t}, col, {0, 0}}, {{l + w, t}, col, {1, 0}},
                                   {{l + w, t + h}, col, {1, 1}}, {{l, t + h}, col, {0, 1}}};
  };
  auto red = quad(2, 2, 4, 2, {255, 0, 0, 128});  // red, half faded
  c.texturedQuad(g, red.data());
  auto scaled = quad(20, 10, 20, 10, {255, 255, 255, 255});  // the picture ten times its size
  c.texturedQuad(p, scaled.data());
  c.destroyTexture(g);  // draws what is held back first
  c.flush();
  EXPECT_EQ(out.at(2, 2), 0xff800000u);  // red at alpha 128 over black
  EXPECT_EQ(out.at(5, 3), 0xff400000u);  // a half-clear texel: alpha 64
  EXPECT_EQ(out.at(6, 2), 0xff000000u);
  EXPECT_EQ(out.at(22, 15), 0xff00ff00u);      // well inside the green texel
  EXPECT_EQ(out.at(38, 15) & 0xffffff, 0u);    // the clear texel leaves black
  int mid = channel(out.at(30, 15), 8);        // in between, filtered
  EXPECT_GT(mid, 20);
  EXPECT_LT(mid, 235);
  c.destroyTexture(p);
}

// A still picture drawn at another size is resampled once and then kept:
// frame after frame, tinted or faded, and in regions repainted under a clip,
// it comes out exactly as a canvas drawing it once afresh; moved, it is
// resampled where it now stands.
TEST(SoftwareCanvas, AStillScaledPictureIsKeptAndDrawsAsDrawnAfresh) {
  Pixels picture(7, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) picture.at(x, y) = (uint32_t(40 + 30 * x) << 24) | uint32_t(x * 36) << 16 | uint32_t(y * 60) << 8 | 0x40;
  auto quad = [](float l, float t, float w, float h, Rgba8 col) {
    return std::vector<Vertex>{{{l, t}, col, {0, 0}}, {{l + w, t}, col, {1, 0}},
                               {{l + w, t + h}, col, {1, 1}}, {{l, t + h}, col, {0, 1}}};
  };
  struct Frame {
    const char* what;
    float left, top;
    Rgba8 tint;
    PixelRect clip;  // repainted under this clip (empty: the whole canvas)
  } frames[] = {
      {"first seen", 3.3f, 2.6f, {255, 255, 255, 255}, {}},
      {"kept", 3.3f, 2.6f, {255, 255, 255, 255}, {}},
      {"kept, a region repainted", 3.3f, 2.6f, {255, 255, 255, 255}, {17, 9, 11, 13}},
      {"kept, faded and tinted", 3.3f, 2.6f, {200, 120, 255, 140}, {}},
      {"moved", 5.1f, 4.4f, {255, 255, 255, 255}, {}},
      {"moved, then kept under a clip", 5.1f, 4.4f, {255, 255, 255, 255}, {30, 0, 9, 40}},
  };
  Pixels kept(64, 48);
  SoftwareCanvas c(kept.target());
  CanvasTexture* t = c.makeTexture(picture.image());
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.what);
    auto q = quad(f.left, f.top, 41.7f, 30.2f, f.tint);
    if (f.clip.w) {
      c.setClip(&f.clip);
      c.clearRect(f.clip);
    } else {
      c.setClip(nullptr);
      c.clear();
    }
    c.texturedQuad(t, q.data());
    c.flush();
    Pixels fresh(64, 48);
    SoftwareCanvas once(fresh.target());
    CanvasTexture* t2 = once.makeTexture(picture.image());
    once.clear();
    once.texturedQuad(t2, q.data());
    once.flush();
    int differing = 0;
    for (size_t i = 0; i < kept.px.size(); ++i) differing += kept.px[i] != fresh.px[i];
    EXPECT_EQ(differing, 0);
    once.destroyTexture(t2);
  }
  c.destroyTexture(t);
}

TEST(SoftwareCanvas, PillOutlinesGetNoSpikes) {
  // A repeated point used to leave a corner without a direction and push
  // its rim far out (a spike on every pill, on the GPU too).
  auto v = outline(pill(10, 20, 70, 24), {255, 255, 255, 255});
  std::vector<Vertex> tv;
  std::vector<int> ti;
  appendFeatheredStroke(v.data(), int(v.size()), 3, true, tv, ti);
  for (const Vertex& p : tv) {
    EXPECT_GE(p.position.y, 20 - 3.5f - 0.1f);  // (the arcs' corners reach a little further)
    EXPECT_LE(p.position.y, 44 + 3.5f + 0.1f);
    EXPECT_GE(p.position.x, 10 - 3.5f - 0.1f);
    EXPECT_LE(p.position.x, 80 + 3.5f + 0.1f);
  }
}

// The fast paths against the general ones they stand in for: each pair must
// come out the same to the bit.

TEST(SoftwareCanvas, TextMasksBlendExactlyLikeColouredPictures) {
  // A mask of every kind of alpha, white (kept as alpha only, as text is) and
  // a hair off white (kept as colour, drawn texel by texel).
  Pixels white(37, 5), offWhite(37, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 37; ++x) {
      uint32_t a = (x * 53 + y * 91) % 7 == 0 ? 0 : (x * 37 + y * 101) % 256;
      if ((x + y) % 11 == 0) a = 255;
      white.at(x, y) = a << 24 | 0xffffffu;
      offWhite.at(x, y) = a << 24 | 0xfffffeu;
    }
  // Tints whose blue hides the off-white's missing bit.
  const Rgba8 tints[] = {{250, 250, 100, 255}, {200, 60, 30, 128}, {10, 200, 90, 40}};
  for (const Rgba8& tint : tints) {
    SCOPED_TRACE(int(tint.a));
    Pixels fast(64, 16), reference(64, 16);
    SoftwareCanvas a(fast.target()), b(reference.target());
    CanvasTexture* mask = a.makeTexture(white.image());
    CanvasTexture* picture = b.makeTexture(offWhite.image());
    for (SoftwareCanvas* c : {&a, &b}) {
      c->clear();
      auto ground = outline({{0, 0}, {64, 0}, {64, 16}, {0, 16}}, {30, 90, 160, 255});
      ground[1].color = ground[2].color = {220, 140, 20, 255};  // a different colour under every pixel
      c->fillConvex(ground.data(), 4, false);
      PixelRect clip{0, 0, 41, 16};  // cuts the second copy's last texels off
      for (float left : {3.f, 22.f}) {
        c->setClip(left > 10 ? &clip : nullptr);
        std::vector<Vertex> q = {{{left, 4}, tint, {0, 0}}, {{left + 37, 4}, tint, {1, 0}},
                                     {{left + 37, 9}, tint, {1, 1}}, {{left, 9}, tint, {0, 1}}};
        c->texturedQuad(c == &a ? mask : picture, q.data());
      }
      c->flush();
    }
    int differing = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 64; ++x) differing += fast.at(x, y) != reference.at(x, y);
    EXPECT_EQ(differing, 0);
    a.destroyTexture(mask);
    b.destroyTexture(picture);
  }
}

TEST(SoftwareCanvas, AnOpaqueBackdropHidesOnlyWhatItCovers) {
  // Drawn over everything before it, a backdrop lets the canvas skip that
  // work; split in two halves it never does. Both must look the same.
  struct Case {
    const char* name;
    float right;
    Rgba8 colour;
    bool clipped;
  };
  const Case cases[] = {
      {"covers all", 200, {20, 40, 80, 255}, false},
      {"last column half covered", 199.5f, {20, 40, 80, 255}, false},
      {"almost opaque", 200, {20, 40, 80, 254}, false},
      {"clipped", 200, {20, 40, 80, 255}, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Pixels whole(200, 600), halves(200, 600);  // several bands of rows
    SoftwareCanvas a(whole.target()), b(halves.target());
    for (SoftwareCanvas* c : {&a, &b}) {
      c->clear();
      auto under = outline(polygon(100.3f, 300.7f, 90, 290, 40), {250, 200, 10, 255});
      c->fillConvex(under.data(), int(under.size()), false);
      c->strokeConvex(under.data(), int(under.size()), 3);
      PixelRect clip{0, 7, 200, 580};
      if (k.clipped) c->setClip(&clip);
      if (c == &a) {
        auto backdrop = outline({{0, 0}, {k.right, 0}, {k.right, 600}, {0, 600}}, k.colour);
        c->fillConvex(backdrop.data(), 4, false);
      } else {
        auto left = outline({{0, 0}, {100, 0}, {100, 600}, {0, 600}}, k.colour);
        auto right = outline({{100, 0}, {k.right, 0}, {k.right, 600}, {100, 600}}, k.colour);
        c->fillConvex(left.data(), 4, false);
        c->fillConvex(right.data(), 4, false);
      }
      c->setClip(nullptr);
      auto over = outline(polygon(50.5f, 450.2f, 30, 20, 24), {255, 255, 255, 160});
      c->fillConvex(over.data(), int(over.size()), false);
      c->flush();
    }
    int differing = 0;
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 200; ++x) differing += whole.at(x, y) != halves.at(x, y);
    EXPECT_EQ(differing, 0);
  }
}

TEST(SoftwareCanvas, EdgesComeOutTheSameInLongRunsAndShortOnes) {
  // Long runs of edge pixels are worked out several at a time; clipped to
  // strips three pixels wide, every run is short and taken pixel by pixel.
  const Rgba8 gold{242, 193, 78, 255}, glass{80, 160, 255, 140};
  const std::vector<Shape> shapes = {
      {"circle", outline(polygon(50, 40, 33.3f, 30.1f, 48), gold), 0},
      {"turned rectangle", outline(polygon(50, 40, 38, 30, 4, 0.05f), glass), 0},
      {"rectangle on half pixels",
       outline({{10.5f, 20.25f}, {90.5f, 20.25f}, {90.5f, 60.75f}, {10.5f, 60.75f}}, glass), 0},
      {"pill stroke", outline(pill(10.2f, 20.4f, 70, 24), gold), 3},
      {"wide circle stroke", outline(polygon(50, 40, 30, 25, 40), glass), 6.5f},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    Pixels longRuns(100, 80), shortRuns(100, 80);
    SoftwareCanvas a(longRuns.target()), b(shortRuns.target());
    auto draw = [&](SoftwareCanvas& c) {
      if (shape.half > 0) c.strokeConvex(shape.v.data(), int(shape.v.size()), shape.half);
      else c.fillConvex(shape.v.data(), int(shape.v.size()), false);
    };
    a.clear();
    draw(a);
    a.flush();
    b.clear();
    for (int x = 0; x < 100; x += 3) {
      PixelRect strip{x, 0, 3, 80};
      b.setClip(&strip);
      draw(b);
    }
    b.flush();
    int differing = 0, lit = 0;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 100; ++x) {
        differing += longRuns.at(x, y) != shortRuns.at(x, y);
        lit += (longRuns.at(x, y) & 0xffffff) != 0;
      }
    EXPECT_GT(lit, 100);
    EXPECT_EQ(differing, 0);
  }
}

// ---------------------------------------------------------------------------
// Drawing only what changed: every frame painted into the kept frame must
// come out exactly as the whole frame drawn afresh, and cost what changed.

namespace {

// The software canvas, claiming that its clipped columns may differ from
// unclipped ones, so the renderer repaints changed regions in whole rows.
struct RowCanvas : SoftwareCanvas {
  using SoftwareCanvas::SoftwareCanvas;
  bool clipsColumnsExactly() const override { return false; }
};

// A small screen of every kind of shape, and a renderer of its own for each
// way of drawing it.
struct ChangingScreen {
  static constexpr int kW = 360, kH = 640;
  FontLibrary fonts{"/nonexistent-assets/fonts"};
  Runtime rt{fonts, DisplayConfig::forWindow(kW, kH)};
  std::shared_ptr<Rect> backdrop, box, bar, diamond;
  std::shared_ptr<RoundedRect> button;
  std::shared_ptr<Circle> dot;
  std::shared_ptr<Text> label, turned, stretched;
  std::shared_ptr<Line> line;
  GroupPtr list;
  std::shared_ptr<Rect> row;

  ChangingScreen() {
    Group& s = rt.stage();
    backdrop = newRect(s, 180, 320, 360, 640);
    backdrop->fill = Paint::gradient(Color::hex(0x0b1a3a), Color::hex(0x050c1f));
    box = newRect(s, 60.3f, 80.6f, 50, 30);
    box->setFillColor(Color::hex(0x3355aa, 0.8f));
    button = newRoundedRect(s, 200, 100, 120, 40, 12);
    button->setFillColor(Color::hex(0x1d2f5c));
    button->setStrokeColor(Color::hex(0xf2c14e));
    button->strokeWidth = 2;
    dot = newCircle(s, 100, 300, 22.5f);
    dot->setFillColor(Color::hex(0x6fa8ff));
    bar = newRect(s, 130, 310, 200, 14);  // over the dot
    bar->setFillColor(Color::hex(0xf2c14e, 0.7f));
    label = rt.newText(s, "<NEW", 250, 400, "TrilloraFont", 18, 0, TextAlign::Center);
    label->setFillColor(Color::hex(0xf8d26c));
    line = newLine(s, 20, 500, 120, 540);
    line->append(200, 480);
    line->strokeWidth = 3;
    line->setStrokeColor(Color::hex(0xffffff));
    // Sharp tips and a stroke: its rim reaches furthest past its corners.
    diamond = newRect(s, 300.45f, 250.55f, 20, 20);
    diamond->rotation = 45;
    diamond->setFillColor(Color::hex(0x8844cc));
    diamond->setStrokeColor(Color::hex(0xffffff));
    diamond->strokeWidth = 1.5f;
    list = newGroup(s);
    list->clip = Group::ClipBox{200, 520, 120, 60};
    row = newRect(*list, 260, 550, 100, 20);
    row->setFillColor(Color::hex(0x55aa33));
    // Textured triangles and a scaled picture, whose colours vary along a row.
    turned = rt.newText(s, "turned 0123456789", 150, 190, "TrilloraFont", 22, 0, TextAlign::Center);
    turned->rotation = 17;
    turned->setFillColor(Color::hex(0xffffff));
    stretched = rt.newText(s, "stretched wide", 170, 440, "TrilloraFont", 20, 0, TextAlign::Center);
    stretched->xScale = 1.37f;
    stretched->setFillColor(Color::hex(0xa0ffc0));
  }
};

struct Change {
  const char* name;
  std::function<void(ChangingScreen&)> apply;
  bool small;  // touches a small part of the screen
};

const std::vector<Change>& changes() {
  static const std::vector<Change> all = {
      {"nothing", [](ChangingScreen&) {}, true},
      {"a box moves by a fraction of a pixel", [](ChangingScreen& s) { s.box->x += 0.4f; }, true},
      {"a label's text changes", [](ChangingScreen& s) { s.label->setText("NEW>"); }, true},
      {"a label fades", [](ChangingScreen& s) { s.label->alpha = 0.35f; }, true},
      {"a dot under a bar turns colour", [](ChangingScreen& s) { s.dot->setFillColor(Color::hex(0xff4040)); }, true},
      {"a button turns", [](ChangingScreen& s) { s.button->rotation = 8; }, true},
      {"the dot, under a bar, is brought to the front", [](ChangingScreen& s) { s.rt.stage().toFront(s.dot.get()); }, true},
      {"a line bends", [](ChangingScreen& s) { s.line->points.back().y -= 17; }, true},
      {"a row scrolls inside its clip", [](ChangingScreen& s) { s.row->y += 23; }, true},
      {"the clip itself moves", [](ChangingScreen& s) { s.list->clip->y -= 30; }, true},
      {"a diamond's tips move", [](ChangingScreen& s) { s.diamond->y -= 0.9f; }, true},
      {"the diamond is hidden", [](ChangingScreen& s) { s.diamond->isVisible = false; }, true},
      {"a box is hidden", [](ChangingScreen& s) { s.box->isVisible = false; }, true},
      {"a box is shown again", [](ChangingScreen& s) { s.box->isVisible = true; }, true},
      {"a button is removed", [](ChangingScreen& s) { s.button->removeSelf(); }, true},
      {"a circle is added", [](ChangingScreen& s) { newCircle(s.rt.stage(), 300, 200, 9)->setFillColor(Color::hex(0xffffff)); }, true},
      {"two far apart things change at once",
       [](ChangingScreen& s) {
         s.box->y += 3;
         s.row->setFillColor(Color::hex(0x336699));
       },
       true},
      {"a dot passes over the middle of a turned label",
       [](ChangingScreen& s) { newCircle(s.rt.stage(), 151.3f, 189.6f, 4)->setFillColor(Color::hex(0xff8000)); }, true},
      {"a box passes over the middle of a stretched label", [](ChangingScreen& s) { s.box->x = 171.2f, s.box->y = 441; }, true},
      {"the backdrop changes", [](ChangingScreen& s) { s.backdrop->fill = Paint::solid(Color::hex(0x101010)); }, false},
  };
  return all;
}

template <class IncrementalCanvas>
void expectChangesPaintedExactly() {
  ChangingScreen screen;
  Pixels kept(ChangingScreen::kW, ChangingScreen::kH), fresh(ChangingScreen::kW, ChangingScreen::kH);
  IncrementalCanvas keptCanvas(kept.target());
  SoftwareCanvas freshCanvas(fresh.target());
  Renderer incremental(keptCanvas, screen.fonts, "/nonexistent-assets");
  Renderer whole(freshCanvas, screen.fonts, "/nonexistent-assets");
  const auto& first = incremental.drawChanges(screen.rt.stage(), screen.rt.display());
  ASSERT_EQ(first.size(), 1u) << "the first frame is drawn whole";
  EXPECT_EQ(first[0], (PixelRect{0, 0, ChangingScreen::kW, ChangingScreen::kH}));
  const double screenArea = double(ChangingScreen::kW) * ChangingScreen::kH;
  for (const Change& c : changes()) {
    SCOPED_TRACE(c.name);
    c.apply(screen);
    const std::vector<PixelRect> regions = incremental.drawChanges(screen.rt.stage(), screen.rt.display());
    whole.draw(screen.rt.stage(), screen.rt.display());
    double painted = 0;
    for (const PixelRect& r : regions) painted += double(r.w) * r.h;
    if (std::string(c.name) == "nothing") EXPECT_TRUE(regions.empty());
    else EXPECT_FALSE(regions.empty());
    if (c.small) {
      EXPECT_LT(painted, 0.25 * screenArea);
    }
    EXPECT_LE(regions.size(), Renderer::kMaxRegions);
    int differing = 0;
    for (size_t i = 0; i < kept.px.size(); ++i) differing += kept.px[i] != fresh.px[i];
    EXPECT_EQ(differing, 0);
    // Looked at again unchanged: nothing to paint.
    EXPECT_TRUE(incremental.drawChanges(screen.rt.stage(), screen.rt.display()).empty());
  }
}

}  // namespace

TEST(RendererChanges, RectanglesRepaintedComeOutExactlyAsTheWholeFrame) {
  expectChangesPaintedExactly<SoftwareCanvas>();
}

TEST(RendererChanges, RowsRepaintedComeOutExactlyAsTheWholeFrame) { expectChangesPaintedExactly<RowCanvas>(); }

TEST(RendererChanges, ALostFrameOrANewDisplayIsPaintedWhole) {
  struct LosingCanvas : SoftwareCanvas {
    using SoftwareCanvas::SoftwareCanvas;
    bool lose = false;
    bool frameLost() override { return std::exchange(lose, false); }
  };
  ChangingScreen screen;
  Pixels kept(ChangingScreen::kW, ChangingScreen::kH);
  LosingCanvas canvas(kept.target());
  Renderer r(canvas, screen.fonts, "/nonexistent-assets");
  const PixelRect all{0, 0, ChangingScreen::kW, ChangingScreen::kH};
  r.drawChanges(screen.rt.stage(), screen.rt.display());
  canvas.lose = true;
  EXPECT_EQ(r.drawChanges(screen.rt.stage(), screen.rt.display()), std::vector<PixelRect>{all});
  r.invalidate();
  EXPECT_EQ(r.drawChanges(screen.rt.stage(), screen.rt.display()), std::vector<PixelRect>{all});
  screen.rt.setDisplay(screen.rt.display().refit(ChangingScreen::kW, ChangingScreen::kH - 40));  // letterboxed now
  EXPECT_EQ(r.drawChanges(screen.rt.stage(), screen.rt.display()), std::vector<PixelRect>{all});
  EXPECT_TRUE(r.drawChanges(screen.rt.stage(), screen.rt.display()).empty());
}

// ---------------------------------------------------------------------------
// The host's loop: frames at most once a refresh, and only for a change.

namespace {

// A host's loop on a virtual clock: it wakes for the runtime's next timer or
// frame, and also at the odd moments of outside events (input, sound, HTTP),
// and after every wake-up asks the pacer to draw.
struct PacedLoop {
  ChangingScreen screen;
  Pixels pixels{ChangingScreen::kW, ChangingScreen::kH};
  SoftwareCanvas canvas{pixels.target()};
  Renderer renderer{canvas, screen.fonts, "/nonexistent-assets"};
  FramePacer pacer{screen.rt, renderer, canvas};
  std::mt19937 random{11};
  std::map<long long, int> framesByRefresh;
  double now = 0;

  // Runs until time `until`, with outside wake-ups on average every `eventMs`.
  void runUntil(double until, double eventMs) {
    std::exponential_distribution<double> gap(1 / eventMs);
    double nextEvent = now + gap(random);
    while (now < until) {
      now = std::min({screen.rt.nextWakeTime(), nextEvent, until});
      if (now >= nextEvent) nextEvent = now + gap(random);
      screen.rt.advanceTo(now);
      if (pacer.drawIfDue(now)) ++framesByRefresh[std::llround(std::floor(now / Runtime::kFrameMs + 1e-6))];
    }
  }
  long frames() const { return pacer.stats().frames; }
};

}  // namespace

TEST(FramePacer, AtMostOneFrameARefreshAndNoneForAStillScreen) {
  PacedLoop loop;
  loop.runUntil(100, 3);
  ASSERT_EQ(loop.frames(), 1) << "the first frame";
  // A still screen woken again and again: nothing to draw.
  loop.runUntil(3000, 2);
  EXPECT_EQ(loop.frames(), 1);
  // A label that changes every 5 ms, faster than the display shows, and a
  // slide: one frame a refresh, never two.
  int n = 0;
  loop.screen.rt.performWithDelay(
      5, [&](const TimerEvent&) { loop.screen.label->setText(std::to_string(++n)); }, 200);
  loop.screen.rt.transitionTo(loop.screen.box, {.x = 300, .time = 1000});
  const long before = loop.frames();
  loop.runUntil(4000, 2);
  const long slid = loop.frames() - before;
  EXPECT_LE(slid, long(1000 / Runtime::kFrameMs) + 2);
  EXPECT_GE(slid, long(1000 / Runtime::kFrameMs) - 2) << "a frame for every refresh while things move";
  for (const auto& [refresh, frames] : loop.framesByRefresh) EXPECT_EQ(frames, 1) << "refresh " << refresh;
  // What was last shown is what the screen now looks like.
  Pixels fresh(ChangingScreen::kW, ChangingScreen::kH);
  SoftwareCanvas freshCanvas(fresh.target());
  Renderer(freshCanvas, loop.screen.fonts, "/nonexistent-assets").draw(loop.screen.rt.stage(), loop.screen.rt.display());
  EXPECT_EQ(loop.pixels.px, fresh.px);
}

TEST(FramePacer, OneChangeIsOneFrameAndAnAnimationThatShowsNothingIsNone) {
  PacedLoop loop;
  loop.runUntil(500, 4);
  const long settled = loop.frames();
  // One change between two refreshes: shown once, at the next refresh.
  loop.screen.rt.performWithDelay(7.3, [&](const TimerEvent&) { loop.screen.dot->setFillColor(Color::hex(0xff0000)); });
  loop.runUntil(1500, 4);
  EXPECT_EQ(loop.frames(), settled + 1);
  // A tween on a hidden object and a frame listener that changes nothing
  // keep the runtime animating, yet no frame looks any different.
  loop.screen.box->isVisible = false;
  loop.screen.rt.markDirty();  // (as a timer or a touch would)
  loop.runUntil(1600, 4);
  const long hidden = loop.frames();
  loop.screen.rt.transitionTo(loop.screen.box, {.x = 10, .time = 1000});
  int listener = loop.screen.rt.addFrameListener([](double) {});
  loop.runUntil(2600, 4);
  EXPECT_EQ(loop.frames(), hidden);
  EXPECT_GT(loop.pacer.stats().unchanged, 50);
  loop.screen.rt.removeFrameListener(listener);
}

TEST(FramePacer, APulsingLabelCostsItsRowsNotTheScreen) {
  PacedLoop loop;
  loop.runUntil(100, 10);
  loop.pacer.resetStats();
  // The home screen's marker: a fade and a drift, again and again.
  loop.screen.rt.performWithDelay(
      400,
      [&](const TimerEvent&) {
        loop.screen.label->alpha = 0;
        loop.screen.rt.transitionTo(loop.screen.label, {.x = 230, .alpha = 0.65f, .time = 350});
      },
      5);
  loop.runUntil(2200, 10);
  const FramePacer::Stats& s = loop.pacer.stats();
  ASSERT_GT(s.frames, 60);
  EXPECT_LT(s.pixels / s.outputPixels, 0.1);
}

// The headless host's redraw check: a change the runtime was told of is no
// fault, one it was not told of is noted, with where it shows.
TEST(HeadlessRedrawCheck, NotesAChangeMadeWithoutAskingForAFrame) {
  HeadlessHost host(360, 640, "/nonexistent-assets");
  Runtime& rt = host.runtime();
  auto box = newRect(rt.stage(), 100, 100, 40, 40);
  host.checkRedraws(true);
  rt.performWithDelay(50, [&](const TimerEvent&) { box->x = 200; });   // a timer asks for a frame
  rt.transitionTo(box, {.alpha = 0.5f, .time = 100, .delay = 100});   // so does a tween
  host.advance(400);
  EXPECT_TRUE(host.missedRedraws().empty());
  rt.performQuietly(50, [&](const TimerEvent&) { box->y = 300; });    // a quiet one does not
  host.advance(400);
  ASSERT_EQ(host.missedRedraws().size(), 1u);
  const HeadlessHost::MissedRedraw& m = host.missedRedraws()[0];
  EXPECT_NEAR(m.time, 450, 1);
  EXPECT_LE(m.region.y, 100) << "the box where it was";
  EXPECT_GE(m.region.bottom(), 300 + 20) << "and where it went";
  rt.performQuietly(50, [&](const TimerEvent&) { box->x = 10; rt.markDirty(); });  // unless it says so
  host.advance(400);
  EXPECT_EQ(host.missedRedraws().size(), 1u);
}
