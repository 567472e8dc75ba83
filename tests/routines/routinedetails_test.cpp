// The routine details panel on the routine list: the length estimate and its
// rounding, what a step's band shows, and the step changes of a custom
// routine (saved at once, with a hash that matches the new content).
#include "tests/routines/routines_fixture.h"

using namespace trillora;
using namespace trillora::testing;

namespace {

class RoutineDetailsTest : public RoutinesTest {
 protected:
  // Opens the editable panel of custom routine `c` (from 1).
  RoutineDetails& openCustom(int c) {
    tapRowIcon(presets() + c);
    EXPECT_TRUE(panel().isOpen());
    wait(500);  // the scroll hint is over
    return panel();
  }
  RoutineRecord storedFirst() {
    auto r = routineFromJson(storedRoutines()[0]);
    EXPECT_TRUE(r);
    return r ? *r : RoutineRecord{};
  }
};

}  // namespace

TEST_F(RoutineDetailsTest, TheLengthEstimateRoundsUpToWholeMinutes) {
  open();
  MyData& d = mydata();
  struct Case {
    int voice;
    Step step;
    double seconds;
    int minutes;
  } cases[] = {
      // BASS (keys 16 to 47), "Foundation" (9 elements, highest 7).
      {1, {"Foundation", 300, 16, "lah"}, 160, 3},
      {1, {"Foundation", 600, 24, "lah"}, 61, 2},
      {1, {"Foundation", 360, 19, "lah"}, 120, 2},
      {1, {"Foundation", 600, 4, "lah"}, 121, 3},
      // BARITONE (21 to 52): ((31 - 7) × 2 + 2) × 15 × 0.375 + 10.
      {2, {"Foundation", 160, 21, "lah"}, 291.25, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.step.tempo) + " bpm from " + std::to_string(c.step.startnote));
    d.singerdata->voice = c.voice;
    const double s = estimateRoutineLength(d, routineOf("x", {c.step}));
    EXPECT_NEAR(s, c.seconds, 1e-9);
    EXPECT_EQ(routineLengthMinutes(s), c.minutes);
    EXPECT_EQ(RoutineDetails::lengthLine(s), "ROUTINE LENGTH: ~" + std::to_string(c.minutes) + " minutes");
  }
  d.singerdata->voice = 1;
  // Steps add up; an empty routine is 0 minutes.
  EXPECT_NEAR(estimateRoutineLength(d, routineOf("x", {cases[1].step, cases[2].step})), 181, 1e-9);
  EXPECT_EQ(routineLengthMinutes(estimateRoutineLength(d, RoutineRecord{})), 0);
}

TEST_F(RoutineDetailsTest, ABandShowsTheStepsKeyTempoSoundAndContour) {
  customRoutines = {storedRoutine("bands", {{"Happy Birthday", 180, 40, "ee_eh_ah_oh_oo"},
                                            {"Warmdown C", 300, 16, "mm"},
                                            {std::string(32, 'f'), 220, 50, "lah"}})};
  open();
  RoutineDetails& d = openCustom(1);
  EXPECT_EQ(d.title(), "bands");
  ASSERT_EQ(d.bandCount(), 3);
  // The name is cut after 12 characters; a scale that is gone shows as the first one.
  EXPECT_EQ(d.bandTexts(1), (std::vector<std::string>{"SCALE: (C4)\nHappy Birthd", "BPM:\n180", "SOUND:\nee_eh_ah_oh_oo"}));
  EXPECT_EQ(d.bandTexts(2), (std::vector<std::string>{"SCALE: (C2)\nWarmdown C", "BPM:\n300", "SOUND:\nmm"}));
  EXPECT_EQ(d.bandTexts(3), (std::vector<std::string>{"SCALE: (A4#)\nFoundation", "BPM:\n220", "SOUND:\nlah"}));

  // "Warmdown C": 7, -1, 5, -1, 4, -1, 2, -1, 0, evenly spaced, held ones invisible,
  // a half step higher standing 0.003625 of the height higher.
  const auto dots = d.bandDots(2);
  ASSERT_EQ(dots.size(), 9u);
  const float H = app->rt().contentHeight(), W = app->rt().contentWidth();
  for (size_t j = 0; j < dots.size(); ++j) {
    EXPECT_EQ(dots[j]->isVisible, j % 2 == 0) << j;
    EXPECT_NEAR(dots[j]->contentBounds().xMin + dots[j]->width / 2, 0.125f * W + float(j + 1) * 0.57f * W / 9, 0.01f);
  }
  const float rise = (dots[6]->y - dots[0]->y) / (7 - 2);  // offsets 7 and 2
  EXPECT_NEAR(rise, 0.003625f * H, 1e-3f);
}

