// Our own estimators, on signals whose answer is known.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <numbers>
#include <vector>

#include "clicks.h"
#include "filters.h"
#include "formants.h"
#include "levels.h"
#include "piano_decay.h"
#include "piano_pitch.h"
#include "pitch.h"
#include "voice_quality.h"
#include "wash.h"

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

// ---- the piano's pitch as heard ----

struct Component {
  double hz, amplitude;
};

std::vector<float> tone(const std::vector<Component>& parts, double seconds) {
  std::vector<float> x(static_cast<size_t>(seconds * kRate));
  for (const auto& p : parts)
    for (size_t i = 0; i < x.size(); ++i) x[i] += float(p.amplitude * std::sin(kTwoPi * p.hz * i / kRate));
  return x;
}

// The pitch the partials first..last agree on, by definition: each partial's
// hz / n, weighted by its energy times n^2.
double expectedPeriodicity(const std::vector<Component>& parts, int first, int last) {
  double sum = 0, weights = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    if (n < first || n > last || parts[i].amplitude == 0) continue;
    const double w = parts[i].amplitude * parts[i].amplitude * n * n;
    sum += w * std::log2(parts[i].hz / n), weights += w;
  }
  return std::exp2(sum / weights);
}

TEST(PianoPitch, ReadsThePitchCarryingPartialsFromTheSpectrumAndFromTheWaveform) {
  struct Case {
    int key;
    double stiffness;
    bool fundamental;  // a deep bass string's is all but missing
  };
  for (Case c : {Case{13, 0.0004, false}, Case{28, 0.0002, true}, Case{40, 0.0004, true}, Case{64, 0.002, true}}) {
    const double f0 = keyFrequency(c.key) * std::pow(2.0, 7.0 / 1200);  // played 7 cents sharp
    std::vector<Component> parts;
    for (int n = 1; n <= 8; ++n) {
      const double hz = n * f0 * std::sqrt(1 + c.stiffness * n * n);
      parts.push_back({hz, n == 1 && !c.fundamental ? 0.0 : 0.2 / n});
    }
    const auto range = pitchPartials(keyFrequency(c.key));
    const double expected = expectedPeriodicity(parts, range.first, range.last);
    const auto x = tone(parts, c.key < 28 ? 2.0 : 1.0);
    const auto partials = pianoPartials(x, kRate, keyFrequency(c.key), 8);
    EXPECT_NEAR(centsBetween(periodicityPitchHz(partials, range), expected), 0, 0.3) << "key " << c.key;
    EXPECT_NEAR(centsBetween(autocorrelationPitchHz(x, kRate, keyFrequency(c.key), range), expected), 0, 0.5)
        << "key " << c.key;
    // The stretch shows: the pitch lies above the first partial's own tuning.
    EXPECT_GT(centsBetween(expected, f0), 0.05) << "key " << c.key;
    if (c.fundamental) {
      EXPECT_NEAR(centsBetween(partials[0].hz, parts[0].hz), 0, 0.3) << "key " << c.key;
    } else {
      EXPECT_EQ(partials[0].hz, 0) << "key " << c.key << ": no fundamental to find";
    }
  }
}

TEST(PianoPitch, HearsTheMeanOfStringsThatDisagree) {
  // Three strings of a high note, 0 and 12 cents apart, the sharper one
  // weaker: both readings land between them, at the energy-weighted mean.
  const double f = keyFrequency(76);
  const auto x = tone({{f, 0.2}, {f * std::pow(2.0, 12.0 / 1200), 0.2}, {f * std::pow(2.0, 6.0 / 1200), 0.1}}, 0.4);
  const auto range = pitchPartials(f);
  EXPECT_NEAR(centsBetween(periodicityPitchHz(pianoPartials(x, kRate, f, 2), range), f), 6, 1.0);
  EXPECT_NEAR(centsBetween(autocorrelationPitchHz(x, kRate, f, range), f), 6, 1.0);
}

TEST(PianoPitch, FindsNothingInSilence) {
  std::vector<float> silence(48000, 0.0f);
  const auto partials = pianoPartials(silence, kRate, 440, 4);
  ASSERT_EQ(partials.size(), 4u);
  for (const auto& p : partials) EXPECT_EQ(p.hz, 0);
  EXPECT_EQ(periodicityPitchHz(partials, {1, 4}), 0);
  EXPECT_EQ(autocorrelationPitchHz(silence, kRate, 440, {1, 4}), 0);
}

// ---- the voice's quality ----

