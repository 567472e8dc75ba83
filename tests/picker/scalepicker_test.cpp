// The scale picker panel on the scale practice picker: start rows and picker
// memory, the redraw of dots and keys, PREVIEW with its timing and its fit,
// and the column alerts.
#include "tests/picker/picker_fixture.h"

using namespace trillora;
using namespace trillora::testing;
using KeyLook = ScalePicker::KeyLook;
using DotLook = ScalePicker::DotLook;

TEST_F(PickerTest, WithoutMemoryItOpensOnPresenceAt300BpmOnTheSingersLowNoteAndPreviewsEvery200Ms) {
  open(1);  // BASS: low note key 16
  EXPECT_EQ(wheel().value(1), 4);
  EXPECT_EQ(wheel().selectedLabel(1), "Presence");
  EXPECT_EQ(wheel().value(2), 11);
  EXPECT_EQ(wheel().selectedLabel(2), "300");
  EXPECT_EQ(wheel().value(3), 73);
  EXPECT_EQ(wheel().selectedLabel(3), "C2");
  // The first tick drew the start choice: Presence on C2.
  EXPECT_EQ(litKeys(), (std::vector<int>{16, 20, 23, 28}));
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(panel().dotLook(i), DotLook::Shown) << i;
  EXPECT_EQ(panel().dotLook(11), DotLook::Hidden);

  const double t0 = app->rt().now();
  tap("PREVIEW");
  wait(3000);
  auto notes = notesSince(t0);
  ASSERT_EQ(notes.size(), 10u);
  std::vector<int> keys;
  for (size_t i = 0; i < notes.size(); ++i) {
    keys.push_back(notes[i].key);
    EXPECT_NEAR(notes[i].due - notes[0].due, 200.0 * double(i), 1e-6) << "step " << i + 1;
  }
  EXPECT_EQ(keys, (std::vector<int>{16, 20, 23, 28, 28, 28, 28, 23, 20, 16}));
  EXPECT_EQ(panel().previewStepMs(), 200.0);
  EXPECT_EQ(panel().previewStartKey(), 16);
  EXPECT_EQ(panel().previewScaleRow(), 4);
}

TEST_F(PickerTest, TheStartRowsComeFromTheVoiceTypeAndThePickerMemory) {
  // The BASE column starts on each preset voice type's low note.
  for (int voice = 1; voice <= 6; ++voice) {
    SCOPED_TRACE(voice);
    freshDocuments();
    open(voice);
    EXPECT_EQ(wheel().value(3), 89 - mydata().voicetypes[size_t(voice - 1)].lownote);
  }
  // Voice 7 without its stored range: the routines' fallback, BARITONE for a
  // male singer (F2), not middle C.
  freshDocuments();
  open(7);
  EXPECT_EQ(wheel().value(3), 89 - 21);
  EXPECT_EQ(mydata().routinelibrary.routines()[0].startnotes[0], 21);
  freshDocuments();
  open(6);
  // What the screen was left on is where it reopens, rebuilt.
  pick(1, 7);
  pick(2, 3);
  pick(3, 40);
  run("tap 34 " + std::to_string(panel().bottom() + (app->rt().contentHeight() - panel().bottom()) / 2) +
      "\nwait 400\nassert scene scenesplash");
  EXPECT_EQ(mydata().restorescaleindex, 7);
  EXPECT_EQ(mydata().restoretempoindex, 3);
  EXPECT_EQ(mydata().restorenoteindex, 40);
  app->rt().scenes().removeScene("sceneopt");
  run("tap \"SCALES\"\nwait 400");
  EXPECT_EQ(wheel().value(1), 7);
  EXPECT_EQ(wheel().value(2), 3);
  EXPECT_EQ(wheel().value(3), 40);
}

TEST_F(PickerTest, LeavingWhileAColumnTurnsLeavesItsMemoryAsItWas) {
  open();
  mydata().restoretempoindex = 5;
  wheel().scrollToRow(2, 20, 1000);
  wait(100);
  ASSERT_FALSE(panel().tempoRow());
  run("back\nwait 400\nassert scene scenesplash");
  EXPECT_EQ(mydata().restoretempoindex, 5);
  EXPECT_EQ(mydata().restorescaleindex, 4);
  EXPECT_EQ(mydata().restorenoteindex, 73);
}

TEST_F(PickerTest, TheTempoRowsSetTheStepLength) {
  struct Case { int row; double ms; } cases[] = {{1, 600}, {11, 200}, {2, 500}, {26, 100}};
  open();
  pick(1, 1);  // Foundation, 9 steps
  for (auto& c : cases) {
    SCOPED_TRACE(c.row);
    pick(2, c.row);
    const double t0 = app->rt().now();
    tap("PREVIEW");
    wait(c.ms * 9 + 200);
    auto notes = notesSince(t0);
    ASSERT_EQ(notes.size(), 9u);
    EXPECT_NEAR(notes[8].due - notes[0].due, 8 * c.ms, 1e-6);
    EXPECT_DOUBLE_EQ(panel().previewStepMs(), c.ms);
  }
  // 140 beats per minute: an unrounded step.
  pick(2, 3);
  tap("PREVIEW");
  EXPECT_DOUBLE_EQ(panel().previewStepMs(), 60000.0 / 140);
}

