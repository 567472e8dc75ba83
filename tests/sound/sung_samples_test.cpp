// The sung samples and the scale samples: pitch, vowel quality, level and clean ends.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "clicks.h"
#include "formants.h"
#include "levels.h"
#include "pitch.h"
#include "sound_files.h"
#include "vocal_sounds.h"
#include "voice_quality.h"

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

TEST(SungSamples, EachHoldsItsNoteWithin10CentsOnAverage) {
  for (const auto& sound : vocalSoundNames()) {
    for (std::string gender : {"male", "female"}) {
      const std::string name = "sound/" + gender + "/" + sound + ".wav";
      auto a = readMono(assetPath(name));
      ASSERT_EQ(a.rate, 48000) << name;
      const double target = keyFrequency(gender == "male" ? kMaleKey : kFemaleKey);
      auto held = sustainedPitch(voicePitchTrack(a.samples, a.rate, 60, 1000), target);
      ASSERT_TRUE(held.found) << name;
      EXPECT_NEAR(held.meanCents, 0, 10) << name;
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

bool isTrill(const std::string& sound) { return sound == "lip_bubbles" || sound == "tongue_trills"; }
// b, g and k open with a burst: a sudden release and a puff of noise by design.
bool opensWithAStop(const std::string& sound) {
  return sound == "bee" || sound == "coo" || sound == "geh" || sound == "goh" || sound == "guh";
}

// Where a held sound is measured: its sustained vowel (or hum), past the
// onset and before the release; the vowel series in the middle of each vowel.
std::vector<std::pair<double, double>> sustainedSpans(const std::string& sound) {
  const auto t = heldTiming(sound);
  if (sound != "ee_eh_ah_oh_oo") return {{t.start + 0.5, t.end - 0.4}};
  std::vector<std::pair<double, double>> spans;
  const double each = (t.end - t.start) / 5;
  for (int i = 0; i < 5; ++i) spans.push_back({t.start + i * each + 0.15, t.start + (i + 1) * each - 0.1});
  return spans;
}

TEST(SungSamples, TheVoiceIsSteadyAndClearFromOnePeriodToTheNext) {
  // As a healthy voice: shimmer under 3.5 % and a harmonics-to-noise ratio of
  // at least 20 dB. (The trills' flaps are meant to break the voice up.)
  for (const auto& sound : vocalSoundNames()) {
    if (isTrill(sound)) continue;
    for (std::string gender : {"male", "female"}) {
      const std::string name = "sound/" + gender + "/" + sound + ".wav";
      const auto a = readMono(assetPath(name));
      const double hz = keyFrequency(gender == "male" ? kMaleKey : kFemaleKey);
      for (auto [from, to] : sustainedSpans(sound)) {
        const auto periods = glottalPeriods(a.samples, a.rate, hz, from, to);
        ASSERT_GT(periods.amplitudes.size(), 30u) << name;
        EXPECT_LE(localShimmerPercent(periods), 3.5) << name << " at " << from << " s";
        EXPECT_GE(harmonicsToNoiseDb(a.samples, a.rate, hz, from, to), 20) << name << " at " << from << " s";
      }
    }
  }
}

TEST(SungSamples, SoundSungNotSynthetic) {
  for (std::string gender : {"male", "female"}) {
    const double hz = keyFrequency(gender == "male" ? kMaleKey : kFemaleKey);
    // Harmonics to the top: between 8 and 10 kHz the voice is still more
    // harmonic than noise. A held note swells by a dB or more.
    for (std::string sound : {"ee", "eh", "ah", "oh", "oo", "lah", "mm"}) {
      const std::string name = "sound/" + gender + "/" + sound + ".wav";
      const auto a = readMono(assetPath(name));
      const auto [from, to] = sustainedSpans(sound).front();
      EXPECT_GT(harmonicsToNoiseDb(a.samples, a.rate, hz, from, to, 8000, 10000), 0) << name;
      EXPECT_GE(levelMovement(a.samples, a.rate, from, to).swellDb, 1.0) << name;
    }
    // Lips and tongue flap unevenly, and the voice comes through between the
    // flaps (1-3 kHz not far under the low end); hums ring, not only murmur.
    struct Case {
      const char* sound;
      bool trill;
      double least13Db;  // energy in 1-3 kHz relative to 0-1 kHz, at least
    };
    for (Case c : {Case{"lip_bubbles", true, -18}, Case{"tongue_trills", true, -18}, Case{"mm", false, -20},
                   Case{"nn", false, -30}, Case{"ng", false, -25}}) {
      const std::string name = "sound/" + gender + "/" + c.sound + ".wav";
      const auto a = readMono(assetPath(name));
      const auto [from, to] = sustainedSpans(c.sound).front();
      EXPECT_GE(bandEnergyRatioDb(a.samples, a.rate, from, to, 1000, 3000, 0, 1000), c.least13Db) << name;
      if (c.trill) {
        const auto flaps = flutterRegularity(a.samples, a.rate, from, to);
        EXPECT_GT(flaps.rateHz, 18) << name;
        EXPECT_LT(flaps.rateHz, 35) << name;
        EXPECT_LT(flaps.r4, 0.4) << name << ": flaps as regular as a machine";
      }
    }
    // "nay": the "ay" closes toward "ee", its second formant rising.
    const auto nay = readMono(assetPath("sound/" + gender + "/nay.wav"));
    const auto t = heldTiming("nay");
    const auto start = estimateFormants(nay.samples, nay.rate, t.start + 0.42, t.start + 0.82);
    const auto end = estimateFormants(nay.samples, nay.rate, t.end - 0.43, t.end - 0.13);
    EXPECT_GT(end.f2 - start.f2, 80) << gender;
  }
}

TEST(SungSamples, NoSoundIsShrill) {
  // A voice's top octave carries far less than its middle: 5-10 kHz at least
  // 6 dB under 1-3 kHz (the women's "eh" and "aa", the brightest, read about
  // -9 dB), in both voices.
  for (const auto& sound : vocalSoundNames()) {
    if (isTrill(sound)) continue;
    for (std::string gender : {"male", "female"}) {
      const std::string name = "sound/" + gender + "/" + sound + ".wav";
      const auto a = readMono(assetPath(name));
      const auto [from, to] = sustainedSpans(sound).front();
      EXPECT_LE(bandEnergyRatioDb(a.samples, a.rate, from, to, 5000, 10000, 1000, 3000), -6) << name;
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

// A tick is a millisecond or two of broadband click: above 8 kHz, where the
// voice's harmonics are faint, it stands far out of the 100 ms around it.
TEST(ScaleSamples, MoveFromNoteToNoteWithoutATick) {
  const double lead = 0.08, step = 0.42;
  for (const auto& sound : vocalSoundNames()) {
    if (opensWithAStop(sound)) continue;  // its burst lies on the step
    const std::string name = "sound/sample/" + sound + ".wav";
    const auto a = readMono(assetPath(name));
    for (int n = 1; n <= 8; ++n) {
      const double boundary = lead + n * step;
      EXPECT_LE(clickProminenceDb(a.samples, a.rate, boundary), 6) << name << " at the step at " << boundary << " s";
    }
  }
}

TEST(SungSamples, TheVoiceNeverTicksAsItMoves) {
  // Through the whole of every held sound and scale sample: onsets, the
  // releases of m, n and l into their vowel, glides and the vowel series.
  // (Trills flap and stops burst: noise by design.)
  for (const auto& sound : vocalSoundNames()) {
    if (isTrill(sound) || opensWithAStop(sound)) continue;
    for (std::string folder : {"male", "female", "sample"}) {
      const std::string name = "sound/" + folder + "/" + sound + ".wav";
      const auto a = readMono(assetPath(name));
      const auto click = worstClick(a.samples, a.rate, 0.13, a.seconds() - 0.3);
      EXPECT_LE(click.prominenceDb, 6) << name << " at " << click.atSeconds << " s";
    }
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
