// The pitch exercise: the first note for each voice type, the record and
// listen sequences at their exact times, the recording file (its name, its
// content, its removal), what a reset undoes, and recordings left behind.
#include <sndfile.h>

#include <regex>
#include <set>

#include "app/theme.h"
#include "tests/lessons/exercises_fixture.h"

using namespace trillora;
using namespace trillora::testing;

namespace {

class PitchTest : public ExerciseTest {
 protected:
  // Taps record; `recordedAt` is when the tap landed (the sequence's zero).
  void record() {
    tapOn(pitch().label());
    recordedAt = now();
  }
  void listen() {
    tapOn(pitch().waveform());
    listenedAt = now();
  }
  float W() { return app->rt().contentWidth(); }
  double recordedAt = 0, listenedAt = 0;
};

// A mono tone at the recorder's rate, as the microphone hears the singer.
void writeTone(const fs::path& path, double seconds) {
  SF_INFO info{};
  info.samplerate = Recorder::kRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  std::vector<float> s(size_t(seconds * Recorder::kRate));
  for (size_t i = 0; i < s.size(); ++i) s[i] = float(0.5 * std::sin(2 * M_PI * 220.0 * double(i) / Recorder::kRate));
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  sf_writef_float(f, s.data(), sf_count_t(s.size()));
  sf_close(f);
}

}  // namespace

TEST_F(PitchTest, TheFirstNoteIsAHalfStepBelowTheMiddleOfTheSingersRange) {
  struct Case {
    int voice;
    const char* gender;
    int key;
  } cases[] = {{1, "male", 31}, {2, "male", 36}, {3, "male", 40}, {4, "female", 45}, {5, "female", 48},
               {6, "female", 52}, {7, "male", 35}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.voice);
    freshDocuments();
    if (c.voice == 7) writeFile("customrange.json", R"({"name":"~BARITONE","lownote":20,"highnote":51})");
    open("scenebasicspitch", c.voice, c.gender);
    SceneBasicsPitch& p = pitch();
    EXPECT_EQ(p.selectedKey(), c.key);
    EXPECT_EQ(p.selectedRow(), 89 - c.key);
    // The slider has scrolled so that the row two above it stands at the top.
    run("wait 1600");
    EXPECT_EQ(p.slider().firstVisibleRow(), p.selectedRow() - 2);
  }
  // Halves are rounded up; a range of any span.
  EXPECT_EQ(SceneBasicsPitch::initialKey({"", 10, 20, "male"}), 14);
  EXPECT_EQ(SceneBasicsPitch::initialKey({"", 10, 21, "male"}), 15);
  EXPECT_EQ(SceneBasicsPitch::initialKey({"", 1, 1, "male"}), 1);  // never below the keyboard
}

