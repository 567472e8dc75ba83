// The range test by singing, the whole app in the headless host with sung
// microphone files made by the formant-synthesised test voice: the setup
// answered by singing (a glide down, a scoop, a crack into falsetto, breath),
// the two answers it offers, a range too narrow, no microphone or a refused
// one, the same test from the dashboard, and the app's own reference tone
// heard back through the microphone.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "formant_voice.h"
#include "catalogue/voices.h"
#include "screens/rangemeasure.h"
#include "screens/scenesetup.h"
#include "tests/support/app_fixture.h"
#include "tests/support/mic_file.h"

namespace trillora::testing {
namespace {

constexpr int kRate = PitchContour::kRate;

double hzOf(int key) { return 440.0 * std::pow(2.0, (key - 49) / 12.0); }

// A microphone file: `voice` sung on `contour` from `atMs` on, silence before and after.
std::vector<float> micWith(std::vector<float> mic, double atMs, const PitchContour& contour, const FormantVoice& voice) {
  const Sung s = sing(contour, voice);
  const size_t at = size_t(atMs * kRate / 1000);
  if (mic.size() < at + s.samples.size()) mic.resize(at + s.samples.size(), 0.f);
  for (size_t i = 0; i < s.samples.size(); ++i) mic[at + i] += s.samples[i];
  return mic;
}

// The lowest phase: a glide down from a fifth above to `low`, then `low` held.
PitchContour lowPhase(int low) {
  PitchContour c(hzOf(low + 7));
  c.hold(150).glide(hzOf(low), 500).hold(2000).rest(200);
  return c;
}
// The highest phase: a scoop into `high`, a crack into falsetto a fourth
// above for 300 ms, back to `high` and held.
PitchContour highPhase(int high) {
  PitchContour c(hzOf(high));
  c.scoop(-150, 120).hold(500).crack(hzOf(high + 5)).hold(300).chest().jump(hzOf(high)).hold(2000).rest(200);
  return c;
}

// First run up to the setup's voice question (the range test opens at 4.55 s).
const char* kToVoiceQuestion = "wait 2500\ntap \"get started!\"\nwait 1000\n";

class RangeTestSetup : public AppFixture {
 protected:
  RangeTestSetup() : AppFixture("documents") {}
  std::string micPath(const std::string& name) const { return (root / name).string(); }
  FlowRunner& startHearing(const std::string& mic, const std::string& audioOut = "") {
    FlowOptions o = options(360, 640);
    o.micFile = mic;
    o.audioOut = audioOut;
    return start(o);
  }
  // A singer who sings `low` from 5 s and `high` from 8.2 s, as the phases ask.
  std::string singer(int low, int high, Formants f, Vowel v, const std::string& name) {
    std::vector<float> mic(size_t(kRate * 14), 0.f);
    const PitchContour lo = lowPhase(low), hi = highPhase(high);
    mic = micWith(std::move(mic), 5000, lo, {.vowel = v, .formants = f, .breath = 0.05, .seed = 3});
    mic = micWith(std::move(mic), 8200, hi, {.vowel = v, .formants = f, .breath = 0.05, .seed = 4});
    const std::string path = micPath(name);
    EXPECT_TRUE(writeMic(path, mic));
    return path;
  }
  SceneSetup& setup() { return scene<SceneSetup>("scenesetup"); }
  static std::string suggestedFor(const std::string& gender, const nlohmann::json& r) {
    const int v = suggestVoiceType(presetVoiceTypes(), gender, r["lowest"].get<int>(), r["highest"].get<int>());
    return v > 0 ? presetVoiceTypes()[size_t(v - 1)].name : "";
  }
  nlohmann::json rangeRecord() {
    const auto r = eventsOf("range");
    return r.empty() ? nlohmann::json() : r.back();
  }
};

TEST_F(RangeTestSetup, AManSingsHisRangeAndTakesTheSuggestedVoiceType) {
  startHearing(singer(20, 47, Formants::male, Vowel::a, "man.wav"));  // E2 – G4
  run(std::string(kToVoiceQuestion) + "tap \"MAN\"\nwait 900\ntap \"SING MY RANGE\"\nwait 300\n"
      "assert visible \"Sing your lowest comfortable note\"\nwait 3200\n"
      "assert visible \"Sing your highest comfortable note\"\nwait 4300\n"
      "assert visible \"Your range: E2 \xE2\x80\x93 G4\"\nassert visible \"Suggested: BASS\"\nassert visible \"USE MY RANGE\"");
  const auto r = rangeRecord();
  ASSERT_FALSE(r.is_null());
  EXPECT_NEAR(r["lowest"].get<int>(), 20, 1);
  EXPECT_NEAR(r["highest"].get<int>(), 47, 1);
  EXPECT_EQ(r["suggested"], "BASS");
  run("tap \"USE BASS\"\nwait 300\nassert visible \"All set!\"\nwait 3000\nassert scene scenesplash");
  const auto profile = readJson("singerdata.json");
  EXPECT_EQ(profile["voice"], 1);
  EXPECT_EQ(profile["gender"], "male");
  EXPECT_FALSE(exists("customrange.json"));
  EXPECT_EQ(eventsOf("mic").back()["status"], "off");
  // The journal keeps the test beside the visits.
  const auto journal = readJson("practicelog.json");
  ASSERT_TRUE(journal.is_array());
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0]["kind"], "range");
  EXPECT_EQ(journal[0]["lowest"], r["lowest"]);
  EXPECT_EQ(journal[0]["highest"], r["highest"]);
}

