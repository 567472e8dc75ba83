#include <gtest/gtest.h>

#include "gestures.h"
#include "platform/widgets/scroll_view.h"

using namespace trillora;
using namespace trillora::testing;

namespace {

struct ScrollFixture : ::testing::Test {
  HeadlessHost host{360, 640, "/nonexistent-assets"};
  Runtime& rt = host.runtime();
  std::shared_ptr<ScrollView> sv;

  // A 320 × 300 frame at (20, 100) over 30 bands 40 tall: 1200 of content.
  void SetUp() override {
    ScrollView::Options o;
    o.x = 20;
    o.y = 100;
    o.width = 320;
    o.height = 300;
    sv = ScrollView::create(rt, rt.stage(), o);
    for (int i = 0; i < 30; ++i) {
      auto band = newRect(sv->content(), 160, 20 + 40.f * float(i), 320, 40);
      band->setFillColor(Color::rgb(0.1f, 0.2f, 0.3f + 0.02f * float(i)));
    }
  }
  bool resting() { return !sv->moving() && !rt.animating(); }
};

TEST_F(ScrollFixture, ContentFollowsAFingerAndStopsWhereASlowDragLetsGo) {
  EXPECT_FLOAT_EQ(sv->contentHeight(), 1200);
  EXPECT_FLOAT_EQ(sv->maxScrollY(), 900);
  drag(host, 1, 180, 350, 180, 250, 300, 150);
  // It follows the finger once the touch has moved past the tap distance.
  EXPECT_GT(sv->scrollY(), 100 - ScrollView::kDragSlop - 2);
  EXPECT_LE(sv->scrollY(), 100);
  EXPECT_FLOAT_EQ(sv->content().y, -sv->scrollY());
  float after = sv->scrollY();
  host.advance(1000);
  EXPECT_FLOAT_EQ(sv->scrollY(), after);  // a finger at rest lets go without a fling
}

TEST_F(ScrollFixture, AFlingGlidesOnSlowsAndThenLeavesTheRuntimeIdle) {
  drag(host, 1, 180, 380, 180, 230, 100);
  float atRelease = sv->scrollY();
  EXPECT_TRUE(sv->moving());
  host.advance(100);
  EXPECT_GT(sv->scrollY(), atRelease);
  double took = advanceUntil(host, [&] { return resting(); });
  EXPECT_LT(took, 5000);
  EXPECT_GT(sv->scrollY(), atRelease + 100);  // momentum carried it well past the finger
  EXPECT_LE(sv->scrollY(), sv->maxScrollY());
  EXPECT_FALSE(rt.animating());  // no frame listener left behind
}

TEST_F(ScrollFixture, EdgesStretchUnderTheFingerAndSpringBackExactly) {
  drag(host, 1, 180, 150, 180, 300, 300, 120);  // pull down at the top
  EXPECT_LT(sv->scrollY(), -20);
  EXPECT_GT(sv->scrollY(), -140);  // resisted: less than the finger's 140 past the slop
  advanceUntil(host, [&] { return !sv->moving(); }, 2000);
  EXPECT_FLOAT_EQ(sv->scrollY(), 0);

  // A hard fling towards the end runs past it, then comes back to it.
  sv->scrollToY(700);
  float furthest = 0;
  drag(host, 2, 180, 390, 180, 110, 80);
  advanceUntil(host, [&] {
    furthest = std::max(furthest, sv->scrollY());
    return !sv->moving();
  });
  EXPECT_GT(furthest, sv->maxScrollY() + 1);
  EXPECT_FLOAT_EQ(sv->scrollY(), sv->maxScrollY());
}

TEST_F(ScrollFixture, ScrollsByCodeOverATimeToTheTopAndToTheEnd) {
  int arrived = 0;
  sv->scrollToY(500, 400, [&] { ++arrived; });
  host.advance(200);
  EXPECT_GT(sv->scrollY(), 0);
  EXPECT_LT(sv->scrollY(), 500);
  EXPECT_TRUE(sv->moving());
  host.advance(210);
  EXPECT_FLOAT_EQ(sv->scrollY(), 500);
  EXPECT_EQ(arrived, 1);
  sv->scrollToEnd();
  EXPECT_FLOAT_EQ(sv->scrollY(), 900);
  sv->scrollToY(5000);  // clamped to the content
  EXPECT_FLOAT_EQ(sv->scrollY(), 900);
  sv->scrollToTop(300, [&] { ++arrived; });
  host.advance(100);
  tap(host, 1, 180, 250);  // a finger interrupts: it stops there, and `done` never runs
  host.advance(1000);
  EXPECT_GT(sv->scrollY(), 0);
  EXPECT_EQ(arrived, 1);
}

TEST_F(ScrollFixture, TapsReachTheContentAndNeverWhatLiesBelowTheFrame) {
  int below = 0, child = 0;
  auto under = newRect(rt.stage(), 180, 320, 360, 640);
  rt.stage().toBack(under.get());
  under->addTapListener([&](const TapEvent&) { return ++below, true; });
  under->addTouchListener([&](const TouchEvent&) { return ++below, true; });
  auto item = newRect(sv->content(), 60, 60, 80, 40);
  item->addTapListener([&](const TapEvent&) { return ++child, true; });
  tap(host, 1, 80, 160);  // on the item (frame top 100 + 60)
  EXPECT_EQ(child, 1);
  tap(host, 2, 300, 300);  // on bare content
  drag(host, 3, 80, 300, 80, 180, 200, 100);  // a drag is no tap
  EXPECT_EQ(child, 1);
  EXPECT_EQ(below, 0);
}

TEST_F(ScrollFixture, ShadesDarkenTheFootAndAHiddenBarNeverShows) {
  ScrollView::Options o;
  o.x = 0;
  o.y = 0;
  o.width = 360;
  o.height = 200;
  o.footShade = 60;
  o.hideScrollBar = true;
  auto shaded = ScrollView::create(rt, rt.stage(), o);
  auto white = newRect(shaded->content(), 180, 400, 360, 800);
  white->setFillColor(Color::rgb(1, 1, 1));
  drag(host, 1, 180, 180, 180, 60, 100);
  EXPECT_FALSE(shaded->scrollBar()->isVisible);
  host.render();
  auto red = [&](int px, int py) { return int((host.pixel(px, py) >> 16) & 255); };
  EXPECT_GT(red(180, 60), 240);  // above the shade: the content itself
  EXPECT_LT(red(180, 198), 40);  // at the foot: nearly black
  EXPECT_GT(red(180, 160), red(180, 190));
}

TEST_F(ScrollFixture, RemovingTheViewMidGlideStopsEverythingSafely) {
  drag(host, 1, 180, 380, 180, 180, 80);
  host.advance(50);
  ASSERT_TRUE(sv->moving());
  sv->removeSelf();
  host.advance(3000);
  EXPECT_FALSE(rt.animating());

  // Dropped without being removed, with its parent, mid-scroll.
  auto holder = newGroup(rt.stage());
  ScrollView::Options o;
  auto other = ScrollView::create(rt, *holder, o);
  newRect(other->content(), 100, 500, 100, 1000);
  other->scrollToY(400, 1000);
  host.advance(100);
  rt.stage().detach(holder.get());
  holder.reset();
  other.reset();
  host.advance(2000);
  EXPECT_FALSE(rt.animating());
}

}  // namespace
