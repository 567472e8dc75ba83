// The singer demo over the pitch lesson: its 30 ms ticks, the note twice a
// phase, the playback rate drifting phase by phase and carried over, the
// meter's lines and labels, stopping at once, and closing it.
#include "tests/lessons/exercises_fixture.h"

using namespace trillora;
using namespace trillora::testing;

namespace {

using Demo = SceneBasicsPitchOvrly;

class DemoTest : public ExerciseTest {
 protected:
  void openDemo() {
    open("scenebasicspitch");
    run("wait 1600");
    pitch().openDemo();
    run("wait 450");
    ASSERT_EQ(app->rt().scenes().overlay(), "scenebasicspitchovrly");
  }
  void tapMeter() {
    tapOn(demo().meter());
    tappedAt = now();
  }
  double tappedAt = 0;
};

}  // namespace

TEST_F(DemoTest, TicksPlayTheNoteTwiceAPhaseAndDriftTheRateSharpBackFlatAndBack) {
  openDemo();
  Demo& d = demo();
  const size_t from = mark();
  tapMeter();
  EXPECT_TRUE(d.running());
  EXPECT_TRUE(sound().isPlaying(Demo::kChannel));
  const float mid = d.meterMiddle(), drift = app->rt().contentHeight() * Demo::kDrift;
  // The rate after each phase's last tick (tick k falls at 30 k ms); the factor
  // carries over, into the second cycle too.
  const double up = std::pow(Demo::kSharper, 40), down = std::pow(Demo::kFlatter, 40);
  struct End {
    int phase;
    double rate;
    float voiceY;
    float sharp, flat;  // the labels' opacity
    bool filled;        // the on-key line
  } ends[] = {
      {1, 1, mid, 0, 0, true},
      {2, up, mid - drift, 1, 0, false},
      {3, up * down, mid, 0, 0, false},
      {4, up * down, mid, 0, 0, true},
      {5, up * down * down, mid + drift, 0, 1, false},
      {6, up * down * down * up, mid, 0, 0, false},
      {1, up * down * down * up, mid, 0, 0, true},
  };
  for (size_t i = 0; i < std::size(ends); ++i) {
    const End& e = ends[i];
    SCOPED_TRACE(i);
    // Just before the next phase's first tick the line and labels have all but
    // arrived (tweens move with the 60 Hz frames).
    waitUntil(tappedAt + Demo::kPhaseMs * double(i + 1) - 1);
    EXPECT_EQ(d.phase(), e.phase);
    EXPECT_EQ(d.tickCount(), 40);
    EXPECT_NEAR(sound().rate(Demo::kChannel), e.rate, 1e-5);
    EXPECT_NEAR(d.voiceLine().y, e.voiceY, 1.0);
    EXPECT_NEAR(d.sharpLabel().alpha, e.sharp, 0.02);
    EXPECT_NEAR(d.flatLabel().alpha, e.flat, 0.02);
    EXPECT_NEAR(d.sharpLabel().xScale, 1 + 0.5f * e.sharp, 0.02);
    EXPECT_EQ(d.onKeyLine().fill.kind == Paint::Kind::Solid, e.filled);
  }
  EXPECT_NEAR(up, 1.0512, 1e-4);  // some 86 cents sharp at the top
  // C4 on the 2nd and 22nd tick of every phase: every 600 ms from 30 ms on.
  std::vector<double> want;
  for (int k = 0; k < 14; ++k) want.push_back(30 + 600.0 * k);
  const auto notes = timesOf(playsSince(from), "sound/40.wav", tappedAt);
  EXPECT_EQ(notes, want);
  // The vowel loops on channel 10 with a fade-in.
  const auto plays = playsSince(from);
  ASSERT_FALSE(plays.empty());
  EXPECT_EQ(plays[0].sample, "sound/pitch/ah.wav");
  EXPECT_EQ(plays[0].channel, Demo::kChannel);
}

TEST_F(DemoTest, ATapStopsItAtOnceTheMeterRestsWithin250MsAndItStartsAgainAtRateOne) {
  openDemo();
  Demo& d = demo();
  tapMeter();
  run("wait 2000");  // drifting sharp
  ASSERT_GT(sound().rate(Demo::kChannel), 1.02);
  const size_t from = mark();
  tapMeter();
  EXPECT_FALSE(d.running());
  EXPECT_FALSE(sound().isPlaying(Demo::kChannel));
  EXPECT_DOUBLE_EQ(sound().rate(Demo::kChannel), 1);
  EXPECT_EQ(d.onKeyLine().fill.kind, Paint::Kind::Solid);
  run("wait 250");
  EXPECT_NEAR(d.voiceLine().y, d.meterMiddle(), 0.01);
  EXPECT_NEAR(d.sharpLabel().alpha, 0, 0.001);
  EXPECT_NEAR(d.sharpLabel().xScale, 1, 0.001);
  EXPECT_NEAR(d.onKeyLine().yScale, 1, 0.001);
  run("wait 3000");
  EXPECT_TRUE(playsSince(from).empty());
  tapMeter();
  EXPECT_TRUE(sound().isPlaying(Demo::kChannel));
  EXPECT_DOUBLE_EQ(sound().rate(Demo::kChannel), 1);
  EXPECT_EQ(d.phase(), 1);
  EXPECT_DOUBLE_EQ(d.pitchFactor(), 1);
}

TEST_F(DemoTest, TheCloseMarkAndTheBackKeyHideItAndStopIt) {
  for (const char* way : {"close mark", "back key"}) {
    SCOPED_TRACE(way);
    freshDocuments();
    openDemo();
    tapMeter();
    run("wait 1000");
    if (std::string(way) == "back key") {
      run("back");
    } else {
      demo().closeDemo();
    }
    EXPECT_FALSE(demo().running());
    EXPECT_FALSE(sound().isPlaying(Demo::kChannel));
    run("wait 450");
    EXPECT_EQ(app->rt().scenes().overlay(), "");
    EXPECT_EQ(app->rt().scenes().current(), "scenebasicspitch");
    // The lesson works again: its back key now leaves it.
    run("back\nwait 400\nassert scene scenebasics");
  }
}

TEST_F(DemoTest, TheSingerDemoButtonOpensItOnceAndOnlyOverTheLesson) {
  open("scenebasicspitch");
  run("wait 1600");
  const size_t from = mark();
  // The button lies in the text, below the box's first screenful.
  pitch().textBox().view->scrollToY(pitch().demoButton().y - pitch().textBox().view->frameHeight() / 2);
  run("wait 50");
  tapOn(*pitch().demoButton().box());
  pitch().openDemo();  // already open: nothing more
  run("wait 450");
  const auto overlays = eventsOf("overlay", from);
  ASSERT_EQ(overlays.size(), 1u);
  EXPECT_EQ(overlays[0]["name"], "scenebasicspitchovrly");
  EXPECT_EQ(overlays[0]["effect"], "fade");
  EXPECT_EQ(overlays[0]["ms"], 400);
  // Touches below it reach nothing: a tap on the lesson's BACK bar stays here.
  run("tap 180 " + std::to_string(int(app->rt().contentHeight() * 0.95f)));
  EXPECT_EQ(app->rt().scenes().current(), "scenebasicspitch");
  EXPECT_EQ(app->rt().scenes().overlay(), "scenebasicspitchovrly");
}
