// The practice sequencer: the tempo grid of repetitions and cadences, the
// bounds of the keyboard, autoplay, routine entries and free practice moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "practice_rig.h"

namespace trillora {
namespace {

using testing::PracticeRig;
using testing::customEntry;
using testing::presetEntry;
using testing::routineStep;

// Each test gets a fresh rig from SetUp, so no timer, contract or recorded play carries over. The
// click assets are made once for the suite and only read through their path. Tests that run
// several cases replace `rig` themselves.
class SequencerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { assets = testing::makeClickAssets("sequencer"); }
  static void TearDownTestSuite() { std::filesystem::remove_all(assets); }
  void SetUp() override { rig = std::make_unique<PracticeRig>(assets); }

  // Looks the sequencer up through the current rig on every call, so it stays right after a test
  // assigns a new rig. A reference kept across such an assignment would dangle.
  Sequencer& seq() { return *rig->sequencer; }
  // The piano keys played from t0 on, with their times relative to it.
  std::vector<std::pair<double, int>> notesFrom(double t0) const {
    // Plays with key 0, such as sung samples, are left out. The slack of 1e-6 ms keeps a note that
    // falls exactly on t0 from being lost to rounding.
    std::vector<std::pair<double, int>> out;
    for (auto& p : rig->plays())
      if (p.key && p.t >= t0 - 1e-6) out.push_back({p.t - t0, p.key});
    return out;
  }

