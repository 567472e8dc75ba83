// The 88 piano samples: format, tuning as heard, headroom, even loudness and
// sustain, and quick scales that stay clear.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "levels.h"
#include "piano_pitch.h"
#include "pitch.h"
#include "sound_files.h"
#include "wash.h"

namespace trillora::sound {
namespace {

struct Key {
  MonoAudio audio;
  double pitch = 0;           // periodicity pitch, cents from equal temperament
  double firstPartial = NAN;  // NaN where there is none to hear (the lowest strings)
  double loudness = 0, sustain = 0, peak = 0;
  std::array<double, 3> decay{};  // level over the 200 ms around 0.5, 1 and 2 s
};

constexpr std::array<double, 3> kDecayChecks = {0.5, 1.0, 2.0};

// Measured once for all the checks below. The pitch is read from the
// partials (the generator tunes by the waveform's autocorrelation: two
// independent readings of the same pitch).
const std::vector<Key>& keys() {
  static const std::vector<Key> measured = [] {
    std::vector<Key> all(89);
    for (int k = 1; k <= 88; ++k) {
      Key& key = all[k];
      key.audio = readMono(assetPath("sound/" + std::to_string(k) + ".wav"));
      if (key.audio.samples.size() < 48000 * 2) continue;
      const double nominal = keyFrequency(k);
      const auto w = pianoPitchWindow(nominal);
      const auto partials = pianoPartials(between(key.audio, w.from, w.from + w.seconds), key.audio.rate, nominal, 8);
      key.pitch = centsBetween(periodicityPitchHz(partials, pitchPartials(nominal)), nominal);
      if (partials[0].hz > 0) key.firstPartial = centsBetween(partials[0].hz, nominal);
      key.loudness = kWeightedLoudness(between(key.audio, 0, 1));
      key.sustain = kWeightedLoudness(between(key.audio, 0.75, 1.25)) - key.loudness;
      key.peak = peakDbfs(key.audio.samples);
      for (size_t m = 0; m < kDecayChecks.size(); ++m)
        key.decay[m] = kWeightedLoudness(between(key.audio, kDecayChecks[m] - 0.1, kDecayChecks[m] + 0.1));
    }
    return all;
  }();
  return measured;
}

TEST(PianoSamples, AreMono48kHz16BitOfAboutThreeSecondsFadedToSilence) {
  for (int k = 1; k <= 88; ++k) {
    auto path = assetPath("sound/" + std::to_string(k) + ".wav");
    auto format = formatOf(path);
    ASSERT_TRUE(format.ok) << path;
    EXPECT_EQ(format.rate, 48000) << k;
    EXPECT_EQ(format.channels, 1) << k;
    EXPECT_EQ(format.subtype, SF_FORMAT_PCM_16) << k;
    const auto& a = keys()[k].audio;
    EXPECT_NEAR(a.seconds(), 3.0, 0.1) << k;
    ASSERT_FALSE(a.samples.empty());
    EXPECT_LT(std::abs(a.samples.back()), 1e-3) << k;
    // Still sounding before the fade: a held step of a scale rings on (the
    // top octaves, undamped on a real piano too, die away sooner).
    if (k <= 64) {
      EXPECT_GT(rmsDbfs(between(a, 2.0, 2.3)), -70) << k;
    }
  }
}

TEST(PianoSamples, EveryKeySoundsOnEqualTemperamentAndNoNeighbourJumps) {
  // What a tuner (and the ear) hears, A4 = 440 Hz, from A0 to C8.
  for (int k = 1; k <= 88; ++k) {
    EXPECT_NEAR(keys()[k].pitch, 0, 5) << "key " << k;
    if (k < 88) {
      EXPECT_NEAR(keys()[k + 1].pitch, keys()[k].pitch, 5) << "keys " << k << " and " << k + 1;
    }
  }
  EXPECT_NEAR(keys()[49].pitch, 0, 2) << "A4";
  EXPECT_NEAR(keys()[40].pitch, 0, 2) << "C4";
}

TEST(PianoSamples, TheFirstPartialStaysWithinFifteenCents) {
  int found = 0;
  for (int k = 1; k <= 88; ++k) {
    if (std::isnan(keys()[k].firstPartial)) continue;
    ++found;
    EXPECT_NEAR(keys()[k].firstPartial, 0, 15) << "key " << k;
  }
  EXPECT_GE(found, 80);  // only the lowest strings have none worth hearing
}

TEST(PianoSamples, NoKeyPeaksAboveMinusOneDbfs) {
  for (int k = 1; k <= 88; ++k) EXPECT_LE(keys()[k].peak, -1.0) << "key " << k;
}

TEST(PianoSamples, NeighbouringKeysStrikeAndSustainAlike) {
  for (int k = 1; k < 88; ++k) {
    EXPECT_NEAR(keys()[k].loudness, keys()[k + 1].loudness, 2.0) << "keys " << k << " and " << k + 1;
    // One second in, whichever sample zone a key comes from.
    EXPECT_NEAR(keys()[k].sustain, keys()[k + 1].sustain, 3.0) << "keys " << k << " and " << k + 1;
  }
}

TEST(PianoSamples, NeighbouringKeysDecayAlikeMomentByMoment) {
  // Over windows short enough to catch the strings' slow beats, from C2 up:
  // no key rings several dB over its neighbour at any moment.
  for (int k = 16; k < 88; ++k)
    for (size_t m = 0; m < kDecayChecks.size(); ++m)
      EXPECT_NEAR(keys()[k].decay[m], keys()[k + 1].decay[m], 3.0)
          << "keys " << k << " and " << k + 1 << " at " << kDecayChecks[m] << " s";
}

TEST(PianoSamples, AQuickScaleIsNotDrownedByTheNotesStillRinging) {
  // At 300 beats a minute (200 ms a step) each note stands out of the wash
  // of those before it, from the bass to the top of the singing range.
  const std::vector<std::vector<int>> patterns = {{0, 2, 4, 5, 7, 5, 4, 2, 0},
                                                  {0, 2, 4, 5, 7, 9, 11, 12, 14, 12, 11, 9, 7, 5, 4, 2, 0}};
  for (const auto& pattern : patterns)
    for (int start : {16, 28, 40, 52}) {
      std::vector<std::span<const float>> notes;
      for (int offset : pattern) notes.emplace_back(keys()[start + offset].audio.samples);
      const auto steps = scaleWash(notes, 48000, 0.2);
      ASSERT_EQ(steps.size(), pattern.size() - 1);
      for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_LT(steps[i].washDb, steps[i].noteDb) << "from key " << start << ", note " << i + 2;
    }
}

}  // namespace
}  // namespace trillora::sound
