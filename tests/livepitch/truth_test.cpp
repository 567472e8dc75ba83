// The practice screen judging what it hears: microphone files sung by the
// app's own voice (both genders) with known deviations, an octave, vibrato
// and silence, clean and under pink noise, and noise alone; the lag from a
// sung note's start to the needle showing it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>

#include "catalogue/notes.h"
#include "livepitch_fixture.h"

namespace trillora::testing {
namespace {

// What the singer sings on each of the nine steps of "Foundation".
const std::vector<StepPlan> kSinging = {
    {0}, {30}, {-80}, {1200}, {0, 30}, {std::nullopt}, {30}, {-80}, {0},
};

class LivePitchTruth : public LivePitchFixture {
 protected:
  std::string flowFor(int key) { return practiseFlow(key); }
  std::vector<Played> previewOf(int key) { return notesOf(key); }
  std::vector<SungNotePlan> singAlong(const std::vector<Played>& notes, double) {
    return LivePitchFixture::singAlong(notes, kSinging);
  }
};

TEST_F(LivePitchTruth, EachNoteIsJudgedAgainstWhatWasSung) {
  struct Case {
    const char* name;
    bool male;
    bool voice;         // sung, or noise alone
    double noiseDb;     // pink noise this far under the voice (0: none)
    double tolerance;   // cents
    double blipMs = 0;  // each note only touched for this long (0: held)
  };
  const Case cases[] = {
      {"baritone", true, true, 0, 5},
      {"mezzo", false, true, 0, 5},
      {"baritone in noise", true, true, -20, 10},
      {"mezzo in noise", false, true, -20, 10},
      {"noise alone", true, false, -20, 0},
      // Voiced, but far too briefly for any note to count as sung: no figure.
      {"brief touches", false, true, 0, 0, 120},
  };
  const auto preview = previewOf(28);
  ASSERT_EQ(preview.size(), 9u);
  const double stepMs = 60000.0 / kBpm;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int startKey = c.male ? 28 : 40;
    auto notes = preview;
    for (auto& n : notes) n.key += startKey - 28;
    const double runMs = notes.back().due + 2000;
    auto plan = singAlong(notes, stepMs);
    if (c.blipMs > 0)
      for (auto& p : plan) p.endMs = p.startMs + c.blipMs;
    auto voice = singNotes(plan, c.male, runMs);
    std::vector<float> mic(voice.size(), 0.f);
    if (c.voice) mic = voice;
    if (c.noiseDb != 0) {
      const auto noise = pinkNoise(mic.size(), rms(voice) * std::pow(10.0, c.noiseDb / 20));
      for (size_t i = 0; i < mic.size(); ++i) mic[i] += noise[i];
    }
    ASSERT_TRUE(writeMic(micPath("mic.wav"), mic));

    freshDocuments();
    writeProfile(c.male ? "male" : "female", true);
    startHearing(micPath("mic.wav"));
    run(flowFor(startKey));

    const auto sung = eventsOf("sung");
    ASSERT_EQ(sung.size(), 9u);
    for (size_t i = 0; i < sung.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i + 1));
      const auto& s = sung[i];
      EXPECT_EQ(s["step"], int(i + 1));
      EXPECT_EQ(s["key"], notes[i].key);
      const auto& truth = kSinging[i].cents;
      if (!c.voice || !truth || c.blipMs > 0) {
        EXPECT_TRUE(s["cents"].is_null()) << s.dump();
        EXPECT_LT(s["voiced"].get<double>(), c.blipMs > 0 ? 0.25 : 0.1);
        continue;
      }
      ASSERT_TRUE(s["cents"].is_number()) << s.dump();
      EXPECT_NEAR(s["cents"].get<double>(), *truth, c.tolerance) << s.dump();
      EXPECT_GT(s["voiced"].get<double>(), 0.5);
      // The octave is flagged, and only there.
      if (*truth == 1200) EXPECT_EQ(s.value("octave", 0), 1) << s.dump();
      else EXPECT_FALSE(s.contains("octave")) << s.dump();
    }
    // The repetition's figure: the share of voiced time within ±50 cents,
    // here the notes sung 30 cents off or on the note.
    const auto accuracy = eventsOf("accuracy");
    ASSERT_EQ(accuracy.size(), 1u);
    EXPECT_EQ(accuracy[0]["complete"], true);
    if (!c.voice || c.blipMs > 0) {
      EXPECT_TRUE(accuracy[0]["percent"].is_null()) << accuracy[0].dump();
      continue;
    }
    double inTune = 0, voiced = 0;
    for (size_t i = 0; i < sung.size(); ++i) {
      if (!sung[i]["cents"].is_number()) continue;
      voiced += sung[i]["voiced"].get<double>();
      if (std::fabs(*kSinging[i].cents) <= 50) inTune += sung[i]["voiced"].get<double>();
    }
    EXPECT_NEAR(accuracy[0]["percent"].get<double>(), 100 * inTune / voiced, 4);
  }
}

