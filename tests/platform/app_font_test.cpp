// The app's own font as the renderer draws it: its "{" and "}" are arrows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/headless/headless_host.h"

using namespace trillora;

namespace {

// The ink of one character drawn large and white on black: per row, how
// wide it is and where its middle lies.
struct Ink {
  int top = -1, bottom = -1, left = 1 << 20, right = -1;
  std::vector<int> widths;  // per row from top to bottom
  double centroidX = 0;
};

Ink inkOf(const std::string& text) {
  HeadlessHost host(360, 640, TRILLORA_TEST_ASSETS);
  Runtime& rt = host.runtime();
  auto t = rt.newText(rt.stage(), text, 180, 200, "TrilloraFont", 160, 0, TextAlign::Center);
  t->setFillColor(Color::hex(0xffffff));
  host.render();
  Ink ink;
  double mass = 0, moment = 0;
  for (int y = 0; y < 640; ++y) {
    int first = -1, last = -1;
    for (int x = 0; x < 360; ++x) {
      const int v = int((host.pixel(x, y) >> 16) & 255);
      if (v < 128) continue;
      if (first < 0) first = x;
      last = x;
      mass += v;
      moment += double(v) * x;
    }
    if (first < 0) continue;
    if (ink.top < 0) ink.top = y;
    ink.bottom = y;
    ink.left = std::min(ink.left, first);
    ink.right = std::max(ink.right, last);
    ink.widths.resize(size_t(y - ink.top + 1), 0);
    ink.widths.back() = last - first + 1;
  }
  ink.centroidX = mass > 0 ? moment / mass : 0;
  return ink;
}

}  // namespace

TEST(AppFont, DrawsTheBracesAsAnUpAndADownArrow) {
  if (!std::filesystem::exists(std::filesystem::path(TRILLORA_TEST_ASSETS) / "fonts/TrilloraFont.ttf"))
    GTEST_SKIP() << "no generated fonts in this build";
  for (const auto& [text, up] : {std::pair<std::string, bool>{"{", true}, {"}", false}}) {
    SCOPED_TRACE(text);
    const Ink ink = inkOf(text);
    ASSERT_GT(ink.bottom - ink.top, 60);
    const int width = ink.right - ink.left + 1, height = ink.bottom - ink.top + 1;
    // Upright and even on both sides, as an arrow is and a brace is not.
    EXPECT_NEAR(ink.centroidX, (ink.left + ink.right) / 2.0, 0.04 * width);
    // The head is the widest part: at the top of an up arrow, the bottom of a down one.
    const auto widest = std::max_element(ink.widths.begin(), ink.widths.end()) - ink.widths.begin();
    if (up)
      EXPECT_LT(widest, 0.45 * height);
    else
      EXPECT_GT(widest, 0.55 * height);
    // The shaft, half way, is a fraction of the head's width.
    EXPECT_LT(ink.widths[size_t(height / 2)], width / 3);
  }
}
