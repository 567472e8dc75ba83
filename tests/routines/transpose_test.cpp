// Routine transposition: the shifts offered, the question, saving with a new
// hash, and leaving the stored file untouched when cancelled.
#include "tests/routines/routines_fixture.h"

using namespace trillora;
using namespace trillora::testing;

namespace {

// Adds to the shared fixture the way into the transposition screen and a reading of its wheel.
// Each test sets customRoutines before open(), because open() writes the documents and then
// launches the app on them.
class TransposeTest : public RoutinesTest {
 protected:
  // The transposition screen for custom routine `c`, from its details panel.
  void openTransposition(int c) {
    // Custom routines follow the presets in the list, so with c counted from 1 the row is
    // presets() + c. A failed ASSERT in this helper or in tapRowIcon leaves only that helper, and
    // the calling test runs on.
    tapRowIcon(presets() + c);
    wait(400);
    tapButton(*panel().transposeButton());
    wait(600);
    ASSERT_EQ(current(), "scenetranspose");
  }
  std::vector<std::string> labels() {
    PickerWheel& w = transposer().wheel();
    std::vector<std::string> out;
    // Wheel rows count from 1 and the vector from 0, so labels()[i] is the text of row i + 1.
    for (int row = 1; row <= w.numRows(1); ++row) out.push_back(w.label(1, row));
    return out;
  }
};

}  // namespace

// Foundation reaches 7 keys above its start, so from key 21 the top note is 28. That leaves 88 -
// 28 = 60 shifts up and 21 - 1 = 20 down, and with "No Change" 60 + 1 + 20 = 81 rows.
TEST_F(TransposeTest, AOneStepFoundationOnKey21OffersSixtyUpToTwentyDown) {
  customRoutines = {storedRoutine("low one", {{"Foundation", 160, 21, "lah"}})};
  open();
  openTransposition(1);
  const auto l = labels();
  ASSERT_EQ(l.size(), 81u);
  EXPECT_EQ(l.front(), "+ 60");
  EXPECT_EQ(l[59], "+ 1");
  EXPECT_EQ(l[60], "No Change");
  EXPECT_EQ(l[61], "- 1");
  EXPECT_EQ(l.back(), "- 20");
  // The wheel opens on "No Change", which comes right after the upward shifts: row 60 + 1 = 61.
  EXPECT_EQ(transposer().wheel().value(1), 61);
  EXPECT_EQ(transposer().selectedShift(), 0);
  EXPECT_TRUE(app->findVisibleText("- low one -"));
  EXPECT_TRUE(app->findVisibleText("Transpose the start notes of"));
  EXPECT_TRUE(app->findVisibleText("up or down in half-step units."));
  wait(200);
  EXPECT_FLOAT_EQ(transposer().transposeButton().alpha, SceneTranspose::kDimmedAlpha);
  // Row 60 is "+ 1", the smallest move off "No Change", and it is enough to light the button.
  run("pick 1 60\nwait 200");
  EXPECT_FLOAT_EQ(transposer().transposeButton().alpha, SceneTranspose::kReadyAlpha);
}

TEST_F(TransposeTest, ARoutineSpanningTheKeyboardOffersOnlyNoChange) {
  // Lowest start key 1, highest note 81 + 7 = 88.
  customRoutines = {storedRoutine("wide", {{"Foundation", 160, 1, "lah"}, {"Foundation", 160, 81, "oh"}})};
  open();
  openTransposition(1);
  EXPECT_EQ(labels(), std::vector<std::string>{"No Change"});
  wait(200);
  EXPECT_FLOAT_EQ(transposer().transposeButton().alpha, SceneTranspose::kDimmedAlpha);
  // With a shift of 0 the tap must raise no question, so the dimmed look is backed by behaviour.
  tap("> TRANSPOSE <");
  wait(100);
  EXPECT_FALSE(alert());
}

TEST_F(TransposeTest, TheQuestionCountsHalfStepsInSingularAndPlural) {
  struct Case { int shift; const char* question; } cases[] = {
      {1, "Transpose the start notes of \"mine\" 1 half step up?"},
      {2, "Transpose the start notes of \"mine\" 2 half steps up?"},
      {-1, "Transpose the start notes of \"mine\" 1 half step down?"},
      {-3, "Transpose the start notes of \"mine\" 3 half steps down?"},
  };
  for (const Case& c : cases) EXPECT_EQ(SceneTranspose::question("mine", c.shift), c.question);
}