TEST_F(LivePitchTruth, TheScreenShowsTheTraceTheNeedleTheOctaveAndTheFigure) {
  const auto preview = previewOf(40);
  ASSERT_EQ(preview.size(), 9u);
  const double stepMs = 60000.0 / kBpm;
  ASSERT_TRUE(writeMic(micPath("mic.wav"), singNotes(singAlong(preview, stepMs), false, preview.back().due + 2000)));
  writeProfile("female", true);
  startHearing(micPath("mic.wav"));
  // To the middle of the first note: the needle by its name, in tune, gold.
  const double heardFirst = preview[0].due + kOutputLatencyMs;
  run("wait 600\npractise scale \"Foundation\" 40 80");
  app->wait(heardFirst + stepMs / 2 - app->rt().now());
  LivePitchView& view = practice().livePitchView();
  EXPECT_TRUE(view.needleShown());
  EXPECT_EQ(view.noteLabel(), verboseNoteName(40));
  EXPECT_NEAR(view.needleCents(), 0, 10);
  EXPECT_FALSE(view.octaveHintShown());
  EXPECT_GT(view.tracePoints(), 10);
  // The fourth, sung an octave high: the right note, and the hint which way.
  app->wait(3 * stepMs);
  EXPECT_TRUE(view.needleShown());
  EXPECT_EQ(view.octaveHint(), "right note, octave up");
  EXPECT_NEAR(view.needleCents(), 0, 10);
  // The trace reads 10 cents as 2 px at least on a phone 450 px wide.
  EXPECT_GE(view.traceUnitsPerCent() * 10 * 450 / 360, 2);
  // The sixth is not sung: no needle.
  app->wait(2 * stepMs);
  EXPECT_FALSE(view.needleShown());
  // After the last window, the figure shows for a moment, then goes.
  app->wait(preview.back().due + stepMs + 150 - app->rt().now());
  EXPECT_TRUE(view.accuracyShown());
  EXPECT_NE(view.accuracyText().find(" % in tune"), std::string::npos);
  app->wait(LivePitchView::kAccuracyMs + 200);
  EXPECT_FALSE(view.accuracyShown());
  // The visit's entry in the practice journal carries its accuracy.
  ASSERT_TRUE(view.visitAccuracy());
  run("back\nwait 400");
  const auto journal = readJson("practicelog.json");
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_NEAR(journal[0]["accuracy"].get<double>(), *view.visitAccuracy(), 1e-9);
}

TEST_F(LivePitchTruth, TheNeedleShowsASungNoteWithinThirtyMsBeyondTheCaptureBuffer) {
  // Notes after silence, once the preview is over, on keys across both
  // voices, each begun firmly (a soft onset's breath is not yet a note).
  const double first = 9000;
  for (const bool male : {true, false}) {
    SCOPED_TRACE(male ? "baritone" : "mezzo");
    const std::vector<int> keys = male ? std::vector<int>{23, 28, 35, 40} : std::vector<int>{35, 40, 47, 55};
    std::vector<SungNotePlan> plan;
    for (size_t i = 0; i < keys.size(); ++i) {
      // Onsets at odd times, so the frames and the capture buffers fall differently on each.
      const double at = first + 700 * double(i) + 3.7 * double(i * i);
      plan.push_back({at, at + 400, double(keys[i]), 0, true});
    }
    ASSERT_TRUE(writeMic(micPath("lag.wav"), singNotes(plan, male, first + 4000)));
    freshDocuments();
    writeProfile(male ? "male" : "female", true);
    startHearing(micPath("lag.wav"));
    run("wait 600\npractise scale \"Foundation\" 40 160");
    LivePitchView& view = practice().livePitchView();
    const double bufferMs = FileCapture::kBufferFrames * 1000.0 / kMicRate;
    for (size_t i = 0; i < plan.size(); ++i) {
      SCOPED_TRACE("key " + std::to_string(keys[i]));
      app->wait(plan[i].startMs - 50 - app->rt().now());
      ASSERT_FALSE(view.needleShown());
      // Millisecond by millisecond until the needle stands on the note.
      double shown = -1;
      while (app->rt().now() < plan[i].startMs + 200) {
        app->wait(1);
        if (view.needleShown() && view.noteLabel() == verboseNoteName(keys[i]) && std::fabs(view.needleCents()) < 50) {
          shown = app->rt().now();
          break;
        }
      }
      ASSERT_GE(shown, 0) << "never shown";
      EXPECT_LE(shown - plan[i].startMs, bufferMs + 30);
      std::printf("lag %s key %d: %.0f ms\n", male ? "baritone" : "mezzo", keys[i], shown - plan[i].startMs);
      app->wait(plan[i].endMs + 150 - app->rt().now());
    }
  }
}

}  // namespace
}  // namespace trillora::testing
