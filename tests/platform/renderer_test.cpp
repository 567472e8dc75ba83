#include <gtest/gtest.h>

#include "platform/headless/headless_host.h"

using namespace trillora;

namespace {
struct Rgb { int r, g, b; };
Rgb rgbAt(HeadlessHost& h, int x, int y) {
  uint32_t p = h.pixel(x, y);
  return {int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)};
}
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