TEST_F(RangeTestSetup, AWomanKeepsHerOwnRangeFromTheLowestSheSang) {
  startHearing(singer(35, 64, Formants::female, Vowel::i, "woman.wav"));  // G3 – C6 on /i/
  run(std::string(kToVoiceQuestion) + "tap \"WOMAN\"\nwait 900\ntap \"SING MY RANGE\"\nwait 7800\n"
      "assert visible \"USE MY RANGE\"");
  const auto r = rangeRecord();
  ASSERT_FALSE(r.is_null());
  EXPECT_NEAR(r["lowest"].get<int>(), 35, 1);
  EXPECT_NEAR(r["highest"].get<int>(), 64, 1);
  // By the rule, on what was measured.
  EXPECT_EQ(r["suggested"], suggestedFor("female", r));
  run("tap \"USE MY RANGE\"\nwait 3300\nassert scene scenesplash");
  const auto range = readJson("customrange.json");
  EXPECT_EQ(range["lownote"], r["lowest"]);
  EXPECT_EQ(range["highnote"], r["lowest"].get<int>() + 31);
  EXPECT_EQ(readJson("singerdata.json")["voice"], 7);
  EXPECT_EQ(readJson("singerdata.json")["gender"], "female");
}

TEST_F(RangeTestSetup, ARangeNarrowerThanAnOctaveAsksToTryAgain) {
  startHearing(singer(40, 45, Formants::male, Vowel::u, "narrow.wav"));  // C4 – F4
  run(std::string(kToVoiceQuestion) + "tap \"MAN\"\nwait 900\ntap \"SING MY RANGE\"\nwait 7800\n"
      "assert visible \"TRY AGAIN\"\nassert hidden \"USE MY RANGE\"\nassert hidden \"Suggested: BASS\"");
  const auto r = rangeRecord();
  EXPECT_TRUE(r["suggested"].is_null());
  EXPECT_LT(r["highest"].get<int>() - r["lowest"].get<int>(), kNarrowestRange);
  // Again from the lowest note; nothing was stored.
  run("tap \"TRY AGAIN\"\nwait 300\nassert visible \"Sing your lowest comfortable note\"");
  EXPECT_FALSE(exists("singerdata.json"));
  EXPECT_TRUE(setup().rangeTestOpen());
  // The back key closes the test and the voice question is there as before.
  run("back\nwait 900\nassert visible \"HIGH\"\nassert visible \"SING MY RANGE\"");
  EXPECT_FALSE(setup().rangeTestOpen());
  run("tap \"HIGH\"\nwait 3300\nassert scene scenesplash");
  EXPECT_EQ(readJson("singerdata.json")["voice"], 3);
}

TEST_F(RangeTestSetup, WithoutAMicrophoneTheButtonSaysWhyAndTheOtherWaysStay) {
  struct Case {
    const char* what;
    bool withFile;  // the headless microphone is there
    const char* answer;
    const char* label;
  };
  const Case cases[] = {
      {"no capture device", false, "allow", "NO MICROPHONE"},
      {"the singer refused", true, "refuse", "MICROPHONE REFUSED"},
  };
  ASSERT_TRUE(writeMic(micPath("quiet.wav"), std::vector<float>(kRate, 0.f)));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    freshDocuments();
    startHearing(c.withFile ? micPath("quiet.wav") : "");
    run(std::string("microphone ") + c.answer + "\n" + kToVoiceQuestion + "tap \"MAN\"\nwait 900\n");
    run("tap \"SING MY RANGE\"\nwait 100");
    run(std::string("assert visible \"") + c.label + "\"\nassert hidden \"Sing your lowest comfortable note\"");
    EXPECT_FALSE(setup().rangeTestOpen());
    // A second tap does nothing; the answers and ~CUSTOM work as before.
    run(std::string("tap \"") + c.label + "\"\nwait 100\nassert hidden \"Sing your lowest comfortable note\"\n"
        "tap \"LOW\"\nwait 3300\nassert scene scenesplash");
    EXPECT_EQ(readJson("singerdata.json")["voice"], 1);
    EXPECT_TRUE(eventsOf("range").empty());
  }
}

