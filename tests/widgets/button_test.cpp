/*
 * Checks when a Button runs its onTap and when touches go through to what lies beneath it. The
 * fixture lays a stage-sized rectangle that counts what reaches it; each test then puts a button
 * over it, plays gestures on the headless host and compares the counts.
 */
#include <gtest/gtest.h>

#include "gestures.h"
#include "platform/widgets/button.h"

using namespace trillora;
using namespace trillora::testing;

namespace {

struct ButtonFixture : ::testing::Test {
  HeadlessHost host{360, 640, "/nonexistent-assets"};
  Runtime& rt = host.runtime();
  int taps = 0, belowTouches = 0, belowTaps = 0;
  std::shared_ptr<Rect> below;

  void SetUp() override {
    below = newRect(rt.stage(), 180, 320, 360, 640);
    // Counts Began alone, so one finger adds one however often it moves, but returns true for
    // every phase.
    below->addTouchListener([this](const TouchEvent& e) { return e.phase == TouchPhase::Began ? (++belowTouches, true) : true; });
    below->addTapListener([this](const TapEvent&) { return ++belowTaps, true; });
  }
  std::shared_ptr<Button> make(Button::Options o) {
    // Replaces any onTap the test had set. The options come by value, so the caller's copy stays
    // as it was and can be altered for a second button.
    o.onTap = [this] { ++taps; };
    return Button::create(rt, rt.stage(), o);
  }
};

TEST_F(ButtonFixture, ATapActsOnceWithThePressedLookWhileHeldAndNothingBelowSeesIt) {
  Button::Options o;
  o.x = 180;
  o.y = 300;
  o.label = "GOT IT!";
  auto b = make(o);
  host.touch(1, TouchPhase::Began, 180, 300);
  EXPECT_TRUE(b->pressed());
  EXPECT_NE(b->box()->fill.color.r, o.fill->color.r);  // turned towards gold
  host.advance(80);
  host.touch(1, TouchPhase::Ended, 182, 301);
  EXPECT_FALSE(b->pressed());
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(b->labelText(), "GOT IT!");
  drag(host, 2, 180, 300, 180, 360, 200);  // dragged off: no tap
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(belowTouches + belowTaps, 0);
}

TEST_F(ButtonFixture, ALargerTapAreaTakesTapsAroundAPictureOrLabel) {
  Button::Options o;
  o.x = 300;
  o.y = 500;
  o.width = 40;
  o.height = 20;
  o.fill.reset();
  o.label = "DEMO";
  o.tapWidth = 90;
  o.tapHeight = 58;
  auto b = make(o);
  // The tap area spans x 255 to 345 and y 471 to 529, so (260, 525) is inside it; the box spans
  // only 280 to 320 and 490 to 510.
  tap(host, 1, 300 - 40, 500 + 25);  // outside the label's box, inside the tap area
  EXPECT_EQ(taps, 1);
  tap(host, 2, 300 - 50, 500);  // outside both
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(belowTaps, 1);
}

TEST_F(ButtonFixture, DisabledOrPassingTouchesItLetsSwipesThrough) {
  Button::Options o;
  o.x = 180;
  o.y = 100;
  auto b = make(o);
  b->setEnabled(false);
  tap(host, 1, 180, 100);
  EXPECT_EQ(taps, 0);
  EXPECT_EQ(belowTaps, 1);

  o.y = 200;
  o.passTouches = true;
  auto p = make(o);
  drag(host, 2, 180, 200, 180, 320, 150);  // a swipe may begin on it
  // One touch came through the disabled button and one from this swipe.
  EXPECT_EQ(belowTouches, 2);
  EXPECT_EQ(taps, 0);
  tap(host, 3, 180, 200);
  EXPECT_EQ(taps, 1);
  EXPECT_TRUE(p->pressed());  // a short flash
  host.advance(200);
  EXPECT_FALSE(p->pressed());
}

TEST_F(ButtonFixture, AnActionThatRemovesItsButtonIsSafe) {
  Button::Options o;
  o.x = 180;
  o.y = 300;
  std::shared_ptr<Button> b;
  o.onTap = [&] {
    b->removeSelf();
    b.reset();
  };
  // Not built with make(), which would put the tap counter in place of this onTap.
  b = Button::create(rt, rt.stage(), o);
  tap(host, 1, 180, 300);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(belowTaps, 0);
}

}  // namespace
