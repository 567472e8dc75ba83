// The range test's judgement on pitch readings as the tracker gives them (one
// every 5 ms): what counts as a held note, when a phase ends, and the voice
// type suggested for a range.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/voices.h"
#include "screens/rangemeasure.h"

using namespace trillora;

namespace {

constexpr double kHop = 5;

// A sung line as a function of time (ms) to a fractional key, or none for silence.
using Line = std::function<std::optional<float>(double)>;

struct Sung {
  std::optional<int> result;
  bool heldToEnd = false;
  double endedAt = -1;  // when finished() first said so
};

Sung sing(RangeMeasure::Want want, const Line& line, double ms) {
  RangeMeasure m(want, 0);
  Sung r;
  for (double t = 0; t < ms; t += kHop) {
    const auto k = line(t);
    m.take(t, k.has_value(), k.value_or(0));
    if (r.endedAt < 0 && m.finished(t)) r.endedAt = t;
  }
  r.result = m.result();
  r.heldToEnd = m.heldToEnd();
  return r;
}

// Pieces of a line.
std::optional<float> silence() { return std::nullopt; }
float vibrato(double t, float cents) { return cents / 100.f * float(std::sin(2 * M_PI * 5.5 * t / 1000)); }

}  // namespace

TEST(RangeMeasure, CountsOnlyNotesHeldSteadyForHalfASecond) {
  struct Case {
    const char* what;
    RangeMeasure::Want want;
    Line line;
    double ms;
    std::optional<int> expected;
  };
  using W = RangeMeasure::Want;
  const std::vector<Case> cases = {
      {"a held note", W::Lowest, [](double t) -> std::optional<float> { return t < 1000 ? std::optional<float>(30.f) : silence(); }, 1500, 30},
      {"a held note 30 cents flat rounds to its key", W::Lowest,
       [](double t) -> std::optional<float> { return t < 900 ? std::optional<float>(29.7f) : silence(); }, 1500, 30},
      {"too short a note does not count", W::Lowest,
       [](double t) -> std::optional<float> { return t < 400 ? std::optional<float>(30.f) : silence(); }, 1500, std::nullopt},
      {"vibrato of ±60 cents is still a held note", W::Highest,
       [](double t) -> std::optional<float> { return t < 1200 ? std::optional<float>(52.f + vibrato(t, 60)) : silence(); },
       1500, 52},
      // A fast glide down (an octave in 0.6 s) then the bottom note held: the
      // bottom note, nothing passed on the way.
      {"a glide down then a hold", W::Lowest,
       [](double t) -> std::optional<float> {
         if (t < 600) return float(40 - 12 * t / 600);
         return t < 1600 ? std::optional<float>(28.f) : silence();
       },
       2000, 28},
      // A scoop of 150 ms from a fifth below into the note: not a lower note.
      {"a scoop into the note", W::Lowest,
       [](double t) -> std::optional<float> {
         if (t < 150) return float(33 + 7 * t / 150);
         return t < 1200 ? std::optional<float>(40.f) : silence();
       },
       1500, 40},
      // A crack into falsetto for 300 ms at the top: the held note below counts.
      {"a crack into falsetto", W::Highest,
       [](double t) -> std::optional<float> {
         if (t < 800) return 50.f;
         if (t < 1100) return 62.f;
         return t < 1300 ? std::optional<float>(50.f) : silence();
       },
       1500, 50},
      // The tracker's octave blip of 60 ms at an onset does not count either.
      {"an octave blip at the onset", W::Highest,
       [](double t) -> std::optional<float> {
         if (t < 60) return 60.f;
         return t < 900 ? std::optional<float>(48.f) : silence();
       },
       1200, 48},
      // Two held notes: the lower of them for the lowest, the higher for the highest.
      {"the lower of two notes", W::Lowest,
       [](double t) -> std::optional<float> {
         if (t < 700) return 35.f;
         if (t < 800) return silence();
         return t < 1500 ? std::optional<float>(31.f) : silence();
       },
       2000, 31},
      {"the higher of two notes", W::Highest,
       [](double t) -> std::optional<float> {
         if (t < 700) return 55.f;
         if (t < 800) return silence();
         return t < 1500 ? std::optional<float>(51.f) : silence();
       },
       2000, 55},
      // A reading lost now and then (50 ms) does not break the note.
      {"short dropouts inside a note", W::Lowest,
       [](double t) -> std::optional<float> {
         if (t >= 300 && t < 350) return silence();
         if (t >= 600 && t < 650) return silence();
         return t < 800 ? std::optional<float>(25.f) : silence();
       },
       1200, 25},
      {"nothing sung", W::Lowest, [](double) { return silence(); }, 3000, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sing(c.want, c.line, c.ms).result, c.expected);
  }
}

