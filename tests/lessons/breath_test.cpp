// The breathing exercise: the halves of the eight cycles with their labels,
// count-downs, breaths and pacer, the wrap back to cycle 1, each breath's
// fade and cut-off measured in the mix, stopping, and leaving.
#include <sndfile.h>

#include "tests/lessons/exercises_fixture.h"

using namespace trillora;
using namespace trillora::testing;

namespace {

class BreathTest : public ExerciseTest {
 protected:
  void startBreathing() {
    run("tap \"tap to begin\"");
    started = now();
  }
  double started = 0;
};

struct Half {
  const char* label;  // as it reads when the half begins
  double at, ms;      // its start from the exercise's start, its length
};
// One pass and the start of the next: each half begins its length plus 200 ms
// after the one before.
const Half kPass[] = {
    {"IN 4", 0, 4000},         {"OUT 4", 4200, 4000},     {"IN 6", 8400, 6000},      {"OUT 10", 14600, 10000},
    {"IN 6", 24800, 6000},     {"OUT 12", 31000, 12000},  {"IN 2", 43200, 2000},     {"OUT 12", 45400, 12000},
    {"IN 4", 57600, 4000},     {"OUT 16", 61800, 16000},  {"IN 2", 78000, 2000},     {"OUT 16", 80200, 16000},
    {"IN 4", 96400, 4000},     {"OUT 20", 100600, 20000}, {"IN 1", 120800, 1000},    {"OUT 20", 122000, 20000},
    {"IN 4", 142200, 4000},
};

std::string withCount(const std::string& label, int count) {
  return label.substr(0, label.find(' ') + 1) + std::to_string(count);
}

}  // namespace

TEST_F(BreathTest, TheHalvesFollowTheCycleTableCountDownAndRepeat) {
  open("scenebasicsbreath");
  const size_t from = mark();
  startBreathing();
  EXPECT_TRUE(app->native().keepAwake());
  for (const Half& h : kPass) {
    SCOPED_TRACE(std::string(h.label) + " at " + std::to_string(int(h.at)));
    waitUntil(started + h.at + 10);
    EXPECT_EQ(breath().label().text(), h.label);
    EXPECT_TRUE(sound().isPlaying(SceneBasicsBreath::kChannel));
    // A second before the end it reads 1; it reaches 0 as the half ends,
    // when the breath is cut off.
    const int seconds = int(h.ms / 1000);
    if (seconds > 1) {
      waitUntil(started + h.at + h.ms - 500);
      EXPECT_EQ(breath().label().text(), withCount(h.label, 1));
    }
    if (&h == &kPass[std::size(kPass) - 1]) break;
    waitUntil(started + h.at + h.ms + 100);
    EXPECT_EQ(breath().label().text(), withCount(h.label, 0));
    EXPECT_FALSE(sound().isPlaying(SceneBasicsBreath::kChannel));
  }
  // One play per half, in turn, each on channel 1 at its half's start.
  const auto plays = playsSince(from);
  ASSERT_EQ(plays.size(), std::size(kPass));
  for (size_t i = 0; i < plays.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(plays[i].sample, i % 2 == 0 ? "sound/breath/in.wav" : "sound/breath/out.wav");
    EXPECT_EQ(plays[i].channel, SceneBasicsBreath::kChannel);
    EXPECT_NEAR(plays[i].due - started, kPass[i].at, 0.5);
  }
  EXPECT_TRUE(app->native().keepAwake());
}

TEST_F(BreathTest, ThePacerGrowsWhileBreathingInAndShrinksWhileBreathingOut) {
  open("scenebasicsbreath");
  SceneBasicsBreath& s = breath();
  const float rest = s.circle().width;
  EXPECT_NEAR(rest, app->rt().contentHeight() * SceneBasicsBreath::kPacerSize, 0.01);
  startBreathing();
  struct Moment {
    double at;
    float scale, cross1, cross2, crossAlpha, labelScale;
  } moments[] = {
      {4000, 2, -270, 270, 0.75f, 2},     // the end of "IN 4"
      {8200, 1, 270, -270, 0.5f, 1},      // the end of "OUT 4"
      {8400 + 3000, 1.5f, 0, 0, 0.625f, 1.5f},  // halfway through "IN 6": from +270 and -270 back through 0
  };
  for (const auto& m : moments) {
    SCOPED_TRACE(m.at);
    waitUntil(started + m.at);
    EXPECT_NEAR(s.circle().xScale, m.scale, 0.02);
    EXPECT_NEAR(s.cross(1).xScale, m.scale, 0.02);
    EXPECT_NEAR(s.cross(1).rotation, m.cross1, 1);
    EXPECT_NEAR(s.cross(2).rotation, m.cross2, 1);
    EXPECT_NEAR(s.cross(1).alpha, m.crossAlpha, 0.01);
    EXPECT_NEAR(s.label().xScale, m.labelScale, 0.02);
  }
  // The label starts each half fully opaque and fades out over it.
  waitUntil(started + 14600 + 20);
  EXPECT_GT(s.label().alpha, 0.99f);
  waitUntil(started + 14600 + 9990);
  EXPECT_LT(s.label().alpha, 0.01f);
}