  static inline std::filesystem::path assets;
  std::unique_ptr<PracticeRig> rig;
};

// Builds the expected notes from the preset's own pattern and compares them one by one with what
// was played. For Foundation at 160 BPM a step is 375 ms: the last note comes at 8 steps = 3000,
// the cadence 4 steps later at 4500 and the next repetition at 16 steps = 6000.
TEST_F(SequencerTest, AutoplayPlaysEachPresetOnTheGridWithItsCadence) {
  struct Case {
    const char* scale;
    int bpm;
    double lastMs, cadenceMs, nextMs;
  } cases[] = {
      {"Foundation", 160, 3000, 4500, 6000},
      {"Flexibility", 120, 3000, 4500, 6000},
      {"Agility", 120, 12000, 14000, 16000},    // 24 steps between first and last: 4/8
      {"Endurance", 300, 9600, 10400, 11200},   // 48: 4/8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    rig = std::make_unique<PracticeRig>(assets);
    rig->advance(1000.25);  // off the whole milliseconds, as a real tap is
    const PracticeEntry entry = presetEntry(c.scale);
    const int start = 40;
    rig->practise({entry}, start, c.bpm);
    const double t0 = rig->now();
    const double T = seq().stepMs();
    seq().toggleAutoplay();
    // One millisecond past the next repetition's first note: that note is counted, while its
    // second, at least a step of 200 ms later, is not.
    rig->advance(c.nextMs + 1);

    std::vector<std::pair<double, int>> expected;
    // A held step adds no note but still uses up its place on the grid, so the time comes from j
    // and not from the number of notes so far.
    for (size_t j = 0; j < entry.pattern.size(); ++j)
      if (entry.pattern[j] != kHeldStep) expected.push_back({j * T, start + entry.pattern[j]});
    const int k = start + 1 + entry.pattern.front();  // the coming repetition's first note
    expected.push_back({c.cadenceMs, k});
    expected.push_back({c.cadenceMs, k - 12});
    expected.push_back({c.nextMs, start + 1 + entry.pattern.front()});

    auto notes = notesFrom(t0);
    // The sizes must agree before the loop below may index both lists with the same i.
    ASSERT_EQ(notes.size(), expected.size());
    // The last three expected notes are the two of the cadence and the next repetition's first, so
    // the fourth from the end closes the pattern. This checks the table's lastMs against the
    // preset itself.
    EXPECT_NEAR(expected[expected.size() - 4].first, c.lastMs, 1e-6);
    for (size_t i = 0; i < notes.size(); ++i) {
      EXPECT_NEAR(notes[i].first, expected[i].first, 1e-3) << "note " << i;
      EXPECT_EQ(notes[i].second, expected[i].second) << "note " << i;
    }
    // The display is told of the cadence once, with a length of three steps: 1125 ms for
    // Foundation at 160 BPM.
    EXPECT_EQ(rig->display.cadencePops.size(), 1u);
    EXPECT_NEAR(rig->display.cadencePops[0], 3 * T, 1e-9);
  }
}

TEST_F(SequencerTest, EveryPresetGetsTheCadenceOfItsLength) {
  // Cycle in beats from one autoplay repetition's first note to the next's.
  const std::pair<const char*, int> cycles[] = {
      {"Foundation", 16}, {"Consistency", 24}, {"Flexibility", 12}, {"Presence", 15},   {"Sustain", 18},
      {"Range", 18},      {"Connection", 24},  {"Accuracy", 28},    {"Precision", 36},  {"Agility", 32},
      {"Performance", 40}, {"Power", 48},      {"Pitch", 34},       {"Endurance", 56},  {"Tone", 48},
      {"Warmdown A", 15}, {"Warmdown B", 15},  {"Warmdown C", 16},  {"Happy Birthday", 42},
  };
  for (auto [name, cycle] : cycles) {
    // A pattern of n entries spans n - 1 steps, and the cadence is chosen by that span. Foundation
    // has 9 entries, so m = 8 and the cycle is 8 + 8 = 16; Warmdown A has 10, so m = 9 and the
    // cycle is 9 + 6 = 15.
    const int m = static_cast<int>(presetScaleNamed(name)->pattern.size()) - 1;
    EXPECT_EQ(m + (Sequencer::isTripleCadence(m) ? 6 : 8), cycle) << name;
  }
  // Divisibility by three is not enough for the triple cadence: 6 and 9 steps get it, but 24
  // (Agility, cycle 32) and 48 (Endurance, cycle 56) take the longer one of 8 steps.
  EXPECT_FALSE(Sequencer::isTripleCadence(24));
  EXPECT_FALSE(Sequencer::isTripleCadence(48));
}

TEST_F(SequencerTest, APreviewPlaysOnceAtTheStartKeyAndStops) {
  rig->practise({presetEntry("Foundation")}, 40, 160);
  const double t0 = rig->now();
  seq().previewScale();
  // Far longer than the 3000 ms the scale lasts, so a cadence or a second repetition would show up
  // as extra notes.
  rig->advance(20000);
  auto notes = notesFrom(t0);
  ASSERT_EQ(notes.size(), 9u);
  EXPECT_NEAR(notes.back().first, 3000, 1e-6);
  EXPECT_EQ(notes.back().second, 40);
  EXPECT_EQ(rig->display.previews, 1);
  // Dots are numbered from 1. The ninth is lit but never put out singly; instead one redraw is
  // asked for with a delay of three quarters of a step, 281.25 ms at 375 ms a step.
  EXPECT_EQ(rig->display.highlighted, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(rig->display.unhighlighted, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  ASSERT_EQ(rig->display.redrawDelays.size(), 1u);
  EXPECT_NEAR(rig->display.redrawDelays[0], 0.75 * 375, 1e-9);
  EXPECT_FALSE(seq().playing());
  EXPECT_EQ(seq().notePosition(), 0);
  EXPECT_TRUE(rig->eventsOf("awake").empty());  // keep-awake is for autoplay only
}

// Dots count pattern positions, held ones included, so the four sounding notes light 1, 4, 7 and
// 10. The names are the start key plus the offset: 40 + 12 = 52, then 47, 44 and 40.
TEST_F(SequencerTest, HeldStepsAreSilentAndLeaveTheirDotDark) {
  rig->practise({presetEntry("Warmdown A")}, 40, 300);  // 12, -, -, 7, -, -, 4, -, -, 0
  seq().previewScale();
  rig->advance(5000);
  EXPECT_EQ(rig->display.highlighted, (std::vector<int>{1, 4, 7, 10}));
  EXPECT_EQ(rig->display.names, (std::vector<int>{52, 47, 44, 40}));
}

// The offline mix: the notes of a 140 BPM autoplay run (428.571… ms a step)
// start within one sample of their exact grid, cadence and next repetition
// included.
TEST(SequencerMix, NotesAt140BeatsPerMinuteLandOnTheSampleGrid) {
  // This test stands outside the fixture because its rig needs an output file, so it makes its own
  // assets and removes them at the end.
  const auto assets = testing::makeClickAssets("mix");
  const auto out = assets / "mix.wav";
  // These outlive the rig: the file is read only after the inner block has closed it and destroyed
  // the rig, and the comparison then needs the recorded times and the device's figures.
  std::vector<double> times;
  double latency = 0;
  int rate = 0;
  {
    PracticeRig rig(assets, out);
    // Starts the run at a fraction of a millisecond, so the notes don't begin on a convenient
    // round time.
    rig.advance(333.3);
    rig.practise({presetEntry("Foundation")}, 40, 140);
    EXPECT_EQ(rig.contract.tempo, 60000.0 / 140.0);
    rig.sequencer->toggleAutoplay();
    const double T = rig.sequencer->stepMs();
    // The second repetition ends on step 24 and its cadence would come on step 28. Stopping 200 ms
    // after step 25 takes in the last note's start and leaves that cadence out.
    rig.advance(25 * T + 200);  // two repetitions and the cadence between
    for (auto& p : rig.plays()) times.push_back(p.t);
    latency = rig.host().audioDevice().latencyMs();
    rate = rig.host().audioDevice().sampleRate();
    rig.sequencer->stopPractice();
    rig.advance(10);
    rig.host().audioDevice().closeFile();
  }
  ASSERT_EQ(times.size(), 9u + 2u + 9u);
  const double T = 60000.0 / 140.0, t0 = times.front();
  // Steps 0..8, the cadence chord on 12, the next repetition on 16..24.
  std::vector<int> grid = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 17, 18, 19, 20, 21, 22, 23, 24};

  SF_INFO info{};
  SNDFILE* f = sf_open(out.string().c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  // The samples are interleaved, so the buffer holds frames times channels values, and frame i of
  // the first channel sits at i * channels.
  std::vector<float> mix(static_cast<size_t>(info.frames) * info.channels);
  sf_readf_float(f, mix.data(), info.frames);
  sf_close(f);
  // An onset: the left channel rising above a threshold after 2000 quiet frames.
  std::vector<long> onsets;
  // Starting at the full 2000 lets a sound at the very beginning count as an onset. Afterwards
  // each loud frame sets the count back to 0, so the swings within one click, which cross the
  // threshold many times, give a single onset.
  long quiet = 2000;
  for (long i = 0; i < info.frames; ++i) {
    if (std::fabs(mix[static_cast<size_t>(i) * info.channels]) > 0.05f) {
      if (quiet >= 2000) onsets.push_back(i);
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  // There are 20 plays but 19 onsets, since the two notes of the cadence chord start together and
  // are heard as one.
  ASSERT_EQ(onsets.size(), grid.size());
  for (size_t i = 0; i < grid.size(); ++i) {
    // Turns a grid step into a frame: start time plus steps plus device latency, in milliseconds,
    // times the rate over 1000. At 48000 frames a second, for example, step 12 lies 5142.857 ms or
    // 246857.14 frames after the first note. An onset is a whole frame, hence the tolerance of
    // one.
    const double exact = (t0 + grid[i] * T + latency) * rate / 1000.0;
    EXPECT_LE(std::fabs(onsets[i] - exact), 1.0) << "onset " << i;
  }
  std::filesystem::remove_all(assets);
}

// With a highest offset of 12 the last usable start key is 76, because 76 + 12 = 88; the lowest is
// 1. At either end the move is refused with a message, but the scale is still played again on the
// key it was on.
TEST_F(SequencerTest, ManualMovesStopAtTheEndsOfTheKeyboard) {
  const std::vector<int> twelve = {0, 4, 7, 12, 7, 4, 0};  // highest 12
  struct Case {
    const char* what;
    int start;
    bool up;
    int playedOn;
    const char* bound;  // "" = none
  } cases[] = {
      {"up from 75", 75, true, 76, ""},
      {"up at the top", 76, true, 76, Sequencer::kTooHighMessage},
      {"down from 2", 2, false, 1, ""},
      {"down at the bottom", 1, false, 1, Sequencer::kTooLowMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rig = std::make_unique<PracticeRig>(assets);
    rig->practise({customEntry(twelve)}, c.start, 240);
    const double t0 = rig->now();
    c.up ? seq().stepUp() : seq().stepDown();
    // At 240 BPM a step is 250 ms, so the six steps take 1500 ms and the whole repetition fits in
    // the wait.
    rig->advance(2000);
    auto notes = notesFrom(t0);
    ASSERT_EQ(notes.size(), twelve.size());
    EXPECT_EQ(notes.front().second, c.playedOn);
    EXPECT_EQ(rig->contract.startnote, c.playedOn);
    // A manual move leaves a direction of 2 or -2, even when the bound stopped it; autoplay uses 1
    // and -1.
    EXPECT_EQ(seq().direction(), c.up ? 2 : -2);
    // Exactly one of the two displays changes: a refused move shows the bound's message and leaves
    // the help text alone, a successful one does the reverse.
    if (*c.bound) {
      EXPECT_EQ(rig->display.bounds, std::vector<std::string>{c.bound});
      EXPECT_TRUE(rig->display.helps.empty());
    } else {
      EXPECT_TRUE(rig->display.bounds.empty());
      EXPECT_EQ(rig->display.helps, std::vector<bool>{false});  // the manual text returns
    }
  }
}

TEST_F(SequencerTest, AManualMoveDuringARepetitionRestartsItOnTheNewKey) {
  rig->practise({presetEntry("Foundation")}, 40, 120);
  const double t0 = rig->now();
  seq().previewScale();
  // At 500 ms a step, notes have sounded at 0, 500 and 1000. The move at 1250 drops the one due at
  // 1500 and starts a new grid from the moment of the swipe, so the last of the nine new notes
  // comes at 1250 + 4000 = 5250.
  rig->advance(1250);  // steps 1..3 played
  seq().stepUp();
  rig->advance(10000);
  auto notes = notesFrom(t0);
  ASSERT_EQ(notes.size(), 3u + 9u);
  EXPECT_NEAR(notes[3].first, 1250, 1e-6);
  EXPECT_EQ(notes[3].second, 41);
  EXPECT_NEAR(notes.back().first, 1250 + 8 * 500, 1e-6);
}

TEST_F(SequencerTest, AutoplayReversesAtTheEndsOfTheKeyboard) {
  const std::vector<int> twelve = {0, 4, 7, 12, 7, 4, 0};  // m = 6: cycle 12 steps
  {
    SCOPED_TRACE("going down on key 1");
    rig->practise({customEntry(twelve)}, 1, 600);
    const double t0 = rig->now();
    seq().toggleAutoplay();  // an ascending scale starts upwards
    seq().stepDown();        // …and is told to go down after this repetition
    // The direction changes at once although key 1 leaves no room below; the bound is only met
    // when the next key is chosen.
    EXPECT_EQ(seq().direction(), -1);
    rig->advance(12 * 100 + 1);
    auto notes = notesFrom(t0);
    EXPECT_EQ(rig->display.bounds, std::vector<std::string>{Sequencer::kTooLowMessage});
    ASSERT_EQ(notes.size(), 7u + 2u + 1u);
    // The reversal is settled before the cadence sounds, so the chord already announces key 2. Its
    // partner is 2 + 12 = 14, since an octave below would leave the keyboard.
    EXPECT_EQ(notes[7].second, 2);  // the cadence already points up
    EXPECT_EQ(notes[8].second, 14);
    EXPECT_EQ(notes.back().second, 2);
    EXPECT_EQ(seq().direction(), 1);
  }
  {
    SCOPED_TRACE("going up with the top note on key 88");
    rig = std::make_unique<PracticeRig>(assets);
    rig->practise({customEntry(twelve)}, 75, 600);
    const double t0 = rig->now();
    seq().toggleAutoplay();
    rig->advance(2 * 12 * 100 + 1);  // plays on 75, 76, then reverses
    auto notes = notesFrom(t0);
    ASSERT_EQ(notes.size(), 7u + 2u + 7u + 2u + 1u);
    // Each repetition with its cadence takes 7 + 2 = 9 notes, so index 9 opens the second
    // repetition and index 18 the third. Key 76 puts the top note on 88, so the third goes back to
    // 75, with one message for the turn.
    EXPECT_EQ(notes[9].second, 76);
    EXPECT_EQ(notes[18].second, 75);
    EXPECT_EQ(notes.back().second, 75);
    EXPECT_EQ(rig->display.bounds, std::vector<std::string>{Sequencer::kTooHighMessage});
    EXPECT_EQ(seq().direction(), -1);
  }
}

TEST_F(SequencerTest, TheCadencePlaysTheComingFirstNoteAndAnOctaveBelowOrAbove) {
  struct Case {
    // The octave below is preferred and the one above is used when it would fall under key 1: 41
    // takes 29, but 12 - 12 = 0 is no key, so 12 takes 24.
    int start, first, second;
  } cases[] = {{5, 6, 18}, {11, 12, 24}, {40, 41, 29}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    rig = std::make_unique<PracticeRig>(assets);
    rig->practise({customEntry({0, 2, 4})}, c.start, 600);
    const double t0 = rig->now();
    seq().toggleAutoplay();
    // The pattern spans 2 steps and the cadence follows 4 steps later, at 600 ms. The next
    // repetition would start at 1000, so only three notes and the chord are counted.
    rig->advance(2 * 100 + 4 * 100 + 1);
    auto notes = notesFrom(t0);
    ASSERT_EQ(notes.size(), 5u);
    EXPECT_EQ(notes[3].second, c.first);
    EXPECT_EQ(notes[4].second, c.second);
    // Of the chord's two notes the display names the coming first note, not its octave.
    EXPECT_EQ(rig->display.names.back(), c.first);
  }
  {
    // A custom scale may open with a rest: the cadence names its first note,
    // and a descending one goes down.
    SCOPED_TRACE("a leading rest");
    rig = std::make_unique<PracticeRig>(assets);
    rig->practise({customEntry({kHeldStep, 12, 7, 4, 0})}, 40, 600);  // m = 4: cadence 4 steps after the last
    const double t0 = rig->now();
    seq().toggleAutoplay();
    rig->advance(4 * 100 + 4 * 100 + 1);
    auto notes = notesFrom(t0);
    ASSERT_EQ(notes.size(), 6u);
    EXPECT_NEAR(notes[4].first, 800, 1e-6);
    // The next start key is 39 and the first sounding offset is 12, so the chord is 51 with 39 an
    // octave below. Taking the held step itself for the first note would give a wrong key.
    EXPECT_EQ(notes[4].second, 51);
    EXPECT_EQ(notes[5].second, 39);
    EXPECT_EQ(seq().direction(), -1);
  }
}

TEST_F(SequencerTest, AWarmDownStartsWhereTheSingerIsAndThenDescends) {
  rig->practise({presetEntry("Warmdown A")}, 40, 600);  // m = 9: cycle 15 steps
  const double t0 = rig->now();
  seq().toggleAutoplay();
  // Stops 50 ms before a fourth repetition would begin at 4500. Keys 40, 39 and 38 plus the
  // opening offset of 12 give 52, 51 and 50: the first repetition stays on the chosen key and only
  // later ones go down.
  rig->advance(3 * 15 * 100 - 50);
  std::vector<int> firstNotes;
  for (auto& [t, key] : notesFrom(t0))
    if (std::fmod(t, 1500) < 1e-6) firstNotes.push_back(key);
  EXPECT_EQ(firstNotes, (std::vector<int>{52, 51, 50}));
  EXPECT_EQ(seq().direction(), -1);
}

TEST_F(SequencerTest, AutoplaySwipesChangeDirectionOrSkipAhead) {
  rig->practise({customEntry({0, 2, 4, 2, 0})}, 40, 600);  // m = 4: cycle 12 steps
  const double t0 = rig->now();
  seq().toggleAutoplay();
  EXPECT_EQ(seq().direction(), 1);
  rig->advance(250);   // three notes in
  seq().stepUp();      // already going up: the next repetition starts at once, a key higher
  rig->advance(250);
  seq().stepDown();    // turns round; the running repetition plays on
  EXPECT_EQ(seq().direction(), -1);
  // The time is now 500 + 951 = 1451, just past the next first note. The repetition restarted at
  // 250, so its last note comes at 650, the cadence at 1050 and the next start at 1450.
  rig->advance(951);  // the rest, the cadence and the next repetition's first note
  auto notes = notesFrom(t0);
  ASSERT_EQ(notes.size(), 3u + 5u + 2u + 1u);
  EXPECT_EQ(notes[3].second, 41);
  EXPECT_NEAR(notes[3].first, 250, 1e-6);
  EXPECT_EQ(notes[8].second, 40);  // the cadence: the coming first note…
  EXPECT_EQ(notes[9].second, 28);  // …and an octave below
  EXPECT_EQ(notes.back().second, 40);
  EXPECT_NEAR(notes.back().first, 250 + 4 * 100 + 8 * 100, 1e-6);
}

TEST_F(SequencerTest, TurningAutoplayOffSilencesTheNextRepetitionAndLetsTheScreenSleep) {
  rig->practise({presetEntry("Foundation")}, 40, 600);
  seq().toggleAutoplay();
  EXPECT_TRUE(rig->native().keepAwake());
  // At 100 ms a step the last note falls at 800 and the cadence at 1200, so 950 lies between them.
  rig->advance(950);  // the last note has sounded; the cadence is pending
  const size_t before = rig->plays().size();
  seq().toggleAutoplay();
  EXPECT_FALSE(rig->native().keepAwake());
  rig->advance(5000);
  EXPECT_EQ(rig->plays().size(), before);
  EXPECT_EQ(seq().direction(), 0);
  EXPECT_EQ(rig->display.autoplayChanges, (std::vector<bool>{true, false}));
  EXPECT_EQ(rig->display.redraws, 1);
  auto awake = rig->eventsOf("awake");
  // One event for each change, none repeated: autoplay on asks for a lit screen, autoplay off
  // gives it up.
  ASSERT_EQ(awake.size(), 2u);
  EXPECT_EQ(awake[0]["on"], true);
  EXPECT_EQ(awake[1]["on"], false);
}

TEST_F(SequencerTest, APreviewDuringAutoplayTurnsItOffAndPlaysOnceInPlace) {
  rig->practise({presetEntry("Foundation")}, 40, 600);
  seq().toggleAutoplay();
  // The second repetition began at 1600, so its first note lies before t0 and isn't counted below.
  rig->advance(1650);  // into the second repetition, on key 41
  const double t0 = rig->now();
  seq().previewScale();
  EXPECT_FALSE(seq().autoplay());
  EXPECT_FALSE(rig->native().keepAwake());
  rig->advance(5000);
  auto notes = notesFrom(t0);
  ASSERT_EQ(notes.size(), 9u);
  // The preview stays on key 41, where autoplay had got to, and doesn't go back to 40. Its first
  // note sounds at the very moment of the call.
  EXPECT_EQ(notes.front().second, 41);
  EXPECT_EQ(notes.front().first, 0);
  EXPECT_EQ(rig->display.autoplayChanges, (std::vector<bool>{true, false}));
}

TEST_F(SequencerTest, StoppingPracticeCancelsEverything) {
  // A routine step brings a sung sample along, so there are notes, a cadence and a sample that
  // could still sound after the stop.
  rig->practise({routineStep("Foundation", 40, 600, "lah")}, 40, 600);
  seq().previewScale();
  seq().toggleAutoplay();
  rig->advance(150);
  seq().stopPractice();
  const size_t before = rig->plays().size();
  rig->advance(20000);
  EXPECT_EQ(rig->plays().size(), before);  // no note, cadence or sung sample
  EXPECT_FALSE(seq().autoplay());
  EXPECT_FALSE(seq().playing());
  EXPECT_EQ(seq().direction(), 0);
  EXPECT_FALSE(rig->native().keepAwake());
  ASSERT_FALSE(rig->eventsOf("stop").empty());
  EXPECT_EQ(rig->eventsOf("stop").back()["channel"], "all");
}

TEST_F(SequencerTest, ARoutineStepsSungSampleFollowsThePreviewUnlessAGestureCancelsIt) {
  {
    SCOPED_TRACE("left alone");
    rig->practise({routineStep("Foundation", 30, 200, "lah")}, 30, 200);
    const double t0 = rig->now();
    seq().previewScale();
    rig->advance(4000);
    auto plays = rig->plays();
    // Nine piano notes and then the sample. It comes three steps after the last note: at 300 ms a
    // step, 8 + 3 = 11 steps or 3300 ms.
    ASSERT_EQ(plays.size(), 10u);
    EXPECT_EQ(plays.back().sample, "sound/male/lah.wav");
    EXPECT_NEAR(plays.back().t - t0, 3300, 1e-6);
    EXPECT_EQ(rig->display.sung, std::vector<std::string>{"lah"});
  }
  {
    SCOPED_TRACE("a swipe first");
    rig = std::make_unique<PracticeRig>(assets);
    rig->practise({routineStep("Foundation", 30, 200, "lah")}, 30, 200);
    seq().previewScale();
    // 100 ms before the sample is due. The repetition started by the swipe lasts 2400 ms, so the
    // 6000 ms that follow also show that a manual move brings no sample of its own.
    rig->advance(3200);
    seq().cancelSungSample();  // what every gesture on the practice screen does first
    seq().stepUp();
    rig->advance(6000);
    for (auto& p : rig->plays()) EXPECT_NE(p.sample, "sound/male/lah.wav");
    EXPECT_TRUE(rig->display.sung.empty());
  }
}

TEST_F(SequencerTest, MovingThroughARoutineTakesEachStepsKeyAndTempo) {
  rig->practise({routineStep("Foundation", 30, 200, "lah"), routineStep("Flexibility", 35, 120, "lip_bubbles")}, 30,
                200);
  // With two entries, the first has only a next one. Moves past either end do nothing: no note, no
  // change of contract and no call to the display.
  EXPECT_TRUE(seq().routinePractice());
  EXPECT_TRUE(seq().hasNextEntry());
  EXPECT_FALSE(seq().hasPreviousEntry());
  seq().changeScale(-1);  // the first entry: nothing
  EXPECT_TRUE(rig->display.entryChanges.empty());
  EXPECT_TRUE(rig->plays().empty());

  const double t0 = rig->now();
  seq().changeScale(+1);
  // whichscale counts from 1, so the second entry is 2. The contract takes over the step's own key
  // and tempo at once: 60000 / 120 = 500 ms.
  EXPECT_EQ(rig->contract.whichscale, 2);
  EXPECT_EQ(rig->contract.startnote, 35);
  EXPECT_EQ(rig->contract.tempo, 500);
  rig->advance(5000);
  auto plays = rig->plays();
  // The change plays the new entry without a further call: seven notes over 6 steps, then the
  // sample 3 steps later, on step 9.
  ASSERT_EQ(plays.size(), 7u + 1u);
  EXPECT_EQ(plays.front().key, 35);
  EXPECT_NEAR(plays[6].t - t0, 3000, 1e-6);
  EXPECT_EQ(plays.back().sample, "sound/male/lip_bubbles.wav");
  EXPECT_NEAR(plays.back().t - t0, 9 * 500, 1e-6);

  seq().changeScale(+1);  // the last entry: nothing
  EXPECT_EQ(rig->contract.whichscale, 2);
  seq().changeScale(-1);
  EXPECT_EQ(rig->contract.startnote, 30);
  EXPECT_NEAR(rig->contract.tempo, 300, 1e-9);
  // Only the two moves that succeeded are reported; the refused ones at both ends leave no trace.
  EXPECT_EQ(rig->display.entryChanges, (std::vector<int>{1, -1}));
}

TEST_F(SequencerTest, ChangingScaleDuringAutoplayPreviewsTheNewEntryByHand) {
  rig->practise({presetEntry("Foundation"), presetEntry("Flexibility")}, 40, 300, 40);
  seq().toggleAutoplay();
  // Foundation is in mid-repetition, with notes due every 200 ms, so any timer left over from it
  // would add to the seven notes expected.
  rig->advance(700);
  const double t0 = rig->now();
  seq().changeScale(+1);
  EXPECT_FALSE(seq().autoplay());
  rig->advance(10000);
  auto notes = notesFrom(t0);
  ASSERT_EQ(notes.size(), 7u);  // Flexibility once, nothing of Foundation after the swipe
  EXPECT_EQ(notes.front().second, 40);
}

TEST_F(SequencerTest, FreePracticeStartsEachScaleOnTheResetKeyFittedToTheKeyboard) {
  // Chosen key 85: Foundation (highest 7) was lowered to 81 by the picker;
  // Range (highest 19) cannot start above 69.
  rig->practise({presetEntry("Foundation"), presetEntry("Range")}, 81, 300, 85);
  // The key is fitted afresh for each scale from the chosen 85 and not from the last key played:
  // 88 - 19 = 69 for Range, then 88 - 7 = 81 again for Foundation. Free practice entries leave the
  // tempo as it is.
  const double tempo = rig->contract.tempo;
  seq().changeScale(+1);
  EXPECT_EQ(rig->contract.startnote, 69);
  EXPECT_EQ(rig->contract.tempo, tempo);
  rig->advance(5000);
  seq().changeScale(-1);
  EXPECT_EQ(rig->contract.startnote, 81);
  rig->advance(5000);
  EXPECT_EQ(seq().highestSung(), 88);
  EXPECT_EQ(seq().lowestSung(), 69);
  EXPECT_TRUE(rig->display.sung.empty());
  for (auto& [t, key] : notesFrom(0)) EXPECT_LE(key, 88);
}

TEST_F(SequencerTest, TheRangeSungStartsAtTheStartKeyAndWidensWithEveryNote) {
  rig->practise({presetEntry("Flexibility")}, 40, 600);
  // Before any note has sounded, both ends of the range are the start key.
  EXPECT_EQ(seq().lowestSung(), 40);
  EXPECT_EQ(seq().highestSung(), 40);
  seq().previewScale();
  rig->advance(1000);
  EXPECT_EQ(seq().highestSung(), 52);
  // Three moves down reach 39, 38 and 37. Their top notes, 51 at most, stay under the 52 already
  // sung, so only the lower end moves.
  for (int i = 0; i < 3; ++i) {
    seq().stepDown();
    rig->advance(1000);
  }
  EXPECT_EQ(seq().lowestSung(), 37);
  EXPECT_EQ(seq().highestSung(), 52);
}

TEST_F(SequencerTest, OddPatternsAndAnIncompleteContractPlayWithoutHarm) {
  {
    SCOPED_TRACE("one step");
    rig->practise({customEntry({0})}, 40, 600);
    seq().previewScale();
    rig->advance(10000);
    EXPECT_EQ(rig->plays().size(), 1u);  // and no timer that repeats forever
    seq().toggleAutoplay();
    // A single step gives m = 0 and a cycle of 8 steps. In 2399 ms repetitions start at 0, 800 and
    // 1600 and chords sound at 400, 1200 and 2000; the fourth repetition at 2400 is just left out.
    // The leading 1 is the preview above.
    rig->advance(8 * 100 * 3 - 1);  // a cycle of 8 steps; cadence chord 4 steps in
    EXPECT_EQ(rig->plays().size(), 1u + 3u * 1u + 3u * 2u);
  }
  {
    SCOPED_TRACE("a scale that fills the keyboard");
    rig = std::make_unique<PracticeRig>(assets);
    // Offsets 0 and 87 fit only on key 1, as 1 + 87 = 88. Neither direction has a free key, so
    // autoplay and swipes must stay put and still keep the cadence within the keyboard.
    rig->practise({customEntry({0, 87})}, 1, 600);
    seq().toggleAutoplay();
    seq().stepDown();
    rig->advance(5000);
    seq().stepUp();
    rig->advance(5000);
    EXPECT_EQ(rig->contract.startnote, 1);
    for (auto& p : rig->plays()) {
      EXPECT_GE(p.key, 1);
      EXPECT_LE(p.key, 88);
    }
  }
  {
    SCOPED_TRACE("no practice list, nothing set");
    rig = std::make_unique<PracticeRig>(assets);
    // With an empty list there is no current entry to read. Each call below has to cope with that
    // and play nothing.
    rig->contract.scales.clear();
    seq().beginVisit();
    seq().previewScale();
    seq().toggleAutoplay();
    seq().stepUp();
    seq().changeScale(+1);
    seq().playSungSample();
    rig->advance(5000);
    seq().stopPractice();
    EXPECT_TRUE(rig->plays().empty());
  }
  {
    SCOPED_TRACE("held steps only");
    rig = std::make_unique<PracticeRig>(assets);
    // No step has a sound, so there is no first note to name. Whatever a cadence does play must
    // still be a real key.
    rig->practise({customEntry({-1, -1, -1})}, 40, 600);
    seq().previewScale();
    seq().toggleAutoplay();
    rig->advance(5000);
    for (auto& p : rig->plays()) EXPECT_TRUE(p.key >= 1 && p.key <= 88) << p.sample;  // cadences at most
  }
  {
    SCOPED_TRACE("a step whose sound this version does not have");
    rig = std::make_unique<PracticeRig>(assets);
    // Both names, an unknown word and one shaped like a path, lead to the same result: the scale
    // plays and no sung sample follows.
    rig->practise({routineStep("Foundation", 30, 200, "yodel"), routineStep("Foundation", 30, 200, "../../x")}, 30,
                  200);
    seq().previewScale();
    rig->advance(4000);
    seq().changeScale(+1);
    seq().previewScale();
    rig->advance(4000);
    ASSERT_FALSE(rig->plays().empty());
    for (auto& p : rig->plays()) EXPECT_GE(p.key, 1) << p.sample;  // piano notes only, no sung sample
    EXPECT_TRUE(rig->display.sung.empty());
  }
  {
    SCOPED_TRACE("a start key out of range");
    rig = std::make_unique<PracticeRig>(assets);
    rig->practise({presetEntry("Foundation")}, 200, 600);
    // The start key is brought down to 88 and not fitted to the scale, so Foundation's higher
    // offsets lie beyond the keyboard. They neither sound nor widen the range sung.
    EXPECT_EQ(rig->contract.startnote, 88);
    seq().previewScale();
    rig->advance(2000);
    for (auto& p : rig->plays()) EXPECT_LE(p.key, 88);
    EXPECT_EQ(seq().highestSung(), 88);
  }
}

TEST_F(SequencerTest, TheDemonstrationAndTheRatingPromptHaltPlaying) {
  rig->practise({routineStep("Foundation", 40, 600, "lah")}, 40, 600);
  seq().previewScale();
  seq().toggleAutoplay();
  rig->advance(150);
  seq().halt();
  EXPECT_FALSE(seq().autoplay());
  EXPECT_FALSE(seq().playing());
  EXPECT_FALSE(rig->native().keepAwake());
  const size_t before = rig->plays().size();
  rig->advance(20000);
  EXPECT_EQ(rig->plays().size(), before);
  seq().previewScale();  // the demonstration ends with a preview
  rig->advance(20000);
  // Halting leaves the visit usable: a later preview plays its nine notes and the sung sample as
  // usual.
  EXPECT_EQ(rig->plays().size(), before + 9 + 1);
}

}  // namespace
}  // namespace trillora
