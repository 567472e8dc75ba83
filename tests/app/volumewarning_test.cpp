#include <gtest/gtest.h>

#include "app/appexit.h"
#include "app/volumewarning.h"
#include "platform/headless/headless_host.h"
#include "platform/headless/headless_native.h"
#include "tests/support/app_fixture.h"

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

// The warning in the whole app: over a sounding chorus and over a screen
// that opens while it shows.
class VolumeWarningInTheApp : public trillora::testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    writeFile("singerdata.json",
              R"({"voice":3,"gender":"male","saveformat":"1.4","appversion":"2.1.0","ratecount":0,"splashhelp":"notnil"})");
    start(options());
    run("wait 100\nassert scene scenesplash");
  }
};

TEST_F(VolumeWarningInTheApp, CoversTheHomeScreenAndAScreenOpenedBelowItUntilUnmuted) {
  ASSERT_EQ(eventsOf("play").size(), 1u);  // the welcome chorus is sounding
  run("mute on\nwait 4000\nassert visible \"Dismiss warning\"");
  EXPECT_EQ(app->native().hapticImpacts(), 1);
  // A menu button below the cover takes no tap.
  run("tap \"SCALES\"\nwait 600\nassert scene scenesplash");
  // A screen that opens while the warning shows is covered as well.
  app->rt().scenes().gotoScene("scenesounds", {Effect::SlideFromRight, 200});
  run("wait 500\nassert scene scenesounds\nassert visible \"Dismiss warning\"");
  const size_t before = app->events().size();
  run("tap \"lip_bubbles\"\ntap \"BACK\"\nwait 600\nassert scene scenesounds");
  EXPECT_TRUE(eventsOf("play", before).empty());
  EXPECT_TRUE(eventsOf("scene", before).empty());
  // Unmuted, it goes within two polls, without another impact, and the screen works again.
  run("mute off\nwait 4000\nassert hidden \"Dismiss warning\"");
  EXPECT_EQ(app->native().hapticImpacts(), 1);
  run("tap \"BACK\"\nwait 600");
  EXPECT_FALSE(eventsOf("scene", before).empty());
}