TEST_F(TransposeTest, TransposingSavesTheNewStartNotesWithANewHash) {
  customRoutines = {storedRoutine("mine", {{"Foundation", 160, 21, "lah"}, {"Presence", 200, 30, "oh"}})};
  // Worked out from the voice rather than with presets(), since the usage file has to be written
  // before the app is launched.
  const int r = presetsFor(1) + 1;
  usage = usageWith(1, {{r, 2}});
  open();
  const std::string oldHash = *customRoutine(1).hash;
  openTransposition(1);
  // Highest note 30 + 12 = 42: 46 up; lowest start 21: 20 down. Row 44: 3 up.
  ASSERT_EQ(transposer().range().up, 46);
  ASSERT_EQ(transposer().range().down, 20);
  // "No Change" is row 46 + 1 = 47, so row 44 lies three rows above it.
  run("pick 1 44\nwait 200");
  tap("> TRANSPOSE <");
  wait(100);
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->title, "Confirmation");
  EXPECT_EQ(alert()->message, "Transpose the start notes of \"mine\" 3 half steps up?");
  answer("NO");
  wait(100);
  EXPECT_EQ(current(), "scenetranspose");
  EXPECT_EQ(routines()[size_t(r - 1)].startnotes, (std::vector<int>{21, 30}));

  // The wheel is not turned again: "NO" leaves the screen and its chosen shift in place.
  tap("> TRANSPOSE <");
  wait(100);
  answer("YES");
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->title, "Success!");
  EXPECT_EQ(alert()->message, "Transposition complete!");
  wait(600);  // the way back runs meanwhile
  answer("OK");
  ASSERT_EQ(current(), "sceneroutines");
  EXPECT_EQ(routines()[size_t(r - 1)].startnotes, (std::vector<int>{24, 33}));
  EXPECT_EQ(storedRoutines()[0]["startnotes"], nlohmann::json({24, 33}));
  // The hash is a digest of the routine's content, so new start notes must give a new one, while
  // the practice count stays with the routine's position.
  EXPECT_NE(*customRoutine(1).hash, oldHash);
  EXPECT_EQ(counters()[size_t(r - 1)], 2);
  // Back on the list, the routine's details show the new start keys.
  ASSERT_TRUE(panel().isOpen());
  EXPECT_EQ(panel().bandTexts(1)[0], "SCALE: (G2#)\nFoundation");
  expectLibraryConsistent();
}

TEST_F(TransposeTest, TheSuccessAlertsOkActsOnATapWhileTheWayBackRuns) {
  customRoutines = {storedRoutine("mine", {{"Foundation", 160, 21, "lah"}})};
  // Each pass calls open() again, which rewrites the stored routine and relaunches, so the second
  // starts from key 21 too. The delays place the tap right after the alert appears and 150 ms into
  // the way back.
  for (double delay : {0.0, 150.0}) {
    SCOPED_TRACE(delay);
    open();
    openTransposition(1);
    run("pick 1 44\nwait 200");
    tap("> TRANSPOSE <");
    wait(100);
    answer("YES");
    ASSERT_TRUE(alert());
    ASSERT_EQ(alert()->title, "Success!");
    if (delay > 0) wait(delay);
    // Taps the button's own position on the screen instead of using answer(), so the touch has to
    // reach the alert while the scenes change beneath it.
    const auto b = app->native().alerts().buttonObject(0)->contentBounds();
    app->tapAt((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    EXPECT_FALSE(alert());
    wait(600);
    EXPECT_EQ(current(), "sceneroutines");
    EXPECT_FALSE(alert());
  }
}

TEST_F(TransposeTest, CancellingLeavesTheStoredRoutinesByteForByte) {
  customRoutines = {storedRoutine("mine", {{"Foundation", 160, 21, "lah"}})};
  open();
  // Read after the launch, so the comparison covers only what the two visits to the screen do.
  const std::string before = fileBytes("customroutines.json");
  openTransposition(1);
  run("pick 1 50\nwait 200");
  tap("CANCEL");
  wait(600);
  EXPECT_EQ(current(), "sceneroutines");
  EXPECT_TRUE(panel().isOpen());
  openTransposition(1);
  // The second visit leaves by the back key, and the one comparison below covers both ways out.
  run("back\nwait 600");
  EXPECT_EQ(current(), "sceneroutines");
  EXPECT_EQ(fileBytes("customroutines.json"), before);
}

TEST_F(TransposeTest, ARoutineAboveTheTopKeyIsOfferedDownwardShiftsOnly) {
  // Its scale is gone and "Foundation" stands in: 85 + 7 is past key 88.
  customRoutines = {storedRoutine("lost", {{std::string(32, 'c'), 160, 85, "lah"}})};
  open();
  openTransposition(1);
  const auto l = labels();
  // The top note 92 leaves no room upward, and the start can fall 85 - 1 = 84 keys, so the rows
  // are "No Change" and 84 downward shifts.
  ASSERT_EQ(l.size(), 85u);
  EXPECT_EQ(l.front(), "No Change");
  EXPECT_EQ(l.back(), "- 84");
}