TEST_F(PitchTest, RecordingCountsInThenHoldsTheNoteForEightSeconds) {
  const fs::path mic = root / "singer.wav";
  writeTone(mic, 30);  // the mic hears it from the start of the run to past the take
  open("scenebasicspitch", 3, "male", 360, 640, mic);
  SceneBasicsPitch& p = pitch();
  run("wait 1600");
  const size_t from = mark();
  record();
  const Recorder& recorder = *app->app().context().recorder;
  const float start = W() * SceneBasicsPitch::kPlayheadStart, end = W() * SceneBasicsPitch::kPlayheadEnd;
  // Positions move with the 60 Hz frames: the tolerances allow a frame.
  struct Moment {
    double at;
    const char* label;
    bool recording;
    float playhead;  // as a share of the way
    float mask;
    float crosses;
    bool red;        // the playhead's outline, once the waveform begins to show
  } moments[] = {
      {10, "4", false, 0.001f, 1, 0, false},       {510, "3", false, 0.051f, 1, 0, false},
      {1010, "2", false, 0.101f, 1, 0, false},     {1510, "1", false, 0.151f, 1, 0, false},
      {2050, "hold that note!", true, 0.205f, 1, 3.375f, false},
      {2090, "hold that note!", true, 0.209f, 1, 6.075f, false},
      {2120, "hold that note!", true, 0.212f, 0.9975f, 8.1f, true},
      {6100, "keep holding...", true, 0.61f, 0.5f, 276.75f, true},
      {9990, "keep holding...", true, 0.999f, 0.0125f, 539.3f, true},
  };
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.at);
    waitUntil(recordedAt + m.at);
    EXPECT_EQ(p.label().text(), m.label);
    EXPECT_EQ(recorder.recording(), m.recording);
    EXPECT_TRUE(recorder.prepared());
    EXPECT_TRUE(p.busy());
    EXPECT_FALSE(p.listenShown());
    EXPECT_NEAR(p.playhead().x, start + (end - start) * m.playhead, 0.6);
    EXPECT_NEAR(p.mask().xScale, m.mask, 0.01);
    EXPECT_NEAR(p.cross(1).rotation, m.crosses, 1.5);
    EXPECT_EQ(p.playhead().stroke.color.r, (m.red ? theme::recordingRed() : theme::blue()).r);
    if (m.at == 6100) {
      // Requests while it records are ignored.
      const size_t before = mark();
      tapOn(p.label());
      tapOn(p.waveform());
      EXPECT_TRUE(playsSince(before).empty());
    }
  }

  waitUntil(recordedAt + 10010);
  EXPECT_FALSE(recorder.prepared());
  EXPECT_FALSE(p.busy());
  EXPECT_EQ(p.label().text(), SceneBasicsPitch::kRecordLabel);
  EXPECT_TRUE(p.listenShown());
  EXPECT_EQ(p.playhead().stroke.color.r, theme::blue().r);
  run("wait 400");
  EXPECT_NEAR(p.playhead().x, start, 0.01);
  EXPECT_NEAR(p.cross(1).rotation, 0, 0.01);

  // Four notes of the count-in, and nothing else.
  const auto plays = playsSince(from);
  EXPECT_EQ(timesOf(plays, "sound/40.wav", recordedAt), (std::vector<double>{0, 500, 1000, 1500}));
  EXPECT_EQ(plays.size(), 4u);

  // One file of the documents directory, the recording of those 8 seconds.
  ASSERT_TRUE(p.recordingFile());
  EXPECT_TRUE(std::regex_match(*p.recordingFile(), std::regex("[1-9][0-9]{8}\\.wav")));
  const fs::path file = dir / *p.recordingFile();
  SF_INFO info{};
  SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
  ASSERT_TRUE(f);
  std::vector<float> take(size_t(info.frames));
  sf_readf_float(f, take.data(), info.frames);
  sf_close(f);
  EXPECT_EQ(info.samplerate, Recorder::kRate);
  EXPECT_EQ(info.channels, 1);
  EXPECT_NEAR(double(info.frames), 8.0 * Recorder::kRate, 2);
  double sum = 0;
  for (float v : take) sum += double(v) * v;
  EXPECT_NEAR(std::sqrt(sum / double(take.size())), 0.5 / std::sqrt(2.0), 0.01);  // the singer's tone throughout
}

TEST_F(PitchTest, ListeningPlaysTheNoteTwelveTimesAndTheVoiceFromTwoSeconds) {
  open("scenebasicspitch");
  SceneBasicsPitch& p = pitch();
  const size_t none = mark();
  listen();  // nothing recorded yet: ignored
  EXPECT_TRUE(playsSince(none).empty());
  run("wait 1600");
  record();
  run("wait 10100");
  ASSERT_TRUE(p.listenShown());
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    const size_t from = mark();
    listen();
    EXPECT_TRUE(p.busy());
    waitUntil(listenedAt + 5000);
    EXPECT_NEAR(p.cross(1).rotation, 270, 1.5);
    EXPECT_NEAR(p.playhead().x, W() * (SceneBasicsPitch::kPlayheadStart + SceneBasicsPitch::kPlayheadEnd) / 2, 0.6);
    tapOn(p.label());  // a record request: ignored while it plays
    waitUntil(listenedAt + 10010);
    EXPECT_FALSE(p.busy());
    run("wait 100");
    EXPECT_NEAR(p.playhead().x, W() * SceneBasicsPitch::kPlayheadStart, 0.01);
    EXPECT_NEAR(p.cross(1).rotation, 0, 0.01);
    const auto plays = playsSince(from);
    EXPECT_EQ(timesOf(plays, "sound/40.wav", listenedAt),
              (std::vector<double>{0, 500, 1000, 1500, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000}));
    EXPECT_EQ(timesOf(plays, *p.recordingFile(), listenedAt), (std::vector<double>{2000}));
    EXPECT_EQ(plays.size(), 13u);
    EXPECT_TRUE(p.listenShown());
  }
}