TEST_F(PickerTest, PreviewFitsTheScaleUnderC8AndTurnsTheBaseColumn) {
  struct Case { int scaleRow; const char* name; int firstKey; int baseRow; } cases[] = {
      {1, "Foundation", 81, 8}, {19, "Happy Birthday", 76, 13}, {7, "Connection", 84, 5}};
  open();
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    pick(1, c.scaleRow);
    pick(3, 1);  // C8
    ASSERT_EQ(wheel().selectedLabel(1), c.name);
    const double t0 = app->rt().now();
    tap("PREVIEW");
    wait(300);
    EXPECT_EQ(panel().previewStartKey(), c.firstKey);
    EXPECT_EQ(wheel().value(3), c.baseRow);
    auto keys = keysSince(t0);
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.front(), c.firstKey);
    wait(12000);  // the preview ends
    for (int k : keysSince(t0)) EXPECT_LE(k, 88);
  }
}

TEST_F(PickerTest, BeforeAnyPreviewKeysAboveC8AreSkippedNotFitted) {
  open();
  pick(1, 1);  // Foundation
  pick(3, 1);  // C8
  EXPECT_EQ(litKeys(), (std::vector<int>{88}));
  EXPECT_EQ(wheel().value(3), 1);  // the redraw never turns the column
}

TEST_F(PickerTest, HeldStepsLeaveGapsInTheContourAndSilentStepsInThePreview) {
  // The stored files never hold a scale without a sounding step, but the panel draws one safely.
  beforeOpening = [this](MyData& d) {
    d.scalelibrary.add(app->app().store(), ScaleRecord{"Silent", {-1, -1, -1}, std::string(32, 'b')});
  };
  open(1, true, nlohmann::json::array({customScale("Held", {0, -1, 4, -1, 7}, 'a')}));
  pick(1, 20);
  EXPECT_EQ(panel().dotLook(1), DotLook::Shown);
  EXPECT_EQ(panel().dotLook(2), DotLook::Hidden);
  EXPECT_EQ(panel().dotLook(4), DotLook::Hidden);
  EXPECT_EQ(panel().dotLook(5), DotLook::Shown);
  // The slots still spread over the full width: dot 5 of 5 stands in the last fifth.
  EXPECT_FLOAT_EQ(panel().dot(5).x, 4.5f * 360 / 5);
  EXPECT_LT(panel().dot(5).y, panel().dot(3).y);  // higher notes stand higher
  EXPECT_EQ(litKeys(), (std::vector<int>{16, 20, 23}));
  double t0 = app->rt().now();
  tap("PREVIEW");
  wait(1500);
  auto notes = notesSince(t0);
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_NEAR(notes[1].due - notes[0].due, 400, 1e-6);  // a held step takes its time
  EXPECT_NEAR(notes[2].due - notes[1].due, 400, 1e-6);

  pick(1, 21);  // every entry held
  for (int i = 1; i <= 88; ++i) EXPECT_EQ(panel().dotLook(i), DotLook::Hidden) << i;
  EXPECT_TRUE(litKeys().empty());
  t0 = app->rt().now();
  tap("PREVIEW");
  wait(1000);
  EXPECT_TRUE(notesSince(t0).empty());
  EXPECT_FALSE(panel().previewing());
}

TEST_F(PickerTest, APreviewMarksTheSoundingKeyAndDotAndEndsByDrawingTheChoiceAfresh) {
  open();
  pick(1, 1);  // Foundation on C2: keys 16, 18, 20, 21, 23
  tap("PREVIEW");
  wait(30);  // step 1 sounded (the tap ended 50 ms after it began)
  ASSERT_TRUE(panel().previewing());
  EXPECT_EQ(panel().keyLook(16), KeyLook::Played);
  EXPECT_EQ(panel().keyLook(18), KeyLook::Lit);
  EXPECT_EQ(panel().dotLook(1), DotLook::Played);
  EXPECT_EQ(panel().dotLook(2), DotLook::Shown);
  EXPECT_GT(panel().key(16).xScale, 1.5f);  // the pulse: twice as wide, shrinking back
  wait(200);  // step 2
  EXPECT_EQ(panel().keyLook(16), KeyLook::Lit);
  EXPECT_EQ(panel().keyLook(18), KeyLook::Played);
  EXPECT_EQ(panel().dotLook(1), DotLook::Shown);
  EXPECT_EQ(panel().dotLook(2), DotLook::Played);
  EXPECT_FLOAT_EQ(panel().key(16).xScale, 1);
  wait(2000);
  EXPECT_FALSE(panel().previewing());
  EXPECT_EQ(panel().drawnScaleRow(), 1);  // drawn again by a tick after the end
  for (int k : {16, 18, 20, 21, 23}) EXPECT_EQ(panel().keyLook(k), KeyLook::Lit) << k;
  for (int i = 1; i <= 9; ++i) EXPECT_EQ(panel().dotLook(i), DotLook::Shown) << i;
}

