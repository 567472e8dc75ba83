// The sung samples and the scale samples: pitch, vowel quality, level and clean ends.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "formants.h"
#include "levels.h"
#include "pitch.h"
#include "sound_files.h"
#include "vocal_sounds.h"

namespace trillora::sound {
namespace {

constexpr int kMaleKey = 28;    // C3, a baritone's middle
constexpr int kFemaleKey = 40;  // C4, an octave higher

// A file starts and ends in silence: no step at either end.
void expectCleanEnds(const MonoAudio& a, const std::string& name) {
  ASSERT_GT(a.samples.size(), 4800u) << name;
  EXPECT_LT(std::abs(a.samples.front()), 1e-3) << name;
  EXPECT_LT(std::abs(a.samples.back()), 1e-3) << name;
  EXPECT_LT(peakDbfs(between(a, 0, 0.003)), -40) << name << " starts abruptly";
  EXPECT_LT(peakDbfs(between(a, a.seconds() - 0.003, a.seconds())), -40) << name << " stops abruptly";
}

TEST(SungSamples, EachHoldsItsNoteWithin15CentsOnAverage) {
  for (const auto& sound : vocalSoundNames()) {
    for (std::string gender : {"male", "female"}) {
      const std::string name = "sound/" + gender + "/" + sound + ".wav";
      auto a = readMono(assetPath(name));
      ASSERT_EQ(a.rate, 48000) << name;
      const double target = keyFrequency(gender == "male" ? kMaleKey : kFemaleKey);
      auto held = sustainedPitch(voicePitchTrack(a.samples, a.rate, 60, 1000), target);
      ASSERT_TRUE(held.found) << name;
      EXPECT_NEAR(held.meanCents, 0, 15) << name;
      // A held note, and a living one: vibrato, but not a wobble.
      EXPECT_GT(held.end - held.start, 1.5) << name;
      EXPECT_GT(held.spreadCents, 8) << name;
      EXPECT_LT(held.spreadCents, 45) << name;
    }
  }
}

TEST(SungSamples, DoNotClipAndStartAndEndWithoutAClick) {
  for (const auto& sound : vocalSoundNames()) {
    for (std::string folder : {"male", "female", "sample"}) {
      const std::string name = "sound/" + folder + "/" + sound + ".wav";
      auto a = readMono(assetPath(name));
      EXPECT_LE(peakDbfs(a.samples), -1.0) << name;
      expectCleanEnds(a, name);
    }
  }
}

// First two formants, in Hz, of the five pure vowels: about +-20 % around the
// averages of Hillenbrand et al. (1995) for men and for women, which also
// takes in the averages of Peterson & Barney (1952).
struct VowelRange {
  double f1Low, f1High, f2Low, f2High;
};
const std::map<std::string, VowelRange> kMaleVowels = {
    {"ee", {250, 450, 1950, 2700}}, {"eh", {450, 700, 1500, 2100}}, {"ah", {620, 920, 1050, 1600}},
    {"oh", {400, 620, 700, 1150}},  {"oo", {280, 470, 750, 1250}}};
const std::map<std::string, VowelRange> kFemaleVowels = {
    {"ee", {300, 560, 2350, 3200}}, {"eh", {580, 880, 1750, 2400}}, {"ah", {750, 1100, 1150, 1850}},
    {"oh", {440, 680, 820, 1300}},  {"oo", {350, 580, 850, 1400}}};

TEST(SungSamples, TheFiveVowelsHaveTheirUsualFirstTwoFormants) {
  for (auto [gender, table] : {std::pair{"male", &kMaleVowels}, std::pair{"female", &kFemaleVowels}}) {
    for (const auto& [vowel, range] : *table) {
      const std::string name = std::string("sound/") + gender + "/" + vowel + ".wav";
      auto a = readMono(assetPath(name));
      auto timing = heldTiming(vowel);
      auto f = estimateFormants(a.samples, a.rate, timing.start + 0.4, timing.end - 0.4);
      ASSERT_TRUE(f.found) << name;
      EXPECT_GE(f.f1, range.f1Low) << name;
      EXPECT_LE(f.f1, range.f1High) << name;
      EXPECT_GE(f.f2, range.f2Low) << name;
      EXPECT_LE(f.f2, range.f2High) << name;
    }
  }
}

TEST(SungSamples, TheVowelSeriesMovesThroughTheFiveVowelsInOrder) {
  // ee, eh, ah, oh, oo on one note: F2 falls from vowel to vowel, F1 rises to ah and falls again.
  for (std::string gender : {"male", "female"}) {
    auto a = readMono(assetPath("sound/" + gender + "/ee_eh_ah_oh_oo.wav"));
    auto timing = heldTiming("ee_eh_ah_oh_oo");
    const double each = (timing.end - timing.start) / 5;
    std::vector<Formants> f;
    for (int i = 0; i < 5; ++i) {
      double mid = timing.start + (i + 0.5) * each;
      f.push_back(estimateFormants(a.samples, a.rate, mid - 0.12, mid + 0.12));
    }
    for (int i = 0; i < 3; ++i) EXPECT_GT(f[i].f2, f[i + 1].f2) << gender << " vowel " << i;
    EXPECT_LT(f[0].f1, f[2].f1) << gender;
    EXPECT_GT(f[2].f1, f[4].f1) << gender;
  }
}

TEST(ScaleSamples, SingEveryStepOfTheScaleOnItsNote) {
  const std::vector<int> pattern = {0, 2, 4, 5, 7, 5, 4, 2, 0};
  const double lead = 0.08, step = 0.42;
  for (const auto& sound : vocalSoundNames()) {
    const std::string name = "sound/sample/" + sound + ".wav";
    auto a = readMono(assetPath(name));
    auto track = voicePitchTrack(a.samples, a.rate, 60, 1000);
    for (size_t i = 0; i < pattern.size(); ++i) {
      const double target = keyFrequency(kMaleKey + pattern[i]);
      std::vector<double> cents;
      for (const auto& frame : track) {
        double from = lead + i * step + 0.16, to = lead + (i + 1) * step - 0.06;
        if (frame.time >= from && frame.time <= to && frame.hz > 0) cents.push_back(centsBetween(frame.hz, target));
      }
      ASSERT_GE(cents.size(), 5u) << name << " step " << i;
      std::nth_element(cents.begin(), cents.begin() + cents.size() / 2, cents.end());
      EXPECT_NEAR(cents[cents.size() / 2], 0, 25) << name << " step " << i;
    }
  }
}

}  // namespace
}  // namespace trillora::sound
