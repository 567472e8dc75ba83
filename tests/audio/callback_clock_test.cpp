#include <gtest/gtest.h>

#include <random>

#include "platform/audio/callback_clock.h"

namespace trillora {
namespace {

// A device that really runs 3 % fast and whose callbacks come up to 1 ms late:
// after a second the map from time to frames follows the real pace, to well
// under a millisecond.
TEST(CallbackClock, LearnsTheRealPaceAndIgnoresLateCallbacks) {
  constexpr int kFrames = 512;
  const double realFramesPerMs = 48.0 * 1.03;
  CallbackClock clock(48000);
  std::mt19937 random(3);
  std::uniform_real_distribution<double> late(0.0, 1.0);
  const double start = 5000;
  double low = 1e9, high = -1e9;
  for (int k = 0; k < 600; ++k) {
    const int64_t frame = static_cast<int64_t>(k) * kFrames;
    const double ideal = start + frame / realFramesPerMs;
    clock.update(ideal + late(random), frame, kFrames);
    if (k < 150) continue;  // settling
    const auto e = clock.estimate();
    // Where the map puts the frame due 20 ms from now, against where it truly is.
    const double t = ideal + 20;
    const double mapped = e.frame + (t - e.timeMs) * e.framesPerMs;
    const double truth = (t - start) * realFramesPerMs;
    low = std::min(low, (mapped - truth) / 48.0);
    high = std::max(high, (mapped - truth) / 48.0);
  }
  // The 0–1 ms lateness leaves a constant offset of half a millisecond (the
  // latency absorbs it); what matters is that it stays put.
  EXPECT_LT(high - low, 0.5);
  EXPECT_LT(std::fabs(low), 2.0);
  EXPECT_NEAR(clock.estimate().framesPerMs, realFramesPerMs, 0.05);
}

TEST(CallbackClock, StartsAfreshAfterAGap) {
  CallbackClock clock(48000);
  for (int k = 0; k < 50; ++k) clock.update(1000 + k * (512 / 48.0), k * 512, 512);
  clock.update(60000, 50 * 512, 512);  // a minute of nothing (a lost device)
  const auto e = clock.estimate();
  EXPECT_DOUBLE_EQ(e.timeMs, 60000);
  EXPECT_EQ(e.frame, 50 * 512);
  EXPECT_NEAR(e.framesPerMs, 48.0, 1e-9);
}

}  // namespace
}  // namespace trillora
