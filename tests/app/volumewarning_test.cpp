#include <gtest/gtest.h>

#include "app/appexit.h"
#include "app/volumewarning.h"
#include "platform/headless/headless_host.h"
#include "platform/native/headless_native.h"

using namespace trillora;

class VolumeWarningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screenButton = newRect(rt.sceneLayer(), 180, 200, 200, 100);
    screenButton->addTapListener([this](const TapEvent&) { ++screenTaps; return true; });
    warning.init();
  }
  void tap(float x, float y) {
    host.touch(1, TouchPhase::Began, x, y);
    host.advance(50);
    host.touch(1, TouchPhase::Ended, x, y);
  }
  HeadlessHost host{360, 640, "/nonexistent-assets"};
  Runtime& rt = host.runtime();
  HeadlessNative native{rt};
  VolumeWarning warning{rt, native};
  std::shared_ptr<Rect> screenButton;
  int screenTaps = 0;
};

TEST_F(VolumeWarningTest, MutingCoversTheScreenWithinTwoPollsWithOneHapticImpact) {
  host.advance(100);
  native.setMuted(true);
  host.advance(4000);
  EXPECT_TRUE(warning.active());
  EXPECT_TRUE(warning.overlay()->effectivelyVisible());
  EXPECT_EQ(native.hapticImpacts(), 1);
  tap(180, 200);
  EXPECT_EQ(screenTaps, 0);  // the cover swallows it
  // Something made while it shows (a new screen, a toast) stays under it.
  auto later = newRect(rt.topLayer(), 180, 200, 50, 50);
  host.advance(20);
  EXPECT_EQ(rt.topLayer().children().back().get(), warning.overlay());
  native.setMuted(false);
  host.advance(4000);
  EXPECT_FALSE(warning.active());
  EXPECT_EQ(native.hapticImpacts(), 1);  // hiding gives no impact
  later->removeSelf();
  tap(180, 200);
  EXPECT_EQ(screenTaps, 1);
}

TEST_F(VolumeWarningTest, DismissedItNeverShowsAgainThisRun) {
  native.setMuted(true);
  host.advance(4100);
  ASSERT_TRUE(warning.active());
  tap(180, 640 * 0.9f);  // "Dismiss warning"
  EXPECT_FALSE(warning.active());
  EXPECT_TRUE(warning.disabled());
  native.setMuted(false);
  host.advance(3000);
  native.setMuted(true);
  host.advance(10000);
  EXPECT_FALSE(warning.active());
  EXPECT_EQ(native.hapticImpacts(), 1);
}

TEST_F(VolumeWarningTest, TheDownKeyFlipsTheRecordedStateUntilTheDeviceAnswers) {
  EXPECT_TRUE(warning.onKeyEvent({"down", KeyEvent::Phase::Up}));
  EXPECT_FALSE(warning.onKeyEvent({"back", KeyEvent::Phase::Up}));
  host.advance(2001);  // the poll decides by the flipped state, then the device's answer resets it
  EXPECT_TRUE(warning.active());
  host.advance(2000);
  EXPECT_FALSE(warning.active());
}

TEST_F(VolumeWarningTest, PollingCostsNoFramesWhileNothingShows) {
  host.advance(100);
  long frames = host.framesDrawn();
  host.advance(10000);
  EXPECT_EQ(host.framesDrawn(), frames);
}

TEST(ConfirmAppExit, YesEndsTheAppAndNoDoesNothing) {
  HeadlessHost host(360, 640, "/nonexistent-assets");
  HeadlessNative native(host.runtime());
  confirmAppExit(native);
  ASSERT_EQ(native.alerts().count(), 1u);
  EXPECT_EQ(native.alerts().top()->title, "Alert");
  EXPECT_EQ(native.alerts().top()->message, "Would you like to exit Trillora?");
  EXPECT_EQ(native.alerts().top()->buttons, (std::vector<std::string>{"YES", "NO"}));
  native.alerts().answerLabel("NO");
  host.advance(10);
  EXPECT_FALSE(native.exitRequested());
  confirmAppExit(native);
  native.alerts().answerLabel("YES");
  host.advance(10);
  EXPECT_TRUE(native.exitRequested());
}