TEST_F(RoutineDetailsTest, TheOnlyStepsTrashOffersToDeleteTheWholeRoutine) {
  customRoutines = {storedRoutine("single", {{"Foundation", 160, 21, "lip_bubbles"}})};
  open();
  RoutineDetails& d = openCustom(1);
  EXPECT_FALSE(d.upButton(1)->enabled());
  EXPECT_FALSE(d.downButton(1)->enabled());
  EXPECT_FLOAT_EQ(d.upButton(1)->alpha, RoutineDetails::kDisabledAlpha);
  EXPECT_TRUE(d.trashButton(1)->enabled());
  tapButton(*d.trashButton(1));
  wait(100);
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->title, "Warning");
  EXPECT_EQ(alert()->message,
            "Routine must contain at least 1 scale.\n\nPermanently remove routine?\n\n\"single\"");
  answer("NO");
  wait(100);
  EXPECT_EQ(storedRoutines().size(), 1u);
  tapButton(*d.trashButton(1));
  wait(100);
  answer("YES");
  wait(600);
  EXPECT_EQ(storedRoutines(), nlohmann::json::array());
  EXPECT_EQ(int(routines().size()), presets());
  EXPECT_FALSE(list().details().isOpen());  // the list was built afresh
  expectLibraryConsistent();
}

TEST_F(RoutineDetailsTest, ATwoStepSwapIsSavedAtOnceWithAMatchingHash) {
  customRoutines = {storedRoutine("pair", {{"Foundation", 160, 21, "lip_bubbles"}, {"Flexibility", 200, 25, "lah"}})};
  const int r = presetsFor(1) + 1;
  usage = usageWith(1, {{r, 4}});
  open();
  const std::string oldHash = *customRoutine(1).hash;
  RoutineDetails& d = openCustom(1);
  EXPECT_FALSE(d.upButton(1)->enabled());
  EXPECT_TRUE(d.downButton(1)->enabled());
  EXPECT_TRUE(d.upButton(2)->enabled());
  EXPECT_FALSE(d.downButton(2)->enabled());

  tapButton(*d.downButton(1));
  // Stored before the panel is rebuilt, in both lists.
  const RoutineRecord stored = storedFirst();
  EXPECT_EQ(stored.sounds, (std::vector<std::string>{"lah", "lip_bubbles"}));
  EXPECT_EQ(stored.tempos, (std::vector<int>{200, 160}));
  EXPECT_EQ(stored.startnotes, (std::vector<int>{25, 21}));
  EXPECT_NE(*stored.hash, oldHash);
  EXPECT_EQ(routines()[size_t(r - 1)].scales, stored.scales);
  EXPECT_TRUE(d.rebuilding());
  // A tap while the panel is rebuilt acts on nothing.
  tapButton(*d.upButton(2));
  wait(RoutineDetails::kRebuildMs + 50);
  EXPECT_FALSE(d.rebuilding());
  EXPECT_EQ(storedFirst().sounds, (std::vector<std::string>{"lah", "lip_bubbles"}));
  EXPECT_EQ(d.bandTexts(1)[0], "SCALE: (A2)\nFlexibility");
  EXPECT_EQ(d.bandTexts(2)[0], "SCALE: (F2)\nFoundation");
  EXPECT_EQ(d.practicedText(), "TIMES PRACTICED: 4");  // the count stays with its routine
  expectLibraryConsistent();
}

TEST_F(RoutineDetailsTest, TrashRemovesAStepAtOnceWithoutAQuestion) {
  customRoutines = {storedRoutine("three", {{"Foundation", 160, 21, "lip_bubbles"},
                                            {"Flexibility", 200, 25, "lah"},
                                            {"Presence", 220, 30, "oh"}})};
  open();
  RoutineDetails& d = openCustom(1);
  const std::string before = d.lengthText();
  tapButton(*d.trashButton(2));
  wait(50);
  EXPECT_FALSE(alert());
  EXPECT_EQ(storedFirst().sounds, (std::vector<std::string>{"lip_bubbles", "oh"}));
  wait(RoutineDetails::kRebuildMs);
  EXPECT_EQ(d.bandCount(), 2);
  EXPECT_EQ(d.bandTexts(2)[2], "SOUND:\noh");
  EXPECT_EQ(d.lengthText(), RoutineDetails::lengthLine(estimateRoutineLength(mydata(), routines().back())));
  EXPECT_NE(d.lengthText(), before);
  expectLibraryConsistent();
}

TEST_F(RoutineDetailsTest, LeftWhileItAnimatesThePanelStandsWhereTheAnimationEnds) {
  // Six steps: more than the panel shows, so the scroll hint moves them.
  std::vector<Step> steps;
  for (int i = 0; i < 6; ++i) steps.push_back({"Foundation", 160 + 10 * i, 21, "lah"});
  customRoutines = {storedRoutine("six", steps)};
  open();
  const int r = presets() + 1;
  RoutineDetails& d = panel();

  // Away before the fade in and the hint are over: back, opaque, at the top.
  list().openRoutineDetails(r, true);
  wait(20);
  leaveAndCome({});
  ASSERT_TRUE(d.isOpen());
  EXPECT_TRUE(d.group().isVisible);
  EXPECT_EQ(d.group().alpha, 1.f);
  EXPECT_EQ(d.steps().scrollY(), 0.f);

  // Away in the wait after a step change: back, the bands are rebuilt.
  tapButton(*d.trashButton(2));
  wait(100);
  ASSERT_TRUE(d.rebuilding());
  leaveAndCome({});
  EXPECT_FALSE(d.rebuilding());
  EXPECT_EQ(d.bandCount(), 5);
  EXPECT_EQ(d.bandTexts(2)[1], "BPM:\n180");

  // Away while it fades out: back, it is gone.
  d.close();
  wait(100);
  leaveAndCome({});
  EXPECT_FALSE(d.isOpen());
  EXPECT_FALSE(d.group().isVisible);
}
