// The pitch tracker on formant-synthesised voices of known pitch: a sweep of
// held notes from 65 to 1000 Hz in 20-cent steps on /a/ /i/ /u/ with a man's
// and a woman's formants, each note read on its pitch without octave or
// semitone slips; and contours a singer makes (scoops, vibrato, glides, a
// crack into falsetto) followed as they go.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "formant_voice.h"
#include "pitch.h"
#include "practice/pitchtracker.h"

namespace trillora::testing {
namespace {

constexpr int kRate = PitchContour::kRate;

struct Reading {
  int64_t frame;
  float cents;  // from the truth at that frame
};

// The voiced readings where the truth is sung, in cents from it.
std::vector<Reading> readAgainstTruth(const Sung& sung) {
  PitchTracker tracker;
  std::vector<PitchReading> out;
  tracker.process(sung.samples.data(), static_cast<int>(sung.samples.size()), out);
  std::vector<Reading> readings;
  for (const auto& r : out) {
    const float truth = sung.truthHz(static_cast<int>(r.frame));
    if (r.voiced && truth > 0) readings.push_back({r.frame, centsBetween(r.hz, truth)});
  }
  return readings;
}

float median(std::vector<float> v) {
  if (v.empty()) return NAN;
  std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
  return v[v.size() / 2];
}

const char* vowelName(Vowel v) { return v == Vowel::a ? "/a/" : v == Vowel::i ? "/i/" : "/u/"; }

TEST(FormantVoice, SingsThePitchItIsGivenOnItsVowel) {
  // The fundamental's spectral peak (no period estimator) on the truth.
  for (double hz : {65.0, 220.0, 523.0, 1000.0}) {
    SCOPED_TRACE(std::to_string(hz) + " Hz");
    PitchContour c(hz);
    c.hold(500);
    const Sung s = sing(c, {.vowel = Vowel::u, .formants = Formants::female});
    EXPECT_NEAR(sound::centsBetween(sound::spectralPeakHz(s.samples, kRate, 0.8 * hz, 1.2 * hz), hz), 0, 2);
  }
  // The strongest partial in each formant's band lies on that formant.
  struct Case {
    Vowel vowel;
    Formants formants;
    double f2;
  };
  for (const Case& c : {Case{Vowel::i, Formants::male, 2290}, Case{Vowel::u, Formants::male, 870},
                        Case{Vowel::a, Formants::female, 1220}}) {
    SCOPED_TRACE(vowelName(c.vowel));
    PitchContour contour(110);
    contour.hold(500);
    const Sung s = sing(contour, {.vowel = c.vowel, .formants = c.formants, .breath = 0});
    EXPECT_NEAR(sound::spectralPeakHz(s.samples, kRate, c.f2 - 300, c.f2 + 300), c.f2, 60);
  }
}

TEST(PitchSweep, HeldNotesFrom65To1000HzReadTheirPitchOnEveryVowelAndVoice) {
  constexpr double kNoteMs = 240, kRestMs = 60;
  struct Tally {
    int notes = 0, wrongNotes = 0, stuck = 0;
    int readings = 0, blips = 0;
  };
  for (const Formants formants : {Formants::male, Formants::female}) {
    for (const Vowel vowel : {Vowel::a, Vowel::i, Vowel::u}) {
      const std::string name = std::string(formants == Formants::male ? "male " : "female ") + vowelName(vowel);
      SCOPED_TRACE(name);
      // One run: every note of the sweep, each after a short rest.
      std::vector<double> notes;
      for (double cents = 0; 65 * std::exp2(cents / 1200) <= 1000; cents += 20) notes.push_back(65 * std::exp2(cents / 1200));
      PitchContour contour(notes.front());
      for (double hz : notes) contour.rest(kRestMs).jump(hz).hold(kNoteMs);
      const Sung sung = sing(contour, {.vowel = vowel, .formants = formants, .breath = 0.02});
      const auto readings = readAgainstTruth(sung);

      Tally t;
      const int noteFrames = static_cast<int>(kNoteMs * kRate / 1000), restFrames = static_cast<int>(kRestMs * kRate / 1000);
      size_t next = 0;
      for (size_t k = 0; k < notes.size(); ++k) {
        const int64_t from = int64_t(k) * (noteFrames + restFrames) + restFrames, to = from + noteFrames;
        std::vector<float> cents, lastHalf;
        while (next < readings.size() && readings[next].frame < to) {
          const Reading& r = readings[next++];
          if (r.frame < from) continue;
          cents.push_back(r.cents);
          if (std::fabs(r.cents) > 600) ++t.blips;
          if (r.frame >= from + noteFrames / 2) lastHalf.push_back(r.cents);
        }
        ++t.notes;
        t.readings += static_cast<int>(cents.size());
        const float m = median(cents);
        if (!(std::fabs(m) <= 10)) {
          ++t.wrongNotes;
          ADD_FAILURE() << name << " " << notes[k] << " Hz: median " << m << " cents of " << cents.size() << " readings";
        }
        // Whatever happened at the onset, the second half of the note is on it.
        if (std::any_of(lastHalf.begin(), lastHalf.end(), [](float c) { return std::fabs(c) > 50; })) {
          ++t.stuck;
          ADD_FAILURE() << name << " " << notes[k] << " Hz: off in the second half of the note";
        }
      }
      std::printf("%s: %d notes, %d off by more than 10 cents, %d not on it by their second half, onset blips %d of %d readings\n",
                  name.c_str(), t.notes, t.wrongNotes, t.stuck, t.blips, t.readings);
      EXPECT_EQ(t.stuck, 0);
      EXPECT_LT(t.blips, 0.02 * t.readings);
    }
  }
}

TEST(PitchSweep, ASingersContoursAreFollowedAsTheyGo) {
  struct Case {
    const char* name;
    PitchContour contour;
    FormantVoice voice;
  };
  Case cases[] = {
      {"a scoop into the note", PitchContour(196).scoop(-150, 120).hold(500), {.formants = Formants::male}},
      {"vibrato of 50 cents", PitchContour(392).vibrato(5.5, 50).hold(800), {.vowel = Vowel::i, .formants = Formants::female}},
      {"a glide up an octave", PitchContour(165).hold(150).glide(330, 600).hold(150), {.vowel = Vowel::u, .formants = Formants::male}},
      {"a crack into falsetto", PitchContour(294).hold(300).crack(587).hold(400), {.formants = Formants::male}},
      {"a breathy soprano", PitchContour(880).hold(600), {.vowel = Vowel::a, .formants = Formants::female, .breath = 0.15}},
  };
  // A reading stands for the segment it was made from, the last 40 ms and
  // one hop of smoothing: it follows when it lies within a quarter tone of
  // the pitches sung over that time.
  constexpr int kLookBack = 45 * kRate / 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Sung sung = sing(c.contour, c.voice);
    PitchTracker tracker;
    std::vector<PitchReading> out;
    tracker.process(sung.samples.data(), static_cast<int>(sung.samples.size()), out);
    int voiced = 0, off = 0;
    for (const auto& r : out) {
      if (!r.voiced || sung.truthHz(static_cast<int>(r.frame)) <= 0) continue;
      ++voiced;
      float low = 1e9f, high = -1e9f;
      for (int f = static_cast<int>(r.frame) - kLookBack; f <= r.frame; ++f) {
        if (sung.truthHz(f) <= 0) continue;
        const float cents = centsBetween(r.hz, sung.truthHz(f));
        low = std::min(low, cents), high = std::max(high, cents);
      }
      if (low > 25 || high < -25) ++off;
    }
    EXPECT_GT(voiced, int(c.contour.lengthMs() / 5 * 0.8));
    EXPECT_LE(off, voiced / 50) << off << " of " << voiced << " readings off";
  }
}

}  // namespace
}  // namespace trillora::testing
