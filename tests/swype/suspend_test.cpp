// Suspending the app while a scale plays: nothing the app has scheduled goes
// on while it is away, the note sounding then is paused, and resuming goes on
// from where it stopped, the rest of the scale on its grid.
#include "tests/support/app_fixture.h"

namespace trillora {
namespace {

class SuspendTest : public testing::AppFixture {
 protected:
  // A returning singer who has seen the practice screen's demonstration.
  void launch() {
    writeFile("singerdata.json",
              R"({"voice":3,"gender":"male","saveformat":"1.4","appversion":"2.1.0","ratecount":0,)"
              R"("splashhelp":"notnil","swypehelp":"notnil"})");
    start(options());
    run("wait 600\nassert scene scenesplash");
  }
  struct Play {
    double due;
    std::string sample;
    int channel;
  };
  std::vector<Play> playsFrom(size_t record) {
    std::vector<Play> out;
    for (auto& e : eventsOf("play", record)) out.push_back({e["due"].get<double>(), e["sample"], e["channel"]});
    return out;
  }
};

TEST_F(SuspendTest, SuspendingWhileAScalePlaysPausesItAndResumingGoesOnWhereItStopped) {
  launch();
  const size_t before = app->events().size();
  // "Foundation" at 160 beats per minute: the screen previews it as it appears.
  run("practise scale \"Foundation\" 40 160\nwait 500");
  const double T = 375;
  const auto first = playsFrom(before);
  ASSERT_FALSE(first.empty());
  const double t0 = first.front().due;
  const std::vector<std::string> scale = {"sound/40.wav", "sound/42.wav", "sound/44.wav", "sound/45.wav", "sound/47.wav",
                                          "sound/45.wav", "sound/44.wav", "sound/42.wav", "sound/40.wav"};

  // Away 100 ms after the fourth note, for ten seconds.
  app->wait(t0 + 3 * T + 100 - app->rt().now());
  const auto sounding = playsFrom(before);
  ASSERT_EQ(sounding.size(), 4u);
  const int channel = sounding.back().channel;
  Sound& sound = app->host().sound();
  ASSERT_TRUE(sound.isPlaying(channel));
  const double awayAt = app->rt().now();
  const size_t suspended = app->events().size();
  run("suspend\nwait 10000");
  EXPECT_TRUE(sound.isPaused(channel));
  EXPECT_EQ(app->rt().now(), awayAt);
  EXPECT_TRUE(playsFrom(suspended).empty()) << "notes went on while the app was away";

  run("resume");
  EXPECT_TRUE(sound.isPlaying(channel)) << "the note sounding when the app went away goes on";
  run("wait 3000");
  // The other five notes, on the scale's grid: the first of them 275 ms after
  // coming back, as it was 275 ms away when the app left.
  const auto after = playsFrom(suspended);
  ASSERT_EQ(after.size(), 5u);
  for (size_t k = 0; k < after.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(after[k].sample, scale[4 + k]);
    EXPECT_NEAR(after[k].due, t0 + double(4 + k) * T, 1e-6);
  }
  EXPECT_NEAR(after.front().due - awayAt, T - 100, 1e-6);

  // The visit lasted by the clock, the time away included, as the singer's
  // practice time always counted it.
  run("back\nwait 600\nassert scene sceneopt");
  EXPECT_GE(readJson("singerdata.json").value("seconds", 0), 14);
}

}  // namespace
}  // namespace trillora
