// The singer, not the app: the microphone hears the app's own output as a
// phone's does (its speaker through a 350 Hz – 7 kHz band, a few ms late,
// 12 dB under the singing), made from the output of the same run, with the
// singer over it or not; the piano heard back is never judged as singing and
// the notes sung over it are read as sung.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "livepitch_fixture.h"

namespace trillora::testing {
namespace {

// A biquad of the cookbook kind: high- or low-pass, Butterworth.
struct Biquad {
  double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  Biquad(double hz, bool high) {
    const double w = 2 * std::numbers::pi * hz / kMicRate, alpha = std::sin(w) / std::sqrt(2.0), c = std::cos(w);
    const double a0 = 1 + alpha;
    b0 = (high ? (1 + c) / 2 : (1 - c) / 2) / a0;
    b1 = (high ? -(1 + c) : 1 - c) / a0;
    b2 = b0;
    a1 = -2 * c / a0;
    a2 = (1 - alpha) / a0;
  }
  double operator()(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1, x1 = x, y2 = y1, y1 = y;
    return y;
  }
};

// The output as a phone's microphone hears its own speaker.
std::vector<float> phoneSpeaker(const std::vector<float>& out, double delayMs) {
  Biquad h1(350, true), h2(350, true), l1(7000, false), l2(7000, false);
  const size_t delay = static_cast<size_t>(delayMs * kMicRate / 1000);
  std::vector<float> heard(out.size() + delay, 0.f);
  for (size_t i = 0; i < out.size(); ++i) heard[i + delay] = static_cast<float>(l2(l1(h2(h1(out[i])))));
  return heard;
}

class LivePitchBleed : public LivePitchFixture {};

TEST_F(LivePitchBleed, ThePianoHeardBackIsNotTheSingerAndNotesSungOverItReadTrue) {
  using Steps = std::vector<StepPlan>;
  const std::optional<double> rest;
  struct Case {
    const char* name;
    bool male;
    Steps singing;
    double tolerance;     // cents, for the notes sung
    bool legato = false;  // each note sung from just before it sounds into the next: no gaps
  };
  const Steps silent(9, StepPlan{rest});
  const Case cases[] = {
      {"the piano alone, baritone", true, silent, 0},
      {"the piano alone, mezzo", false, silent, 0},
      {"rests over the piano", true, {{0}, {rest}, {0}, {rest}, {0}, {rest}, {0}, {rest}, {0}}, 8},
      {"off by 30 and 60 cents over the piano, baritone", true, {{-30}, {-60}, {30}, {60}, {-30}, {-60}, {30}, {60}, {0}}, 8},
      {"off by 30 and 60 cents over the piano, mezzo", false, {{-60}, {-30}, {60}, {30}, {-60}, {-30}, {60}, {30}, {0}}, 8},
      {"legato over the piano", false, Steps(9, StepPlan{0}), 8, true},
  };
  int pianoAloneSung = 0, pianoAloneNotes = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool alone = std::none_of(c.singing.begin(), c.singing.end(), [](const StepPlan& p) { return p.cents.has_value(); });
    const int key = c.male ? 28 : 40;
    const std::string gender = c.male ? "male" : "female";
    const auto notes = notesOf(key, gender);
    ASSERT_EQ(notes.size(), 9u);
    const double runMs = notes.back().due + 2000;

    // The run's own output, heard by nobody...
    ASSERT_TRUE(writeMic(micPath("silence.wav"), std::vector<float>(size_t(runMs * kMicRate / 1000), 0.f)));
    writeProfile(gender, true);
    startHearing(micPath("silence.wav"), micPath("out.wav"));
    run(practiseFlow(key));
    freshDocuments();  // the output file is complete
    const auto out = readMono(micPath("out.wav"));
    ASSERT_FALSE(out.empty());

    // ...then heard back under the singer, 12 dB under a voice singing every note.
    auto plan = singAlong(notes, c.singing);
    if (c.legato)
      for (auto& p : plan) p.startMs -= 60, p.endMs += 140;
    const auto voice = singNotes(plan, c.male, runMs);
    const double singing = rms(singNotes(singAlong(notes, Steps(9, StepPlan{0})), c.male, runMs));
    auto bleed = phoneSpeaker(out, 3);
    const double scale = singing * std::pow(10, -12 / 20.0) / rms(bleed);
    std::vector<float> mic(std::max(voice.size(), bleed.size()), 0.f);
    for (size_t i = 0; i < mic.size(); ++i)
      mic[i] = (i < voice.size() ? voice[i] : 0.f) + (i < bleed.size() ? static_cast<float>(scale * bleed[i]) : 0.f);
    ASSERT_TRUE(writeMic(micPath("mic.wav"), mic));
    writeProfile(gender, true);
    startHearing(micPath("mic.wav"));
    run(practiseFlow(key));

    const auto sung = eventsOf("sung");
    ASSERT_EQ(sung.size(), 9u);
    for (size_t i = 0; i < sung.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i + 1));
      const auto& s = sung[i];
      const auto& truth = c.singing[i].cents;
      std::printf("%s step %zu: %s\n", c.name, i + 1, s.dump().c_str());
      if (alone) {
        ++pianoAloneNotes;
        if (s["cents"].is_number()) ++pianoAloneSung;
        continue;
      }
      if (!truth) {
        EXPECT_TRUE(s["cents"].is_null()) << s.dump();
        continue;
      }
      ASSERT_TRUE(s["cents"].is_number()) << s.dump();
      EXPECT_NEAR(s["cents"].get<double>(), *truth, c.tolerance) << s.dump();
    }
    const auto accuracy = eventsOf("accuracy");
    ASSERT_EQ(accuracy.size(), 1u);
    if (alone) EXPECT_TRUE(accuracy[0]["percent"].is_null()) << accuracy[0].dump();
    freshDocuments();
  }
  std::printf("the piano alone: %d of %d notes judged sung\n", pianoAloneSung, pianoAloneNotes);
  EXPECT_LE(pianoAloneSung, 1);
}

}  // namespace
}  // namespace trillora::testing