TEST_F(PitchTest, AResetStopsTheSequenceDeletesTheRecordingAndRestsTheControls) {
  struct Case {
    const char* name;
    bool listenFirst;   // a recording made and being listened to, else one being made
    double after;       // into the sequence
    std::function<void()> reset;
    const char* chosenNote;  // what the reset itself plays
  } cases[] = {
      {"a note chosen while recording", false, 3000, [this] { run("tap \"D\""); }, "sound/42.wav"},
      {"a note chosen while listening", true, 2500, [this] { run("tap \"B\""); }, "sound/39.wav"},
      {"the demo opened while recording", false, 6500, [this] { pitch().openDemo(); }, nullptr},
      {"the screen left while recording", false, 2500, [this] { run("back"); }, nullptr},
      {"the screen left after a recording", true, -1, [this] { run("tap \"BACK\""); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshDocuments();
    open("scenebasicspitch");
    SceneBasicsPitch& p = pitch();
    const Recorder& recorder = *app->app().context().recorder;
    run("wait 1600");
    record();
    if (c.listenFirst) {
      run("wait 10100");
      if (c.after >= 0) listen();
    }
    if (c.after > 0) run("wait " + std::to_string(c.after));
    ASSERT_TRUE(p.recordingFile());
    const std::string file = *p.recordingFile();
    ASSERT_TRUE(exists(file)) << file;
    const size_t from = mark();
    c.reset();
    EXPECT_FALSE(exists(file));
    EXPECT_FALSE(p.recordingFile());
    EXPECT_FALSE(recorder.prepared());
    EXPECT_FALSE(p.busy());
    EXPECT_FALSE(p.listenShown());
    EXPECT_EQ(p.label().text(), SceneBasicsPitch::kRecordLabel);
    run("wait 100");
    EXPECT_NEAR(p.playhead().x, W() * SceneBasicsPitch::kPlayheadStart, 0.01);
    EXPECT_EQ(p.playhead().stroke.color.r, theme::blue().r);
    EXPECT_NEAR(p.mask().xScale, 1, 0.001);
    EXPECT_NEAR(p.cross(1).rotation, 0, 0.01);
    EXPECT_NEAR(p.labelGroup().xScale, 1, 0.001);
    const bool left = app->rt().scenes().current() != "scenebasicspitch";
    run("wait 12000");  // a screen left is gone by now: the menu builds its lessons afresh
    std::vector<std::string> played;
    for (auto& play : playsSince(from)) played.push_back(play.sample);
    EXPECT_EQ(played, c.chosenNote ? std::vector<std::string>{c.chosenNote} : std::vector<std::string>{});
    if (!left) {
      EXPECT_FALSE(p.listenShown());
    }
  }
}

TEST_F(PitchTest, LeavingAndComingBackLeavesNoRecording) {
  open("scenebasicspitch");
  run("wait 1600");
  record();
  run("wait 10100\nassert visible \"tap to listen\"\nassert files \"*.wav\" 1\nback\nwait 400\nassert scene scenebasics");
  run("assert files \"*.wav\" 0\nopen scenebasicspitch\nwait 400\nassert hidden \"tap to listen\"");
  EXPECT_FALSE(pitch().recordingFile());
}

TEST_F(PitchTest, RecordingsAreNamedAtRandomWithTheirPlatformsExtension) {
  EXPECT_EQ(SceneBasicsPitch::recordingFileName(123456789, "iPhone OS"), "123456789.aif");
  EXPECT_EQ(SceneBasicsPitch::recordingFileName(999999999, "Android"), "999999999.wav");
  EXPECT_EQ(SceneBasicsPitch::recordingFileName(100000000, "Linux"), "100000000.wav");
  open("scenebasicspitch");
  SceneBasicsPitch& p = pitch();
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    p.record();
    ASSERT_TRUE(p.recordingFile());
    EXPECT_TRUE(std::regex_match(*p.recordingFile(), std::regex("[1-9][0-9]{8}\\.wav"))) << *p.recordingFile();
    names.insert(*p.recordingFile());
    p.resetExercise();
  }
  EXPECT_GT(names.size(), 15u);  // drawn anew each time
}

TEST_F(PitchTest, RecordingsLeftByAnEarlierRunGoWhenTheScreenShows) {
  writeFile("123456789.wav", "RIFF");
  writeFile("987654321.aif", "FORM");
  writeFile("12345.wav", "RIFF");          // not a recording's name
  writeFile("customscales.json", "[]");
  open("scenebasicspitch");
  EXPECT_FALSE(exists("123456789.wav"));
  EXPECT_FALSE(exists("987654321.aif"));
  EXPECT_TRUE(exists("12345.wav"));
  EXPECT_TRUE(exists("customscales.json"));
}