TEST(RangeMeasure, APhaseEndsOnANoteHeldForOneAndAHalfSecondsOrAfterTenSecondsWithoutSinging) {
  // Held: it ends 1.5 s into the note.
  const Sung held = sing(RangeMeasure::Want::Lowest, [](double t) -> std::optional<float> {
    return t >= 2000 ? std::optional<float>(30.f) : silence();
  }, 5000);
  EXPECT_TRUE(held.heldToEnd);
  EXPECT_NEAR(held.endedAt, 3500, 2 * kHop);
  // A glide that never settles keeps the phase open: it is not a held note.
  const Sung glide = sing(RangeMeasure::Want::Lowest, [](double t) -> std::optional<float> {
    return float(50 - 8 * t / 1000);
  }, 4000);
  EXPECT_FALSE(glide.heldToEnd);
  EXPECT_LT(glide.endedAt, 0);
  // Silence: it waits 10 s for singing, then ends with nothing.
  const Sung quiet = sing(RangeMeasure::Want::Highest, [](double) { return silence(); }, 12000);
  EXPECT_NEAR(quiet.endedAt, 10000, kHop);
  EXPECT_FALSE(quiet.result);
  // The wait counts from the last singing heard.
  const Sung paused = sing(RangeMeasure::Want::Highest, [](double t) -> std::optional<float> {
    return t < 700 ? std::optional<float>(50.f) : silence();
  }, 12000);
  EXPECT_EQ(paused.result, 50);
  EXPECT_NEAR(paused.endedAt, 700 + 10000, 2 * kHop);
}

TEST(RangeMeasure, TheWaitStartsAgainAfterTheAppsOwnTone) {
  RangeMeasure m(RangeMeasure::Want::Lowest, 0);
  EXPECT_FALSE(m.finished(9000));
  m.waitFrom(5000);  // a reference tone sounded until then
  EXPECT_FALSE(m.finished(14000));
  EXPECT_TRUE(m.finished(15000));
}

TEST(SuggestVoiceType, TheTypeSharingTheMostKeysNearestTheLowestThenTheLower) {
  const auto& types = presetVoiceTypes();  // BASS 16–47, BARITONE 21–52, TENOR 25–56, ALTO 30–61, MEZZO 33–64, SOPRANO 37–68
  struct Case {
    const char* gender;
    int lowest, highest;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"male", 16, 47, "BASS"},      // exactly the bass range
      {"male", 21, 52, "BARITONE"},  // exactly the baritone range
      {"male", 20, 47, "BASS"},      // E2–G4: all of it inside BASS only
      {"male", 22, 54, "BARITONE"},  // 31 keys shared with BARITONE, 30 with TENOR
      {"male", 28, 50, "TENOR"},     // inside all three: TENOR's lowest is nearest
      {"male", 23, 35, "BARITONE"},  // inside all three, BARITONE and TENOR both 2 keys away: the lower
      {"male", 5, 30, "BASS"},       // below every range: the most shared
      {"male", 60, 80, "TENOR"},     // shares nothing with any: the nearest lowest
      {"female", 30, 61, "ALTO"},
      {"female", 36, 66, "SOPRANO"}, // 30 keys with SOPRANO, 29 with MEZZO
      {"female", 33, 68, "MEZZO"},   // 32 with MEZZO and with SOPRANO: MEZZO's lowest is the one sung
      {"female", 40, 72, "SOPRANO"},
      {"female", 10, 20, "ALTO"},    // shares nothing with any: the nearest lowest
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.gender) + " " + std::to_string(c.lowest) + "-" + std::to_string(c.highest));
    const int v = suggestVoiceType(types, c.gender, c.lowest, c.highest);
    ASSERT_GE(v, 1);
    EXPECT_EQ(types[size_t(v - 1)].name, c.expected);
  }
}
