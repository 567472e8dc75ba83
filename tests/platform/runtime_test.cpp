/*
 * Checks how a window is laid out and how the runtime passes on touches, taps and keys, draws
 * frames and survives suspension. The layout tests call DisplayConfig directly. The rest share a
 * fixture that feeds a Runtime through a headless host: a test builds objects on the stage, sends
 * touches or keys, moves the clock with advance, and then reads what the listeners recorded. Time
 * passes by the amounts given to advance, so exact times and frame counts can be expected.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/headless/headless_host.h"

using namespace trillora;

TEST(DisplayConfig, ContentHeightFollowsTheAspectWithTheTallPhoneFactor) {
  // Heights are in units of a 360-wide content area, cut down to whole numbers. 1000x1999 gives
  // 719.64, so 719. From an aspect of 2 upwards the height is also multiplied by 0.92, so
  // 1000x2000 gives 720 × 0.92 = 662.4, so 662, less than the slightly shorter window gets.
  struct Case { int w, h, height; } cases[] = {
      {1000, 2000, 662}, {1000, 1999, 719}, {1080, 1920, 640}, {1080, 2400, 736}, {450, 800, 640}, {360, 640, 640}};
  for (auto& c : cases) EXPECT_EQ(DisplayConfig::forWindow(c.w, c.h).contentHeight, c.height) << c.w << "x" << c.h;
}

TEST(DisplayConfig, LetterboxCentresTheContentAndPicksImageVariants) {
  DisplayConfig c = DisplayConfig::forWindow(1080, 2400);
  // 1080 pixels over 360 units gives 3. The content then fills 736 × 3 = 2208 of the 2400 pixels,
  // which leaves 96 above and 96 below.
  EXPECT_FLOAT_EQ(c.scale, 3);
  EXPECT_FLOAT_EQ(c.offsetX, 0);
  EXPECT_FLOAT_EQ(c.offsetY, (2400 - 736 * 3) / 2.f);  // the 8 % band, half above, half below
  EXPECT_EQ(c.imageSuffix(), "@4x");
  // 540 / 360 is a scale of 1.5 and takes the @2x images, so a scale between two variants goes to
  // the larger one.
  EXPECT_EQ(DisplayConfig::forWindow(540, 960).imageSuffix(), "@2x");
  EXPECT_EQ(DisplayConfig::forWindow(360, 640).imageSuffix(), "");
  // A window smaller than the content gets a sane minimum.
  DisplayConfig tiny = DisplayConfig::forWindow(10, 5);
  EXPECT_GE(tiny.pixelWidth, DisplayConfig::kMinPixelWidth);
  EXPECT_GE(tiny.pixelHeight, DisplayConfig::kMinPixelHeight);
  EXPECT_GT(tiny.contentHeight, 0);
  // A window wider than a tablet (a landscape desktop window) keeps a
  // tablet's content area, pillarboxed, so no screen is laid out cut short.
  for (auto [w, h] : {std::pair{1600, 900}, {800, 800}, {5000, 10}}) {
    DisplayConfig c = DisplayConfig::forWindow(w, h);
    EXPECT_EQ(c.contentHeight, DisplayConfig::kMinContentHeight) << w << "x" << h;
    // The content may not overrun the window's height; the 0.01 only absorbs float rounding.
    EXPECT_LE(c.contentHeight * c.scale, c.pixelHeight + 0.01f) << w << "x" << h;
    EXPECT_GE(c.offsetX, 0) << w << "x" << h;
  }
  EXPECT_EQ(DisplayConfig::forWindow(1536, 2048).contentHeight, 480);  // a 4:3 tablet, as the formula gives
  // Resizing keeps the laid-out content height and letterboxes the rest.
  DisplayConfig wide = DisplayConfig::forWindow(450, 800).refit(1600, 800);
  // The 640 laid out for 450x800 is kept, so the height sets the scale: 800 / 640 = 1.25. The
  // content is then 360 × 1.25 = 450 pixels wide, with 575 left over on either side.
  EXPECT_EQ(wide.contentHeight, 640);
  EXPECT_FLOAT_EQ(wide.scale, 1.25f);
  EXPECT_FLOAT_EQ(wide.offsetX, (1600 - 450) / 2.f);
}

// Gives a test its own 360x640 host, so one stage unit is one pixel. rt is bound to the runtime
// inside host, so host has to be declared first.
class RuntimeTest : public ::testing::Test {
 protected:
  HeadlessHost host{360, 640, "/nonexistent-assets"};
  Runtime& rt = host.runtime();
};

TEST_F(RuntimeTest, TouchGoesToTheTopMostListenerAndAHandledLayerSwallowsIt) {
  std::vector<std::string> got;
  auto below = newRect(rt.stage(), 180, 320, 360, 640);
  below->addTouchListener([&](const TouchEvent& e) { got.push_back("below"); return true; });
  auto passThrough = newRect(rt.stage(), 180, 320, 100, 100);
  passThrough->addTouchListener([&](const TouchEvent&) { got.push_back("pass"); return false; });
  host.touch(1, TouchPhase::Began, 180, 320);
  host.touch(1, TouchPhase::Ended, 180, 320);
  // passThrough was added last and so is asked first, but it returns false and the touch falls
  // through to below. Having taken Began, below alone gets Ended, which is why "pass" appears
  // once.
  EXPECT_EQ(got, (std::vector<std::string>{"pass", "below", "below"}));

  got.clear();
  auto layer = newRect(rt.stage(), 180, 320, 360, 640);
  layer->alpha = 0;
  layer->isHitTestable = true;  // invisible, but it still takes touches
  layer->swallowTouches();
  host.touch(2, TouchPhase::Began, 180, 320);
  host.touch(2, TouchPhase::Ended, 180, 320);
  EXPECT_TRUE(got.empty());
  layer->removeSelf();
  // (10, 10) lies outside passThrough's box, which spans 130 to 230 across, so only the
  // full-screen rect can answer.
  host.touch(3, TouchPhase::Began, 10, 10);
  EXPECT_EQ(got, (std::vector<std::string>{"below"}));
}

TEST_F(RuntimeTest, TheObjectThatTookATouchGetsItsLaterPhasesWithStartPosition) {
  std::vector<TouchEvent> got;
  auto area = newRect(rt.stage(), 50, 50, 100, 100);
  area->addTouchListener([&](const TouchEvent& e) { got.push_back(e); return true; });
  host.touch(7, TouchPhase::Began, 20, 30);
  host.advance(16);
  host.touch(7, TouchPhase::Moved, 300, 500);  // far outside the area
  // Both later phases lie outside the 0 to 100 box. They still arrive because the listener
  // returned true for Began.
  host.touch(7, TouchPhase::Ended, 310, 510);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2].phase, TouchPhase::Ended);
  EXPECT_FLOAT_EQ(got[2].xStart, 20);
  EXPECT_FLOAT_EQ(got[2].yStart, 30);
  EXPECT_FLOAT_EQ(got[2].x, 310);
  EXPECT_DOUBLE_EQ(got[1].time, 16);
}

TEST_F(RuntimeTest, TapsFireOnlyForShortStrokesAndInvisibleObjectsMissThem) {
  int taps = 0, hiddenTaps = 0;
  auto button = newRect(rt.stage(), 100, 100, 80, 40);
  button->addTapListener([&](const TapEvent&) { ++taps; return true; });
  // Lies exactly over the button and was added later, so it would take the taps first if invisible
  // objects were hit.
  auto hidden = newRect(rt.stage(), 100, 100, 80, 40);
  hidden->isVisible = false;
  hidden->addTapListener([&](const TapEvent&) { ++hiddenTaps; return true; });
  host.touch(1, TouchPhase::Began, 100, 100);
  // A stroke of 4 across and 3 down moves 5 units, which still counts as a tap.
  host.touch(1, TouchPhase::Ended, 104, 103);
  host.touch(2, TouchPhase::Began, 100, 100);
  host.touch(2, TouchPhase::Ended, 100, 130);  // a drag, not a tap
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(hiddenTaps, 0);
}

TEST_F(RuntimeTest, AHandlerThatRemovesItsObjectIsSafe) {
  auto group = newGroup(rt.stage());
  auto a = newRect(*group, 50, 50, 100, 100);
  int calls = 0;
  a->addTouchListener([&](const TouchEvent&) {
    ++calls;
    group->removeSelf();  // takes a with it, while its handler runs
    return true;
  });
  rt.transitionTo(a, {.x = 300.f, .time = 1000});
  // Began runs the handler, which removes a's parent. Ended must then find no listener, so calls
  // stays at 1, and the tween running on a has to go as well.
  host.touch(1, TouchPhase::Began, 50, 50);
  host.touch(1, TouchPhase::Ended, 50, 50);
  host.advance(2000);
  EXPECT_EQ(calls, 1);
  // The test's own pointer keeps a alive after its removal, so its state can still be read here.
  EXPECT_TRUE(a->removed());
  EXPECT_FALSE(a->hasTouchListener());
  EXPECT_EQ(rt.tweens().count(), 0u);
}

TEST_F(RuntimeTest, TheAppWideKeyHandlerSeesEveryKeyThenTheNewestListener) {
  std::vector<std::string> got;
  // Returning false lets the key go on to the listeners; the newest of them returns true, which
  // keeps it from the older one.
  rt.setAppKeyHandler([&](const KeyEvent& e) { got.push_back("app:" + e.name); return false; });
  int older = rt.addKeyListener([&](const KeyEvent&) { got.push_back("older"); return true; });
  int newer = rt.addKeyListener([&](const KeyEvent&) { got.push_back("newer"); return true; });
  EXPECT_TRUE(rt.key({"back", KeyEvent::Phase::Up}));
  rt.removeKeyListener(newer);
  rt.key({"down", KeyEvent::Phase::Down});
  EXPECT_EQ(got, (std::vector<std::string>{"app:back", "newer", "app:down", "older"}));
  // removeKeyListener zeroes the id it is handed, so the caller is not left holding a dead one.
  EXPECT_EQ(newer, 0);
  rt.removeKeyListener(older);
}

TEST_F(RuntimeTest, AnIdleScreenDrawsNoFramesAfterTheFirst) {
  newRect(rt.stage(), 100, 100, 50, 50);
  host.advance(100);
  long first = host.framesDrawn();
  EXPECT_EQ(first, 1);
  host.advance(5000);
  EXPECT_EQ(host.framesDrawn(), first);
  // A tween makes frames until it ends, then the screen idles again.
  auto r = newRect(rt.stage(), 0, 0, 10, 10);
  rt.transitionTo(r, {.x = 100.f, .time = 500});
  host.advance(1000);
  long moving = host.framesDrawn() - first;
  // 500 ms at 60 frames a second is about 30 frames; the range leaves room for the frames at
  // either end of the tween.
  EXPECT_GE(moving, 29);
  EXPECT_LE(moving, 33);
  long after = host.framesDrawn();
  host.advance(5000);
  EXPECT_EQ(host.framesDrawn(), after);
}

TEST_F(RuntimeTest, FrameListenersRunEveryFrameUntilRemoved) {
  int frames = 0;
  int id = rt.addFrameListener([&](double) { ++frames; });
  host.advance(1000);
  EXPECT_NEAR(frames, 60, 1);
  rt.removeFrameListener(id);
  host.advance(1000);
  EXPECT_NEAR(frames, 60, 1);
}

TEST_F(RuntimeTest, WhileSuspendedTheAppClockStandsStillAndEverythingGoesOnWhereItStopped) {
  std::vector<SystemEvent> heard;
  rt.setSystemHandler([&](SystemEvent e) { heard.push_back(e); });
  std::vector<double> fired;
  // The last argument is the number of firings, and 0 means it repeats without end.
  rt.performWithDelay(100, [&](const TimerEvent& e) { fired.push_back(e.due); }, 0);
  auto r = newRect(rt.stage(), 0, 0, 10, 10);
  rt.transitionTo(r, {.x = 100.f, .time = 1000});
  int frames = 0;
  rt.addFrameListener([&](double) { ++frames; });
  host.advance(250);
  ASSERT_EQ(fired, (std::vector<double>{100, 200}));
  const float x = r->x;

  rt.system(SystemEvent::Suspend);
  rt.system(SystemEvent::Suspend);  // told twice: still one suspension
  const int framesThen = frames;
  host.advance(5000);
  EXPECT_TRUE(rt.suspended());
  // The two clocks part here: the host has gone on to 250 + 5000 = 5250 while the app stays at
  // 250.
  EXPECT_EQ(rt.now(), 250);
  EXPECT_EQ(rt.hostTime(), 5250);
  EXPECT_EQ(fired.size(), 2u);
  EXPECT_EQ(r->x, x);
  EXPECT_EQ(frames, framesThen);
  EXPECT_TRUE(std::isinf(rt.nextWakeTime()));  // a host may sleep

  rt.system(SystemEvent::Resume);
  rt.system(SystemEvent::Resume);
  // The next frame, on the host's clock.
  EXPECT_GT(rt.nextWakeTime(), 5250);
  EXPECT_LE(rt.nextWakeTime(), 5250 + Runtime::kFrameMs);
  host.advance(100);
  EXPECT_EQ(rt.now(), 350);
  EXPECT_EQ(fired, (std::vector<double>{100, 200, 300}));
  // After 350 of 1000 ms the linear move to 100 has reached 35. The tolerance is there because x
  // changes only on frames.
  EXPECT_NEAR(r->x, 35, 0.5);
  // Host time 5360 less the 5000 ms spent suspended is app time 360.
  EXPECT_EQ(rt.appTimeAt(rt.hostTime() + 10), 360);
  EXPECT_EQ(heard, (std::vector<SystemEvent>{SystemEvent::Suspend, SystemEvent::Resume}));

  // A touch is stamped on the app clock.
  double touched = -1;
  auto pad = newRect(rt.stage(), 180, 320, 100, 100);
  pad->addTouchListener([&](const TouchEvent& e) { touched = e.time; return true; });
  host.touch(1, TouchPhase::Began, 180, 320);
  EXPECT_EQ(touched, 350);
}
