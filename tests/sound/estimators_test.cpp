// Our own estimators, on signals whose answer is known.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "filters.h"
#include "formants.h"
#include "levels.h"
#include "pitch.h"

namespace trillora::sound {
namespace {

constexpr double kRate = 48000;
constexpr double kTwoPi = 2 * std::numbers::pi;

// A piano-like tone: decaying partials stretched by string stiffness
// (partial n at n f sqrt(1 + B n^2)), the second partial louder than the first.
std::vector<float> stretchedTone(double f, double seconds, double stiffness) {
  std::vector<float> x(static_cast<size_t>(seconds * kRate));
  for (int n = 1; n <= 8; ++n) {
    double hz = n * f * std::sqrt(1 + stiffness * n * n);
    if (hz > kRate / 2) break;
    double amp = (n == 2 ? 0.3 : 0.2) / n;
    for (size_t i = 0; i < x.size(); ++i) x[i] += float(amp * std::exp(-1.5 * i / kRate) * std::sin(kTwoPi * hz * i / kRate));
  }
  return x;
}

TEST(SpectralPeak, FindsTheFundamentalOfStretchedTonesWithinACent) {
  for (double f : {32.7, 65.41, 261.63, 440.0, 1046.5, 3951.1}) {
    auto tone = stretchedTone(f, 1.0, 0.0008);
    // The fundamental itself is stretched a little too: that is the pitch.
    double expected = f * std::sqrt(1 + 0.0008);
    double hz = spectralPeakHz(tone, kRate, f * 0.95, f * 1.05);
    EXPECT_NEAR(centsBetween(hz, expected), 0, 0.3) << f;
  }
}

TEST(SpectralPeak, ReportsNothingForSilenceOrABandOutsideTheSpectrum) {
  std::vector<float> silence(4800, 0.0f);
  EXPECT_EQ(spectralPeakHz(silence, kRate, 100, 200), 0);
  auto tone = stretchedTone(440, 0.2, 0);
  EXPECT_EQ(spectralPeakHz(tone, kRate, 30000, 40000), 0);
}

TEST(VoicePitch, AveragesVibratoAwayOverTheSustainedPart) {
  // A harmonic voice-like tone on C3 with +-30 cents of vibrato, faded in and out.
  const double f = keyFrequency(28);
  std::vector<float> x(static_cast<size_t>(2.5 * kRate));
  double phase = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    double t = i / kRate;
    phase += kTwoPi * f * std::pow(2.0, 30 * std::sin(kTwoPi * 5.5 * t) / 1200) / kRate;
    double env = std::min({1.0, t / 0.1, (2.5 - t) / 0.2});
    double v = 0;
    for (int n = 1; n <= 10; ++n) v += std::sin(n * phase) / n;
    x[i] = float(0.2 * env * v);
  }
  auto held = sustainedPitch(voicePitchTrack(x, kRate, 60, 1000), f);
  ASSERT_TRUE(held.found);
  EXPECT_NEAR(held.meanCents, 0, 2);
  EXPECT_NEAR(held.spreadCents, 30 / std::sqrt(2.0), 4);
  EXPECT_LT(held.start, 0.5);
  EXPECT_GT(held.end, 2.0);
}

TEST(VoicePitch, FindsNoSustainedPitchInNoiseOrSilence) {
  std::vector<float> silence(48000, 0.0f);
  EXPECT_FALSE(sustainedPitch(voicePitchTrack(silence, kRate, 60, 1000), 130).found);
  std::vector<float> noise(48000);
  uint32_t s = 1;
  for (auto& v : noise) s = s * 1664525u + 1013904223u, v = float((s >> 8) / double(1 << 24) - 0.5);
  EXPECT_FALSE(sustainedPitch(voicePitchTrack(noise, kRate, 60, 1000), 130).found);
}

TEST(Formants, RecoverTheResonancesOfAPulseTrainThroughThem) {
  struct Case {
    double f0, f1, f2;
  };
  for (Case c : {Case{120, 500, 1500}, Case{130, 300, 2300}, Case{220, 750, 1200}}) {
    std::array<Resonator, 4> tract;
    const double hz[4] = {c.f1, c.f2, 2600, 3500}, bw[4] = {60, 90, 150, 200};
    for (int i = 0; i < 4; ++i) tract[i].tune(hz[i], bw[i], kRate);
    std::vector<float> x(static_cast<size_t>(kRate));
    const auto period = static_cast<size_t>(kRate / c.f0);
    for (size_t i = 0; i < x.size(); ++i) {
      double v = i % period == 0 ? 1.0 : 0.0;
      for (auto& r : tract) v = r.run(v);
      x[i] = float(0.05 * v);
    }
    auto f = estimateFormants(x, kRate, 0.2, 0.9);
    ASSERT_TRUE(f.found);
    // Linear prediction pulls a low F1 toward the nearest harmonics a little.
    EXPECT_NEAR(f.f1, c.f1, 0.15 * c.f1) << c.f1;
    EXPECT_NEAR(f.f2, c.f2, 0.05 * c.f2) << c.f2;
  }
}

TEST(Loudness, MatchesTheCalibrationOfTheStandardAndIgnoresSilence) {
  // BS.1770: a full-scale 997 Hz sine in one channel reads -3.01 LUFS.
  std::vector<float> sine(static_cast<size_t>(2 * kRate));
  for (size_t i = 0; i < sine.size(); ++i) sine[i] = float(0.1 * std::sin(kTwoPi * 997 * i / kRate));
  EXPECT_NEAR(kWeightedLoudness(sine), -23.01, 0.05);
  EXPECT_NEAR(integratedLoudness(sine, kRate), -23.01, 0.05);
  std::vector<float> withPause = sine;
  withPause.insert(withPause.end(), static_cast<size_t>(3 * kRate), 0.0f);
  // (Blocks that straddle the end count, at part level: a fraction of a dB.)
  EXPECT_NEAR(integratedLoudness(withPause, kRate), -23.01, 0.5);
  EXPECT_NEAR(peakDbfs(sine), -20, 0.01);
}

}  // namespace
}  // namespace trillora::sound