TEST_F(PickerTest, PreviewDuringAPreviewStartsAgainFromStepOne) {
  open();  // Presence on C2
  const double t0 = app->rt().now();
  tap("PREVIEW");
  wait(500);  // steps 1 to 3 sounded
  tap("PREVIEW");
  wait(3000);
  EXPECT_EQ(keysSince(t0), (std::vector<int>{16, 20, 23, 16, 20, 23, 28, 28, 28, 28, 23, 20, 16}));
  auto notes = notesSince(t0);
  EXPECT_NEAR(notes[3].due - notes[0].due, 550, 1e-6);  // the second tap began 50 ms later
}

TEST_F(PickerTest, TurningTheScaleColumnDuringAPreviewShowsNothingUntilItEnds) {
  open();  // Presence, 10 steps of 200 ms
  tap("PREVIEW");
  pick(1, 1);  // Foundation, while Presence plays
  EXPECT_TRUE(panel().previewing());
  EXPECT_NE(panel().dotLook(10), DotLook::Hidden);  // still Presence's ten dots
  EXPECT_NE(panel().keyLook(28), KeyLook::Plain);
  wait(2500);
  EXPECT_FALSE(panel().previewing());
  EXPECT_EQ(panel().dotLook(10), DotLook::Hidden);
  EXPECT_EQ(panel().dotLook(9), DotLook::Shown);
  EXPECT_EQ(litKeys(), (std::vector<int>{16, 18, 20, 21, 23}));
}

TEST_F(PickerTest, AColumnWithoutAValueRaisesItsAlertAndNothingPlays) {
  struct Case { int column; const char* message; } cases[] = {
      {1, "Please select a SCALE value"}, {2, "Please select a BPM value"}, {3, "Please select a BASE value"}};
  open();
  for (auto& c : cases) {
    SCOPED_TRACE(c.message);
    const double t0 = app->rt().now();
    wheel().scrollToRow(c.column, 3, 2000);
    wait(100);
    tap("PREVIEW");
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title, "Error");
    EXPECT_EQ(alert()->message, c.message);
    EXPECT_EQ(alert()->buttons, (std::vector<std::string>{"OK"}));
    EXPECT_FALSE(panel().previewing());
    run("answer \"OK\"\nwait 2500");
    EXPECT_TRUE(keysSince(t0).empty());
  }
  // SCALE is checked first.
  wheel().scrollToRow(3, 10, 2000);
  wheel().scrollToRow(1, 10, 2000);
  wait(100);
  tap("START");
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->message, "Please select a SCALE value");
  run("answer \"OK\"\nassert scene sceneopt");
}

TEST_F(PickerTest, ASecondTapRightAfterAFittedPreviewNeedsNoAnswerAndLeavingKeepsTheKeyUsed) {
  open();
  pick(1, 1);  // Foundation
  pick(3, 1);  // C8: the preview turns the column to F7
  tap("PREVIEW");
  ASSERT_TRUE(wheel().moving(3));
  double t0 = app->rt().now();
  tap("PREVIEW");  // while the column still turns
  EXPECT_FALSE(alert());
  wait(50);
  EXPECT_EQ(wheel().value(3), 8);
  EXPECT_EQ(keysSince(t0).front(), 81);  // from step 1 again, on the key actually used
  // Leaving while it turns: the memory holds the row actually used.
  pick(3, 1);
  tap("PREVIEW");
  run("back\nwait 400\nassert scene scenesplash");
  EXPECT_FALSE(alert());
  EXPECT_EQ(mydata().restorenoteindex, 8);
}

TEST_F(PickerTest, TheContourFollowsTheScaleColumnWhileTheBaseColumnTurns) {
  open();  // Presence (10 steps) drawn on C2
  wheel().scrollToRow(3, 40, 1500);
  pick(1, 5);  // Sustain, 13 steps
  pick(1, 4);  // and back to Presence before BASE comes to rest
  ASSERT_TRUE(wheel().moving(3));
  wait(1500);
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(panel().dotLook(i), DotLook::Shown) << i;
  for (int i = 11; i <= 13; ++i) EXPECT_EQ(panel().dotLook(i), DotLook::Hidden) << i;
  EXPECT_EQ(panel().drawnBaseRow(), 40);
}

TEST_F(PickerTest, AStoredPatternLongerThanTheDotsPreviewsInFull) {
  std::vector<int> longPattern;
  for (int i = 0; i < 100; ++i) longPattern.push_back(i % 2 ? 2 : 0);
  open(1, true, nlohmann::json::array({customScale("Long", longPattern, 'a')}));
  pick(1, 20);
  pick(2, 26);  // 100 ms a step
  EXPECT_EQ(panel().dotLook(88), DotLook::Shown);
  const double t0 = app->rt().now();
  tap("PREVIEW");
  wait(10200);
  EXPECT_EQ(notesSince(t0).size(), 100u);
  EXPECT_FALSE(panel().previewing());
}
