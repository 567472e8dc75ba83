// The lesson and effect sounds: the looping "ah", the scales lesson's
// demonstration, the breaths, the chorus, the chime and the jingle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "fft.h"
#include "levels.h"
#include "pitch.h"
#include "sound_files.h"

namespace trillora::sound {
namespace {

// Share of the energy above `hz`.
double energyAbove(std::span<const float> x, double rate, double hz) {
  const size_t n = 8192;
  double above = 0, all = 0;
  for (size_t start = 0; start + n <= x.size(); start += n) {
    std::vector<std::complex<double>> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = x[start + i] * (0.5 - 0.5 * std::cos(2 * M_PI * i / n));
    fft(b);
    for (size_t k = 1; k < n / 2; ++k) {
      double p = std::norm(b[k]);
      all += p;
      if (k * rate / n >= hz) above += p;
    }
  }
  return all > 0 ? above / all : 0;
}

double percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(q * (v.size() - 1))];
}

TEST(PitchVowel, IsAnAhOnC4ThatLoopsWithoutAClick) {
  auto a = readMono(assetPath("sound/pitch/ah.wav"));
  ASSERT_EQ(a.rate, 48000);
  EXPECT_GE(a.seconds(), 2.0);
  EXPECT_LE(peakDbfs(a.samples), -1.0);
  auto held = sustainedPitch(voicePitchTrack(a.samples, a.rate, 60, 1000), keyFrequency(40));
  ASSERT_TRUE(held.found);
  EXPECT_NEAR(held.meanCents, 0, 15);
  // The last sample runs into the first like any two neighbours do: neither
  // the step nor the change of slope across the loop point stands out.
  const auto& x = a.samples;
  const size_t n = x.size();
  std::vector<double> steps, bends;
  for (size_t i = 2; i < n; ++i) {
    steps.push_back(std::abs(x[i] - x[i - 1]));
    bends.push_back(std::abs(x[i] - 2 * x[i - 1] + x[i - 2]));
  }
  EXPECT_LE(std::abs(x[0] - x[n - 1]), percentile(steps, 0.99));
  EXPECT_LE(std::abs(x[0] - 2 * x[n - 1] + x[n - 2]), percentile(bends, 0.99));
  EXPECT_LE(std::abs(x[1] - 2 * x[0] + x[n - 1]), percentile(bends, 0.99));
  // And the level does not dip or jump there.
  double before = rmsDbfs(between(a, a.seconds() - 0.1, a.seconds())), after = rmsDbfs(between(a, 0, 0.1));
  EXPECT_NEAR(before, after, 2.0);
}

TEST(ScalesLesson, LipBubblesAndPianoStepThroughTheScaleEvery350Ms) {
  auto a = readMono(assetPath("sound/scales/simplescale.wav"));
  ASSERT_EQ(a.rate, 48000);
  EXPECT_GE(a.seconds(), 9 * 0.35);
  EXPECT_LE(peakDbfs(a.samples), -1.0);
  auto track = voicePitchTrack(a.samples, a.rate, 60, 1000);
  const std::vector<int> pattern = {0, 2, 4, 5, 7, 5, 4, 2, 0};
  for (size_t i = 0; i < pattern.size(); ++i) {
    std::vector<double> cents;
    for (const auto& f : track)
      if (f.hz > 0 && f.time >= 0.08 + i * 0.35 + 0.12 && f.time <= 0.08 + (i + 1) * 0.35 - 0.04)
        cents.push_back(centsBetween(f.hz, keyFrequency(28 + pattern[i])));
    ASSERT_GE(cents.size(), 5u) << "step " << i;
    // The note, in whichever octave the mix reads: the piano's second partial
    // outweighs its fundamental in this register.
    for (double& c : cents) c -= 1200 * std::round(c / 1200);
    EXPECT_NEAR(percentile(cents, 0.5), 0, 30) << "step " << i;
  }
}

TEST(Breaths, InhaleLastsSixSecondsAndTheHissTwentyEvenly) {
  auto in = readMono(assetPath("sound/breath/in.wav"));
  auto out = readMono(assetPath("sound/breath/out.wav"));
  EXPECT_GE(in.seconds(), 6.0);
  EXPECT_GE(out.seconds(), 20.0);
  for (const auto* a : {&in, &out}) {
    EXPECT_LE(peakDbfs(a->samples), -1.0);
    EXPECT_LT(std::abs(a->samples.front()), 1e-3);
    EXPECT_LT(std::abs(a->samples.back()), 1e-3);
  }
  // Air, not voice.
  EXPECT_FALSE(sustainedPitch(voicePitchTrack(in.samples, in.rate, 60, 1000), 130).found);
  // "S": nearly all its energy high up, and steady from second to second.
  EXPECT_GT(energyAbove(out.samples, out.rate, 3000), 0.8);
  std::vector<double> levels;
  for (double t = 1; t + 1 <= 19.5; t += 1) levels.push_back(rmsDbfs(between(out, t, t + 1)));
  const double middle = percentile(levels, 0.5);
  for (double level : levels) EXPECT_NEAR(level, middle, 1.5);
}

TEST(EffectSounds, AreShortAndCleanWithHeadroom) {
  struct Effect {
    const char* name;
    double minSeconds, maxSeconds;
  };
  for (Effect e : {Effect{"sound/intro/chorus.wav", 1.5, 4}, Effect{"sound/intro/alert.wav", 0.5, 2.5},
                   Effect{"sound/easter/easter.wav", 1.0, 4}}) {
    auto a = readMono(assetPath(e.name));
    ASSERT_EQ(a.rate, 48000) << e.name;
    EXPECT_GE(a.seconds(), e.minSeconds) << e.name;
    EXPECT_LE(a.seconds(), e.maxSeconds) << e.name;
    EXPECT_LE(peakDbfs(a.samples), -1.0) << e.name;
    EXPECT_GT(peakDbfs(a.samples), -20.0) << e.name;
    EXPECT_LT(std::abs(a.samples.front()), 1e-3) << e.name;
    EXPECT_LT(std::abs(a.samples.back()), 1e-3) << e.name;
  }
}

TEST(EffectSounds, TheChorusSoundsTheWholeChordFromBassToTreble) {
  // C3 G3 E4 G4 C5: each fundamental stands clearly above the spectrum a
  // quarter tone away from it.
  auto a = readMono(assetPath("sound/intro/chorus.wav"));
  auto held = between(a, 0.5, 1.7);
  const size_t n = nextPowerOfTwo(held.size());
  std::vector<std::complex<double>> b(n);
  for (size_t i = 0; i < held.size(); ++i) b[i] = held[i] * (0.5 - 0.5 * std::cos(2 * M_PI * i / held.size()));
  fft(b);
  auto bandPeak = [&](double lo, double hi) {
    double best = 0;
    for (auto k = static_cast<size_t>(lo * n / a.rate); k <= static_cast<size_t>(hi * n / a.rate); ++k)
      best = std::max(best, std::abs(b[k]));
    return best;
  };
  for (int key : {28, 35, 44, 47, 52}) {
    double f = keyFrequency(key);
    double on = bandPeak(f * std::pow(2, -0.6 / 12), f * std::pow(2, 0.6 / 12));
    double off = bandPeak(f * std::pow(2, 1.4 / 12), f * std::pow(2, 1.6 / 12));
    EXPECT_GT(toDb(on) - toDb(off), 10) << "key " << key;
  }
}

}  // namespace
}  // namespace trillora::sound
