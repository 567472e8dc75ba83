// The microphone delay check: the click found where it lies, and on the
// practice screen a microphone that hears the run's own output up to a second
// late measured as such and stored; the delay set by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "livepitch_fixture.h"
#include "practice/latencycheck.h"

namespace trillora::testing {
namespace {

TEST(LatencyCheckFind, TheClickIsFoundToAFrameInNoiseAndNotInNoiseAlone) {
  const auto& click = LatencyCheck::click();
  for (int at : {0, 1, 517, 4801, 9000}) {
    SCOPED_TRACE("click at frame " + std::to_string(at));
    auto heard = pinkNoise(10000 + click.size(), 0.02, uint32_t(at + 1));
    for (size_t i = 0; i < click.size(); ++i) heard[size_t(at) + i] += 0.3f * click[i];
    const auto m = LatencyCheck::find(heard.data(), static_cast<int>(heard.size()), click);
    ASSERT_TRUE(m);
    EXPECT_NEAR(m->frame, at, 0.5);
    EXPECT_GT(m->strength, 0.8f);
  }
  const auto noise = pinkNoise(10000, 0.05);
  const auto m = LatencyCheck::find(noise.data(), static_cast<int>(noise.size()), click);
  ASSERT_TRUE(m);
  EXPECT_LT(m->strength, LatencyCheck::kMinMatch);
  EXPECT_FALSE(LatencyCheck::find(noise.data(), 10, click));  // shorter than the click
}

class LatencyCheckOnScreen : public LivePitchFixture {
 protected:
  static constexpr const char* kCheck =
      "wait 600\npractise scale \"Foundation\" 40 160\nwait 4000\ntap \"MIC TIMING\"\nwait 300\n"
      "assert visible \"Microphone delay\"\ntap \"CHECK\"\nwait 4500";
};

TEST_F(LatencyCheckOnScreen, AnyRoundTripUpToASecondIsMeasuredWithinTwoMs) {
  // First a run that hears nothing: the clicks go out, none comes back.
  ASSERT_TRUE(writeMic(micPath("silence.wav"), std::vector<float>(14 * kMicRate, 0.f)));
  writeProfile("male", true);
  startHearing(micPath("silence.wav"), micPath("out.wav"));
  run(kCheck);
  auto failed = eventsOf("latency");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_TRUE(failed[0]["measured_ms"].is_null());
  run("assert visible \"The clicks were not heard: turn the sound up and try again.\"");
  const double known = failed[0]["known_ms"].get<double>();
  EXPECT_EQ(known, 30);  // the headless output's 20 ms and a 10 ms capture buffer
  app.reset();  // the output file is complete

  // Then the same run hearing that output late, from not at all to a
  // Bluetooth speaker's second: every click's echo has one answer.
  const auto out = readMono(micPath("out.wav"));
  ASSERT_FALSE(out.empty());
  // Each click heard back at another delay (a path that keeps changing):
  // no answer, and it says so rather than pick one.
  {
    const size_t checkFrom = 4500 * kMicRate / 1000;
    size_t first = checkFrom;
    while (first < out.size() && std::fabs(out[first]) < 0.1f) ++first;
    ASSERT_LT(first, out.size());
    std::vector<float> wandering(out.size() + kMicRate, 0.f);
    for (int k = 0; k < LatencyCheck::kClicks; ++k) {
      const size_t from = first + size_t(k * LatencyCheck::kClickEveryMs * kMicRate / 1000) - kMicRate / 100;
      const size_t shift = size_t((50 + 150 * k) * kMicRate / 1000);
      for (size_t i = from; i < from + kMicRate / 5 && i < out.size(); ++i) wandering[i + shift] = out[i];
    }
    ASSERT_TRUE(writeMic(micPath("wandering.wav"), wandering));
    freshDocuments();
    writeProfile("male", true);
    startHearing(micPath("wandering.wav"));
    run(kCheck);
    ASSERT_EQ(eventsOf("latency").size(), 1u);
    EXPECT_TRUE(eventsOf("latency")[0]["measured_ms"].is_null());
    run("assert visible \"The clicks came back at different delays: try again somewhere quieter.\"");
  }

  for (const double extraMs : {0.0, 73.0, 410.0, 480.0, 530.0, 650.0, 970.0}) {
    SCOPED_TRACE("heard " + std::to_string(extraMs) + " ms late");
    const size_t delay = static_cast<size_t>(extraMs * kMicRate / 1000);
    std::vector<float> late(out.size() + delay, 0.f);
    std::copy(out.begin(), out.end(), late.begin() + long(delay));
    ASSERT_TRUE(writeMic(micPath("late.wav"), late));
    freshDocuments();
    writeProfile("male", true);
    startHearing(micPath("late.wav"));
    run(kCheck);
    const auto measured = eventsOf("latency");
    ASSERT_EQ(measured.size(), 1u);
    ASSERT_TRUE(measured[0]["measured_ms"].is_number()) << measured[0].dump();
    EXPECT_NEAR(measured[0]["measured_ms"].get<double>() - known, extraMs, 2);
    const int trip = static_cast<int>(std::lround(known + extraMs));
    run("assert visible \"Round trip: " + std::to_string(trip) + " ms, as measured.\"\ntap \"CLOSE\"\nwait 300\n"
        "assert hidden \"Microphone delay\"");
    // Stored, and the notes are judged with it from now on, this visit and the next.
    EXPECT_EQ(readJson("singerdata.json")["micdelay"], trip);
    EXPECT_EQ(practice().livePitch()->roundTripMs(), trip);
    if (extraMs != 73) continue;
    // By hand, as through headphones: - and + move it 10 ms a time, stored at once.
    run("tap \"MIC TIMING\"\nwait 300\ntap \"+\"\nwait 100\ntap \"+\"\nwait 100\ntap \"-\"\nwait 100\n"
        "assert visible \"Round trip: " + std::to_string(trip + 10) + " ms, set by hand.\"\ntap \"CLOSE\"\nwait 300");
    EXPECT_EQ(readJson("singerdata.json")["micdelay"], trip + 10);
    run("back\nwait 600\npractise scale \"Foundation\" 40 160\nwait 500");
    EXPECT_EQ(practice().livePitch()->roundTripMs(), trip + 10);
  }
}

}  // namespace
}  // namespace trillora::testing