TEST_F(BreathTest, EachBreathFadesOutOverItsHalfAndIsCutAtItsEnd) {
  const fs::path out = root / "mix.wav";
  open("scenebasicsbreath", 3, "male", 360, 640, {}, out);
  const size_t from = mark();
  startBreathing();
  run("wait 4300");
  const double onset = playsSince(from).at(0).due + sound().latencyMs();
  app.reset();  // closes the mix
  SF_INFO info{};
  SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
  ASSERT_TRUE(f);
  std::vector<float> mix(size_t(info.frames * info.channels));
  sf_readf_float(f, mix.data(), info.frames);
  sf_close(f);
  auto rms = [&](double fromMs, double toMs) {
    const long a = std::lround((onset + fromMs) * info.samplerate / 1000), b = std::lround((onset + toMs) * info.samplerate / 1000);
    double sum = 0;
    for (long i = a; i < b; ++i) sum += double(mix[size_t(i * info.channels)]) * mix[size_t(i * info.channels)];
    return std::sqrt(sum / double(std::max(1L, b - a)));
  };
  const double early = rms(700, 1200), late = rms(3500, 3900), after = rms(4010, 4190);
  EXPECT_GT(early, 0.005);           // the breath is heard
  EXPECT_LT(late, early * 0.2);      // and has faded almost away near its end
  EXPECT_LT(after, 1e-4);            // nothing after the half
}

TEST_F(BreathTest, StoppingSilencesAtOnceRestsWithin150MsAndStartsAgainFromCycleOne) {
  struct Case {
    const char* name;
    double stopAt;  // from the start
  } cases[] = {{"breathing in", 2000}, {"breathing out", 6000}, {"between halves", 4100}, {"in cycle 2", 18000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshDocuments();
    open("scenebasicsbreath");
    SceneBasicsBreath& s = breath();
    startBreathing();
    waitUntil(started + c.stopAt - 50);  // the tap's finger lands 50 ms before it lifts
    const size_t from = mark();
    tapOn(s.circle());
    EXPECT_FALSE(s.running());
    EXPECT_FALSE(sound().isPlaying(SceneBasicsBreath::kChannel));
    EXPECT_FALSE(app->native().keepAwake());
    const auto stops = eventsOf("stop", from);
    ASSERT_FALSE(stops.empty());
    EXPECT_EQ(stops.front()["channel"], SceneBasicsBreath::kChannel);
    EXPECT_EQ(s.label().text(), SceneBasicsBreath::kIdleLabel);
    run("wait 150");
    EXPECT_FLOAT_EQ(s.label().alpha, 1);
    EXPECT_FLOAT_EQ(s.label().xScale, 1);
    for (int which : {1, 2}) {
      EXPECT_FLOAT_EQ(s.cross(which).rotation, 0);
      EXPECT_FLOAT_EQ(s.cross(which).alpha, 0.5f);
      EXPECT_FLOAT_EQ(s.cross(which).xScale, 1);
    }
    EXPECT_FLOAT_EQ(s.circle().xScale, 1);
    run("wait 30000");
    EXPECT_TRUE(playsSince(from).empty());
    // Again from the top.
    const size_t again = mark();
    startBreathing();
    EXPECT_EQ(s.label().text(), "IN 4");
    run("wait 4300");
    EXPECT_EQ(s.label().text(), "OUT 4");
    EXPECT_EQ(timesOf(playsSince(again), "sound/breath/in.wav", started), (std::vector<double>{0}));
  }
}

TEST_F(BreathTest, LeavingWhileRunningStopsItAndLetsTheScreenSleep) {
  for (const char* way : {"back", "tap \"BACK\""}) {
    SCOPED_TRACE(way);
    freshDocuments();
    open("scenebasicsbreath");
    const size_t from = mark();
    startBreathing();
    run("wait 5000");
    run(way);
    EXPECT_FALSE(breath().running());
    EXPECT_FALSE(sound().isPlaying(SceneBasicsBreath::kChannel));
    const auto awake = eventsOf("awake", from);
    ASSERT_EQ(awake.size(), 2u);
    EXPECT_EQ(awake[0]["on"], true);
    EXPECT_EQ(awake[1]["on"], false);
    run("wait 400\nassert scene scenebasics");
    const size_t after = mark();
    run("wait 30000");
    EXPECT_TRUE(playsSince(after).empty());
    // Coming back finds it at rest.
    run("open scenebasicsbreath\nwait 400\nassert visible \"tap to begin\"");
    EXPECT_EQ(breath().cycle(), 1);
  }
}
