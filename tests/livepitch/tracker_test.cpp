// The pitch tracker by itself: the app's 46 sung samples read their notes,
// tones across the voices' range are read within a few cents and soon after
// they begin, pink noise under a voice changes little and alone is no voice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "practice/pitchtracker.h"
#include "sung_mic.h"
#include "vocal_sounds.h"

namespace trillora::testing {
namespace {

namespace fs = std::filesystem;

double keyHz(double key) { return 440.0 * std::pow(2.0, (key - 49) / 12); }

struct Summary {
  float medianCents = NAN;  // of the voiced readings, from the target
  int voiced = 0, readings = 0;
  int octaveErrors = 0;     // voiced readings more than half an octave off
  int64_t firstVoicedFrame = -1;
};

Summary track(const std::vector<float>& x, double targetHz) {
  PitchTracker tracker;
  std::vector<PitchReading> out;
  tracker.process(x.data(), static_cast<int>(x.size()), out);
  Summary s;
  s.readings = static_cast<int>(out.size());
  std::vector<float> cents;
  for (const auto& r : out) {
    if (!r.voiced) continue;
    if (s.firstVoicedFrame < 0) s.firstVoicedFrame = r.frame;
    const float c = centsBetween(r.hz, static_cast<float>(targetHz));
    cents.push_back(c);
    if (std::fabs(c) > 600) ++s.octaveErrors;
  }
  s.voiced = static_cast<int>(cents.size());
  if (!cents.empty()) {
    std::sort(cents.begin(), cents.end());
    s.medianCents = cents[cents.size() / 2];
  }
  return s;
}

TEST(PitchTracker, EverySungSampleReadsItsNoteWithoutAnOctaveError) {
  const fs::path sound = fs::path(TRILLORA_TEST_ASSETS) / "sound";
  if (!fs::exists(sound / "male" / "ah.wav")) GTEST_SKIP() << "no sung samples under " << sound;
  // The baritone sings them on C3, the mezzo an octave higher.
  for (const auto& [gender, key] : {std::pair{"male", 28}, std::pair{"female", 40}}) {
    for (const auto& name : sound::vocalSoundNames()) {
      const fs::path file = sound / gender / (name + ".wav");
      SCOPED_TRACE(file.string());
      const auto x = readMono(file.string());
      ASSERT_FALSE(x.empty());
      const Summary s = track(x, keyHz(key));
      EXPECT_NEAR(s.medianCents, 0, 10);
      EXPECT_EQ(s.octaveErrors, 0);
      EXPECT_GT(s.voiced, s.readings / 2);  // the sound is held for most of the file
    }
  }
}

// A tone of six harmonics (falling as 1/k) after 100 ms of silence.
std::vector<float> tone(double hz, double ms) {
  std::vector<float> x(static_cast<size_t>((100 + ms) * kMicRate / 1000), 0.f);
  const size_t from = static_cast<size_t>(100 * kMicRate / 1000);
  for (size_t i = from; i < x.size(); ++i) {
    const double t = double(i - from) / kMicRate;
    double v = 0;
    for (int k = 1; k <= 6; ++k) v += std::sin(2 * std::numbers::pi * k * hz * t) / k;
    x[i] = static_cast<float>(0.2 * v);
  }
  return x;
}

TEST(PitchTracker, TonesAcrossTheVoicesRangeAreReadExactlyTwoPeriodsAfterTheyBegin) {
  // C2 (a bass's lowest) to E6 (a soprano's highest), and a fractional key.
  for (double key : {16.0, 28.0, 33.37, 40.0, 52.0, 64.0, 68.0}) {
    SCOPED_TRACE("key " + std::to_string(key));
    const double hz = keyHz(key);
    const Summary s = track(tone(hz, 400), hz);
    EXPECT_NEAR(s.medianCents, 0, 2);
    EXPECT_EQ(s.octaveErrors, 0);
    // The segment starts at the onset: two periods and a hop or two in, the
    // note is read (a whole 40 ms window would take far longer for the low ones).
    const double onset = 0.1 * kMicRate, period = kMicRate / hz;
    ASSERT_GE(s.firstVoicedFrame, 0);
    EXPECT_LE(s.firstVoicedFrame - onset, 2 * period + 2 * PitchTracker().options().hop) << "frames";
  }
}

TEST(PitchTracker, PinkNoiseTwentyDecibelsUnderTheVoiceStillReadsItsNote) {
  const fs::path sound = fs::path(TRILLORA_TEST_ASSETS) / "sound";
  if (!fs::exists(sound / "male" / "ah.wav")) GTEST_SKIP() << "no sung samples under " << sound;
  for (const auto& [file, key] : {std::pair{"male/ah.wav", 28}, std::pair{"male/ee.wav", 28},
                                  std::pair{"female/oo.wav", 40}, std::pair{"female/lah.wav", 40}}) {
    SCOPED_TRACE(file);
    auto x = readMono((sound / file).string());
    ASSERT_FALSE(x.empty());
    const auto noise = pinkNoise(x.size(), rms(x) * 0.1);
    for (size_t i = 0; i < x.size(); ++i) x[i] += noise[i];
    const Summary s = track(x, keyHz(key));
    EXPECT_NEAR(s.medianCents, 0, 10);
    EXPECT_EQ(s.octaveErrors, 0);
  }
}

TEST(PitchTracker, NoiseAloneAndSilenceAreNoVoice) {
  for (double level : {0.003, 0.03, 0.3}) {
    SCOPED_TRACE("pink noise at RMS " + std::to_string(level));
    EXPECT_EQ(track(pinkNoise(5 * kMicRate, level), 440).voiced, 0);
  }
  EXPECT_EQ(track(std::vector<float>(kMicRate, 0.f), 440).voiced, 0);
}

TEST(PitchTracker, AfterAGapItStartsAgainFromTheFrameGiven) {
  PitchTracker tracker;
  std::vector<PitchReading> out;
  const auto x = tone(keyHz(40), 300);
  tracker.process(x.data(), 4800, out);
  ASSERT_FALSE(out.empty());
  out.clear();
  tracker.reset(100000);
  tracker.process(x.data(), static_cast<int>(x.size()), out);
  ASSERT_FALSE(out.empty());
  const int hop = tracker.options().hop;
  EXPECT_EQ(out.front().frame, 100000 + hop / 2);
  EXPECT_EQ(tracker.framesIn(), 100000 + static_cast<int64_t>(x.size()));
  // Frames that are not numbers count as silence rather than poisoning what follows.
  std::vector<float> bad(2400, NAN);
  out.clear();
  tracker.process(bad.data(), static_cast<int>(bad.size()), out);
  tracker.process(x.data(), static_cast<int>(x.size()), out);
  EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](const PitchReading& r) { return r.voiced; }));
}

}  // namespace
}  // namespace trillora::testing
