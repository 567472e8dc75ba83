/*
 * Checks the easing curves and the tween engine on bare display objects, with no runtime or host.
 * Tweens are started at a stated time, a small clock steps them to later times, and the objects'
 * properties are read back. The cases cover delays, chaining, the several ways to cancel, pausing,
 * and objects removed in mid-flight.
 */
#include <gtest/gtest.h>

#include "platform/tween.h"

using namespace trillora;

namespace {
// update hands back the time to use while completion callbacks run, which may be earlier than the
// step's target. step keeps it in now for them and then moves now on to the target.
struct Clock {
  Tweens tweens;
  double now = 0;
  void step(double t) {
    tweens.update(t, [this](double v) { now = v; });
    now = t;
  }
};
}  // namespace

TEST(Tweens, EveryEasingStartsAtZeroAndEndsAtOne) {
  // Walks the enum by number, so an easing placed outside the range from Linear to InOutElastic
  // would not be tested.
  for (int e = int(Easing::Linear); e <= int(Easing::InOutElastic); ++e) {
    EXPECT_NEAR(ease(Easing(e), 0), 0, 1e-9) << e;
    EXPECT_NEAR(ease(Easing(e), 1), 1, 1e-9) << e;
  }
  EXPECT_NEAR(ease(Easing::InOutQuad, 0.5), 0.5, 1e-9);
  EXPECT_LT(ease(Easing::InBack, 0.2), 0);      // back pulls away first
  EXPECT_GT(ease(Easing::OutElastic, 0.2), 1);  // elastic overshoots
}

TEST(Tweens, ToAndFromReachTheirTargetsWithDelay) {
  Clock c;
  auto a = std::make_shared<Rect>(0, 0, 10, 10);
  auto b = std::make_shared<Rect>(100, 0, 10, 10);
  bool done = false;
  c.tweens.to(0, a, {.x = 50.f, .alpha = 0.f, .time = 100, .delay = 50, .onComplete = [&] { done = true; }});
  c.tweens.from(0, b, {.x = 0.f, .time = 200});
  EXPECT_FLOAT_EQ(b->x, 0);  // "from" jumps to the given state at once
  c.step(50);
  EXPECT_FLOAT_EQ(a->x, 0);
  c.step(100);
  // The delay ends at 50, so at 100 the tween is 50 of 100 ms in, halfway to its target of 50.
  EXPECT_FLOAT_EQ(a->x, 25);
  EXPECT_FLOAT_EQ(b->x, 50);
  c.step(1000);
  EXPECT_FLOAT_EQ(a->x, 50);
  EXPECT_FLOAT_EQ(a->alpha, 0);
  EXPECT_FLOAT_EQ(b->x, 100);
  EXPECT_TRUE(done);
}

TEST(Tweens, AChainedTweenStartsAtTheEndOfTheOneBefore) {
  Clock c;
  auto a = std::make_shared<Rect>(0, 0, 10, 10);
  c.tweens.to(0, a, {.x = 100.f, .time = 100, .onComplete = [&] {
                       // now is 100 here, when the first tween ended, and not 150. The second one
                       // thus runs from 100 to 200 and stands at 150 when the step is done.
                       c.tweens.to(c.now, a, {.x = 200.f, .time = 100});
                     }});
  c.step(150);  // a late frame: the second tween is already 50 ms in
  EXPECT_FLOAT_EQ(a->x, 150);
}

TEST(Tweens, CancelByHandleObjectTagAndAll) {
  Clock c;
  auto a = std::make_shared<Rect>(0, 0, 10, 10), b = std::make_shared<Rect>(0, 0, 10, 10);
  auto h = c.tweens.to(0, a, {.x = 100.f, .time = 100});
  c.tweens.to(0, a, {.y = 100.f, .time = 100});
  c.tweens.to(0, b, {.x = 100.f, .time = 100, .tag = "t"});
  c.tweens.to(0, b, {.y = 100.f, .time = 100});
  // Stops only a's x tween; its y tween has a handle of its own and runs on to 100.
  c.tweens.cancel(h);
  c.tweens.cancelTag("t");
  c.step(100);
  EXPECT_FLOAT_EQ(a->x, 0);
  EXPECT_FLOAT_EQ(a->y, 100);
  EXPECT_FLOAT_EQ(b->x, 0);
  EXPECT_FLOAT_EQ(b->y, 100);
  c.tweens.to(100, a, {.x = 5.f, .time = 10});
  c.tweens.cancel(a.get());
  c.tweens.to(100, b, {.x = 5.f, .time = 10});
  c.tweens.cancelAll();
  c.step(200);
  EXPECT_FLOAT_EQ(a->x, 0);
  EXPECT_FLOAT_EQ(b->x, 0);
}

TEST(Tweens, PauseAndResumeShiftTheRestOfTheAnimation) {
  Clock c;
  auto a = std::make_shared<Rect>(0, 0, 10, 10);
  c.tweens.to(0, a, {.x = 100.f, .time = 100, .tag = "p"});
  c.step(50);
  c.tweens.pauseTag("p", c.now);
  c.step(500);
  EXPECT_FLOAT_EQ(a->x, 50);
  c.tweens.resumeAll(c.now);
  c.step(525);
  // Paused halfway with 50 ms left and resumed at 500, the tween is 75 of 100 ms in at 525.
  EXPECT_FLOAT_EQ(a->x, 75);
}

TEST(Tweens, RemovingTheObjectStopsItsTweensWithoutCompletion) {
  Clock c;
  auto parent = std::make_shared<Group>();
  auto a = newRect(*parent, 0, 0, 10, 10);
  bool done = false;
  c.tweens.to(0, a, {.x = 100.f, .time = 100, .onComplete = [&] { done = true; }});
  c.step(50);
  // The test still holds a, so the tween has to end because of the removal itself, not because the
  // object is gone.
  a->removeSelf();
  float x = a->x;
  c.step(200);
  EXPECT_FLOAT_EQ(a->x, x);
  EXPECT_FALSE(done);
  EXPECT_EQ(c.tweens.count(), 0u);
}