// A vowel-like tone: pulses `periods` samples apart in turn, each with its
// own height in turn, through two formants; optional white noise.
std::vector<float> pulses(const std::vector<size_t>& periods, const std::vector<double>& heights, double seconds,
                          double noise = 0, uint32_t seed = 1) {
  std::vector<float> x(static_cast<size_t>(seconds * kRate));
  std::array<Resonator, 2> tract;
  tract[0].tune(600, 250, kRate);
  tract[1].tune(1200, 300, kRate);
  std::mt19937 random(seed);
  std::normal_distribution<double> gauss(0.0, 1.0);
  size_t next = 0, count = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    double v = 0;
    if (i == next) {
      v = heights[count % heights.size()];
      next += periods[count % periods.size()];
      ++count;
    }
    for (auto& r : tract) v = r.run(v);
    x[i] = float(0.05 * v + noise * gauss(random));
  }
  return x;
}

TEST(VoiceQuality, ShimmerAndJitterOfPulsesWithKnownDeviations) {
  // Even pulses: neither shimmer nor jitter.
  auto even = glottalPeriods(pulses({369}, {1.0}, 1.5), kRate, 130, 0.2, 1.3);
  ASSERT_GT(even.amplitudes.size(), 100u);
  EXPECT_LT(localShimmerPercent(even), 0.1);
  EXPECT_LT(localJitterPercent(even), 0.05);
  // Heights alternating 1 and 0.96: every neighbour differs by 4 % of the mean 0.98.
  auto heights = glottalPeriods(pulses({369}, {1.0, 0.96}, 1.5), kRate, 130, 0.2, 1.3);
  EXPECT_NEAR(localShimmerPercent(heights), 100 * 0.04 / 0.98, 0.3);
  // Periods alternating 367 and 371 samples: 4 in 369, 1.08 %.
  auto lengths = glottalPeriods(pulses({367, 371}, {1.0}, 1.5), kRate, 130, 0.2, 1.3);
  EXPECT_NEAR(localJitterPercent(lengths), 100 * 4.0 / 369, 0.15);
  EXPECT_LT(localShimmerPercent(lengths), 0.5);
}

TEST(VoiceQuality, HarmonicsToNoiseFollowsTheNoiseAndItsBand) {
  // Signal power of the pulse tone, for noise at a chosen ratio under it.
  const auto clean = pulses({369}, {1.0}, 1.5);
  double power = 0;
  for (float v : clean) power += double(v) * v;
  power /= clean.size();
  for (double snr : {10.0, 25.0}) {
    const auto noisy = pulses({369}, {1.0}, 1.5, std::sqrt(power / std::pow(10.0, snr / 10)));
    EXPECT_NEAR(harmonicsToNoiseDb(noisy, kRate, 130, 0.2, 1.3), snr, 2.0) << snr;
  }
  EXPECT_GT(harmonicsToNoiseDb(clean, kRate, 130, 0.2, 1.3), 40);
  // White noise 25 dB under the voice swamps the voice's weak top: in 8-10 kHz
  // the tone is noise.
  const auto noisy = pulses({369}, {1.0}, 1.5, std::sqrt(power / std::pow(10.0, 2.5)));
  EXPECT_LT(harmonicsToNoiseDb(noisy, kRate, 130, 0.2, 1.3, 8000, 10000), 0);
  EXPECT_EQ(harmonicsToNoiseDb(std::vector<float>(48000, 0.0f), kRate, 130, 0.2, 0.8), -100);
}

TEST(VoiceQuality, BandEnergyAndFlutterRegularity) {
  // 1 kHz and 8 kHz tones, the second 20 dB down.
  std::vector<float> x(48000);
  for (size_t i = 0; i < x.size(); ++i)
    x[i] = float(0.1 * std::sin(kTwoPi * 1000 * i / kRate) + 0.01 * std::sin(kTwoPi * 8000 * i / kRate));
  EXPECT_NEAR(bandEnergyRatioDb(x, kRate, 0, 1, 6000, 24000, 800, 1200), -20, 0.5);
  // A voice gated by flaps 25 times a second: strictly even, then uneven.
  std::mt19937 random(3);
  std::uniform_real_distribution<double> spread(0.7, 1.3);
  for (bool even : {true, false}) {
    std::vector<float> y(static_cast<size_t>(2 * kRate));
    double phase = 0, speed = 1;
    for (size_t i = 0; i < y.size(); ++i) {
      phase += 25 * speed / kRate;
      if (phase >= 1) phase -= 1, speed = even ? 1 : spread(random);
      y[i] = float((phase < 0.4 ? 0.1 : 1.0) * std::sin(kTwoPi * 130 * i / kRate));
    }
    auto f = flutterRegularity(y, kRate, 0.2, 1.8);
    EXPECT_NEAR(f.rateHz, 25, even ? 1.5 : 3.0) << even;
    if (even) EXPECT_GT(f.r4, 0.8);
    else EXPECT_LT(f.r4, 0.4);
  }
}