TEST_F(RangeTestSetup, TheDashboardRunsTheSameTestWithTheSingersGender) {
  writeFile("singerdata.json", R"({"voice":2,"gender":"male","seconds":600,"lowest":30,"highest":40,)"
                               R"("saveformat":"1.4","appversion":"2.1.0","ratecount":3,"splashhelp":"notnil"})");
  // The dashboard opens at about 1.8 s and the test at about 2.55 s.
  std::vector<float> mic(size_t(kRate * 12), 0.f);
  mic = micWith(std::move(mic), 3000, lowPhase(25), {.formants = Formants::male, .seed = 5});
  mic = micWith(std::move(mic), 6200, highPhase(56), {.formants = Formants::male, .seed = 6});
  ASSERT_TRUE(writeMic(micPath("dash.wav"), mic));
  startHearing(micPath("dash.wav"));
  run("wait 1000\ntap \"DASHBOARD\"\nwait 800\ntap \"SING MY RANGE\"\nwait 300\n"
      "assert scene scenesetup\nassert visible \"Sing your lowest comfortable note\"\nwait 7500\n"
      "assert visible \"Your range: A2 \xE2\x80\x93 E5\"");
  EXPECT_EQ(rangeRecord()["suggested"], suggestedFor("male", rangeRecord()));
  // Leaving by the back key changes nothing and returns to the dashboard.
  run("back\nwait 600\nassert scene sceneintro");
  EXPECT_EQ(readJson("singerdata.json")["voice"], 2);
  EXPECT_EQ(readJson("singerdata.json")["seconds"], 600);
}

TEST_F(RangeTestSetup, TheReferenceToneHeardBackIsNotTakenForTheSinger) {
  // The lowest phase as always; in the highest, G4 held for 800 ms, then the
  // singer stops to hear the reference tone (PLAY NOTE at 10 s, 2 s of G4
  // piano), and sings G4 again from 12.6 s until the phase ends.
  std::vector<float> mic(size_t(kRate * 17), 0.f);
  mic = micWith(std::move(mic), 5000, lowPhase(20), {.formants = Formants::male, .seed = 7});
  PitchContour first(hzOf(47));
  first.hold(800).rest(100);
  mic = micWith(std::move(mic), 8200, first, {.formants = Formants::male, .seed = 8});
  PitchContour again(hzOf(47));
  again.hold(2000).rest(100);
  mic = micWith(std::move(mic), 12600, again, {.formants = Formants::male, .seed = 9});
  ASSERT_TRUE(writeMic(micPath("singer.wav"), mic));
  const std::string flow = std::string(kToVoiceQuestion) +
                           "tap \"MAN\"\nwait 900\ntap \"SING MY RANGE\"\nwait 5400\n"
                           "assert visible \"Highest so far: G4\"\ntap \"PLAY NOTE\"\nwait 2500\n";

  // The run as heard without the speaker, its output kept.
  startHearing(micPath("singer.wav"), micPath("out.wav"));
  run(flow + "assert visible \"Sing your highest comfortable note\"\nwait 2500");
  const auto quiet = rangeRecord();
  ASSERT_FALSE(quiet.is_null());
  EXPECT_EQ(quiet["highest"], 47);
  app.reset();  // the output file complete

  // The same run with that output heard back as loud as the singer: the
  // piano's two seconds neither end the phase as a held note nor change it.
  // As a phone's microphone hears its speaker: the two channels as one.
  std::vector<float> bleed = readMono(micPath("out.wav"));
  ASSERT_GT(bleed.size(), size_t(kRate * 12));
  double singer = 0, piano = 0;
  for (size_t i = size_t(kRate * 10.1); i < size_t(kRate * 11.9); ++i) piano += double(bleed[i]) * bleed[i];
  for (size_t i = size_t(kRate * 8.3); i < size_t(kRate * 8.9); ++i) singer += double(mic[i]) * mic[i];
  const double scale = std::sqrt((singer / 0.6) / (piano / 1.8));
  for (size_t i = 0; i < bleed.size() && i < mic.size(); ++i) mic[i] += float(scale) * bleed[i];
  ASSERT_TRUE(writeMic(micPath("bleed.wav"), mic));
  startHearing(micPath("bleed.wav"));
  run(flow + "assert visible \"Sing your highest comfortable note\"\nwait 2500");
  EXPECT_EQ(rangeRecord()["highest"], quiet["highest"]);
  EXPECT_EQ(rangeRecord()["t"], quiet["t"]);
}

TEST_F(RangeTestSetup, TheSetupFlowSungIntoTheMicrophonePasses) {
  std::vector<float> mic(size_t(kRate * 14), 0.f);
  mic = micWith(std::move(mic), 5000, lowPhase(33), {.formants = Formants::female, .seed = 10});
  mic = micWith(std::move(mic), 8200, highPhase(64), {.formants = Formants::female, .seed = 11});
  ASSERT_TRUE(writeMic(micPath("woman.wav"), mic));
  FlowOptions o = options(450, 800);
  o.micFile = micPath("woman.wav");
  start(o);
  const auto err = app->runFile(fs::path(TRILLORA_FLOWS_DIR) / "withmic" / "firstrun_sing_my_range.flow");
  EXPECT_FALSE(err) << *err;
  EXPECT_EQ(readJson("singerdata.json")["voice"], 5);
}

}  // namespace
}  // namespace trillora::testing
