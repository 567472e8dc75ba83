// The 88 piano samples: format, tuning, headroom and even loudness.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "levels.h"
#include "pitch.h"
#include "sound_files.h"

namespace trillora::sound {
namespace {

struct Key {
  MonoAudio audio;
  double cents = 0, loudness = 0, peak = 0;
};

// Measured once for all the checks below.
const std::vector<Key>& keys() {
  static const std::vector<Key> measured = [] {
    std::vector<Key> all(89);
    for (int k = 1; k <= 88; ++k) {
      Key& key = all[k];
      key.audio = readMono(assetPath("sound/" + std::to_string(k) + ".wav"));
      if (key.audio.samples.size() < 48000 * 2) continue;
      const double nominal = keyFrequency(k);
      auto window = between(key.audio, 0.05, k < 28 ? 2.05 : 1.05);
      key.cents = centsBetween(spectralPeakHz(window, key.audio.rate, nominal * 0.95, nominal * 1.05), nominal);
      key.loudness = kWeightedLoudness(between(key.audio, 0, 1));
      key.peak = peakDbfs(key.audio.samples);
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
    // Still sounding before the fade: the note decays naturally (the top
    // octaves, undamped on a real piano too, die away sooner).
    if (k <= 64) {
      EXPECT_GT(rmsDbfs(between(a, 2.0, 2.3)), -70) << k;
    }
  }
}

TEST(PianoSamples, MiddleCAndConcertAAreInTuneWithinThreeCents) {
  EXPECT_NEAR(keys()[40].cents, 0, 3) << "C4, 261.63 Hz";
  EXPECT_NEAR(keys()[49].cents, 0, 3) << "A4, 440 Hz";
}

TEST(PianoSamples, EveryKeyFrom16To76IsWithinFiveCentsOfEqualTemperament) {
  for (int k = 16; k <= 76; ++k) EXPECT_NEAR(keys()[k].cents, 0, 5) << "key " << k;
}

TEST(PianoSamples, NoKeyPeaksAboveMinusOneDbfs) {
  for (int k = 1; k <= 88; ++k) EXPECT_LE(keys()[k].peak, -1.0) << "key " << k;
}

TEST(PianoSamples, NeighbouringKeysAreWithinTwoDbOfEachOther) {
  for (int k = 1; k < 88; ++k)
    EXPECT_NEAR(keys()[k].loudness, keys()[k + 1].loudness, 2.0) << "keys " << k << " and " << k + 1;
}

}  // namespace
}  // namespace trillora::sound