TEST(Clicks, StandOutAboveEightKilohertzWhereSteadyPulsesDoNot) {
  // Pulses at 130 Hz through one resonance: their top band is steady.
  std::vector<float> x(static_cast<size_t>(kRate));
  Resonator r;
  r.tune(600, 100, kRate);
  for (size_t i = 0; i < x.size(); ++i) x[i] = float(0.05 * r.run(i % 369 == 0 ? 1.0 : 0.0));
  EXPECT_LT(clickProminenceDb(x, kRate, 0.5), 4);
  EXPECT_LT(worstClick(x, kRate, 0.1, 0.9).prominenceDb, 4);
  // A click of one millisecond at 0.61 s, small against the pulses but
  // broadband.
  auto clicked = x;
  for (size_t i = 0; i < 48; ++i) clicked[static_cast<size_t>(0.61 * kRate) + i] += float(i % 2 ? 0.002 : -0.002);
  EXPECT_GT(clickProminenceDb(clicked, kRate, 0.61), 10);
  EXPECT_LT(clickProminenceDb(clicked, kRate, 0.4), 4);
  const auto worst = worstClick(clicked, kRate, 0.1, 0.9);
  EXPECT_NEAR(worst.atSeconds, 0.61, 0.006);
  EXPECT_GT(worst.prominenceDb, 10);
}

TEST(ScaleWash, WeighsTheNotesStillRingingAgainstTheNewOne) {
  // Notes that decay by e^(-t / 0.2 s): over the second step the first one
  // has e^-2 of the energy the new one has over its first. (One pitch: the
  // K-weighting would weigh two differently.)
  auto note = [](double hz) {
    std::vector<float> x(static_cast<size_t>(kRate));
    for (size_t i = 0; i < x.size(); ++i) x[i] = float(0.1 * std::exp(-(i / kRate) / 0.2) * std::sin(kTwoPi * hz * i / kRate));
    return x;
  };
  const auto a = note(1000), b = note(1000);
  const auto steps = scaleWash({a, b}, kRate, 0.2);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_NEAR(steps[0].washDb - steps[0].noteDb, 10 * std::log10(std::exp(-2.0)), 0.3);
  EXPECT_TRUE(scaleWash({a}, kRate, 0.2).empty());
}

TEST(PianoDecay, BringsANoteToTheCurveAndLeavesItsAttackAlone) {
  // A note that rings far too long: it falls 3 dB a second.
  std::vector<float> note(static_cast<size_t>(3 * kRate));
  for (size_t i = 0; i < note.size(); ++i)
    note[i] = float(0.1 * std::pow(10.0, -3 * (i / kRate) / 20) * std::sin(kTwoPi * 440 * i / kRate));
  for (int key : {20, 40, 56}) {
    const auto target = decayTarget(key);
    const auto gains = fitDecay(note, kRate, target);
    std::vector<float> shaped(note.size());
    for (size_t i = 0; i < note.size(); ++i) shaped[i] = note[i] * float(fromDb(gains.at(i / kRate)));
    const auto levels = decayLevels(shaped, kRate);
    for (size_t m = 0; m < levels.size(); ++m) EXPECT_NEAR(levels[m], target[m], 0.3) << "key " << key << ", moment " << m;
    EXPECT_EQ(gains.at(0.1), 0) << "key " << key;
    EXPECT_EQ(gains.at(2.9), gains.db.back()) << "key " << key;
  }
  // Beyond what a gain may do, it stops at its limit.
  for (double db : fitDecay(note, kRate, decayTarget(88)).db) EXPECT_GE(db, -30);
  // The curve falls with time, and higher keys fall sooner.
  for (int key = 1; key < 88; ++key) {
    const auto here = decayTarget(key), above = decayTarget(key + 1);
    EXPECT_GT(here[0], here[1]);
    EXPECT_GT(here[1], here[2]);
    for (size_t m = 0; m < here.size(); ++m) EXPECT_GE(here[m], above[m]) << key;
  }
}

}  // namespace
}  // namespace trillora::sound
