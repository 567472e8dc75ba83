// The routine list: its rows by kind, the practice hand-off, deleting a
// custom routine, the help pop-up and the back key's order.
#include "tests/routines/routines_fixture.h"

using namespace trillora;
using namespace trillora::testing;

namespace {

const std::vector<Step> kTwoSteps{{"Foundation", 160, 21, "lip_bubbles"}, {"Flexibility", 140, 25, "lah"}};

std::vector<std::string> textsOf(const Group& g) {
  std::vector<std::string> out;
  for (auto& c : g.children())
    if (auto* t = dynamic_cast<const Text*>(c.get())) out.push_back(t->text());
  return out;
}

class RoutineListTest : public RoutinesTest {};

}  // namespace

TEST_F(RoutineListTest, RowsArePresetsThenCustomRoutinesWithTheControlsOfTheirKind) {
  customRoutines = {storedRoutine("warm up", kTwoSteps), storedRoutine("evening", kTwoSteps)};
  open();
  const int p = presets();
  ASSERT_GE(p, 2);
  EXPECT_EQ(list().list().numRows(), p + 2);
  struct Row { int r; const char* kind; const char* name; bool trash; const char* icon; };
  const Row rows[] = {{1, "PRESET", "BASS training beginner 1", false, "graphic/info.png"},
                      {p, "PRESET", nullptr, false, "graphic/info.png"},
                      {p + 1, "CUSTOM", "warm up", true, "graphic/edit.png"},
                      {p + 2, "CUSTOM", "evening", true, "graphic/edit.png"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.r);
    list().list().scrollToRow(row.r);
    wait(50);
    auto g = list().list().rowGroup(row.r);
    ASSERT_TRUE(g);
    const auto texts = textsOf(*g);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], row.kind);
    if (row.name) {
      EXPECT_EQ(texts[1], row.name);
    }
    Button* trash = list().rowTrash(row.r);
    ASSERT_TRUE(trash);
    EXPECT_EQ(trash->enabled(), row.trash);
    EXPECT_FLOAT_EQ(trash->alpha, row.trash ? 1.f : SceneRoutines::kDisabledAlpha);
    ASSERT_TRUE(list().rowIcon(row.r));
    EXPECT_EQ(list().rowIcon(row.r)->picture()->path, row.icon);
  }
  // A preset's trash is inert: tapping it asks nothing.
  tapRowTrash(1);
  EXPECT_FALSE(alert());
}

TEST_F(RoutineListTest, TappingARoutineHandsOverEveryStepWithAFractionalTempo) {
  // The second step names a scale the library no longer has: Foundation stands in.
  customRoutines = {storedRoutine("mine", {{"Flexibility", 140, 25, "lah"}, {std::string(32, 'e'), 200, 30, "oh"}})};
  open();
  const int r = presets() + 1;
  list().startRoutinePractice(r);
  wait(400);
  ASSERT_EQ(current(), "sceneswype");
  const PracticeArgs& a = scene<SceneSwype>("sceneswype").args();
  ASSERT_EQ(a.scales.size(), 2u);
  EXPECT_EQ(a.scales[0].name, "Flexibility");
  EXPECT_EQ(a.scales[0].pattern, presetScaleNamed("Flexibility")->pattern);
  EXPECT_EQ(a.scales[0].startnote, 25);
  EXPECT_EQ(a.scales[0].tempo, 140);
  EXPECT_EQ(a.scales[0].sound, "lah");
  EXPECT_EQ(a.scales[1].name, "Foundation");
  EXPECT_EQ(a.scales[1].sound, "oh");
  EXPECT_EQ(a.whichscale, 1);
  EXPECT_EQ(a.startnote, 25);
  EXPECT_NEAR(a.tempo, 60000.0 / 140, 1e-9);
  EXPECT_NE(a.tempo, std::round(a.tempo));
  EXPECT_EQ(a.justcreatedaroutine, r);
}

TEST_F(RoutineListTest, DeletingTheFirstCustomRoutineShowsTheLastPresetAndKeepsEveryOtherCount) {
  customRoutines = {storedRoutine("first", kTwoSteps), storedRoutine("second", kTwoSteps)};
  const int p = presetsFor(profile.voice);
  // Counters: each routine its own, so a shift would show.
  nlohmann::json counts = nlohmann::json::array();
  for (int i = 1; i <= p + 2; ++i) counts.push_back(i * 10);
  usage = counts;
  open();
  ASSERT_EQ(presets(), p);

  // "NO" changes nothing.
  const std::string before = fileBytes("customroutines.json");
  tapRowTrash(p + 1);
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->title, "Warning");
  EXPECT_EQ(alert()->message, "Permanently remove routine?\n\n\"first\"");
  answer("NO");
  wait(300);
  EXPECT_EQ(fileBytes("customroutines.json"), before);
  EXPECT_EQ(int(routines().size()), p + 2);

  tapRowTrash(p + 1);
  answer("YES");
  wait(600);
  ASSERT_EQ(current(), "sceneroutines");
  ASSERT_EQ(int(routines().size()), p + 1);
  EXPECT_EQ(routines().back().name, "second");
  EXPECT_EQ(list().list().numRows(), p + 1);
  EXPECT_TRUE(rowInView(p)) << "the last preset is shown";
  // Every later routine keeps its own count.
  std::vector<int> expected;
  for (int i = 1; i <= p; ++i) expected.push_back(i * 10);
  expected.push_back((p + 2) * 10);
  EXPECT_EQ(counters(), expected);
  EXPECT_EQ(storedUsage(), nlohmann::json(expected));
  ASSERT_EQ(storedRoutines().size(), 1u);
  EXPECT_EQ(storedRoutines()[0]["name"], "second");
  expectLibraryConsistent();

  // The last custom routine goes too: the file holds an empty list, all presets remain.
  tapRowTrash(p + 1);
  answer("YES");
  wait(600);
  EXPECT_EQ(storedRoutines(), nlohmann::json::array());
  EXPECT_EQ(int(routines().size()), p);
  EXPECT_TRUE(rowInView(p));
  expectLibraryConsistent();
}

TEST_F(RoutineListTest, APresetsDetailsAreReadOnlyAndTheirControlsDoNothing) {
  usage = usageWith(0, {{1, 7}});
  open();
  tapRowIcon(1);
  RoutineDetails& d = panel();
  ASSERT_TRUE(d.isOpen());
  EXPECT_EQ(d.title(), "BASS training beginner 1");
  EXPECT_EQ(d.practicedText(), "TIMES PRACTICED: 7");
  EXPECT_EQ(d.bandCount(), int(routines()[0].steps()));
  std::vector<const Button*> controls{d.addButton(), d.transposeButton()};
  for (int s = 1; s <= d.bandCount(); ++s)
    for (const Button* b : {d.trashButton(s), d.upButton(s), d.downButton(s)}) controls.push_back(b);
  for (const Button* b : controls) {
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->enabled());
    EXPECT_FLOAT_EQ(b->alpha, RoutineDetails::kDisabledAlpha);
  }
  const RoutineRecord before = routines()[0];
  wait(500);
  tapButton(*d.trashButton(1));
  tapButton(*d.downButton(1));
  tapButton(*d.addButton());
  tapButton(*d.transposeButton());
  wait(600);
  EXPECT_EQ(current(), "sceneroutines");
  EXPECT_FALSE(alert());
  EXPECT_EQ(routines()[0], before);
  EXPECT_FALSE(exists("customroutines.json"));
}

TEST_F(RoutineListTest, TheBackKeyClosesTheHelpThenThePanelThenGoesHome) {
  profile.routinesHelpSeen = false;
  open();
  wait(500);
  ASSERT_TRUE(list().helpOpen());
  EXPECT_TRUE(app->findVisibleText("vocal routines"));
  EXPECT_TRUE(app->findVisibleText("VIDEO: training with routines"));

  // The help pop-up first, its flag stored as "GOT IT!" stores it.
  run("back\nwait 700");
  EXPECT_FALSE(list().helpOpen());
  EXPECT_EQ(readJson("singerdata.json").value("routineshelp", ""), "notnil");

  list().openRoutineDetails(2, false);
  wait(400);
  run("back\nwait 400");
  EXPECT_FALSE(panel().isOpen());
  EXPECT_EQ(current(), "sceneroutines");

  // Then home, with the scale picker built afresh on its next visit.
  app->rt().scenes().gotoScene("sceneopt");
  wait(400);
  app->rt().scenes().gotoScene("sceneroutines");
  wait(400);
  ASSERT_TRUE(app->rt().scenes().built("sceneopt"));
  run("back\nwait 400");
  EXPECT_EQ(current(), "scenesplash");
  EXPECT_FALSE(app->rt().scenes().built("sceneopt"));

  // The help does not open by itself again.
  run("tap \"ROUTINES\"\nwait 800");
  EXPECT_FALSE(list().helpOpen());
}

TEST_F(RoutineListTest, ReturningWithARoutineScrollsToItOnceAndOpensItsEditableDetails) {
  nlohmann::json many = nlohmann::json::array();
  for (int i = 0; i < 12; ++i) many.push_back(storedRoutine("mine " + std::to_string(i), kTwoSteps));
  customRoutines = many;
  open();
  const int p = presets(), last = p + 12;

  // As the editor comes back after a save: scrolled to the new routine.
  leaveAndCome(RoutineListArgs{.justcreatedaroutine = last});
  EXPECT_TRUE(rowInView(last));
  EXPECT_FALSE(list().args().justcreatedaroutine);  // consumed
  EXPECT_FALSE(panel().isOpen());

  // As the editor and the transposition screen come back: the details, editable.
  leaveAndCome(RoutineListArgs{.passroutineindex = p + 3});
  EXPECT_TRUE(rowInView(p + 3));
  ASSERT_TRUE(panel().isOpen());
  EXPECT_EQ(list().detailsRoutine(), p + 3);
  EXPECT_TRUE(panel().trashButton(1)->enabled());
  EXPECT_FALSE(list().args().passroutineindex);
}

TEST_F(RoutineListTest, TheLibraryStaysConsistentThroughCreateImportTransposeDeleteAndARestart) {
  customRoutines = {storedRoutine("kept", kTwoSteps)};
  open();
  expectLibraryConsistent();
  // Create, in the editor.
  tap("CREATE CUSTOM ROUTINE");
  wait(600);
  addStep(1, 11, 73, "ee");
  run("tap \"S A V E\"\nwait 300\ntype \"Made\"\nsubmit\nwait 1400\nassert scene sceneroutines");
  expectLibraryConsistent();
  // An import, as the sharing center adds a received routine with its own hash.
  RoutineRecord imported = routineOf("received", {{"Presence", 220, 30, "nay"}});
  imported.hash = routineHash(imported);
  ASSERT_TRUE(mydata().routinelibrary.add(app->app().store(), imported));
  const int n = int(routines().size());
  EXPECT_EQ(counters().size(), size_t(n));
  // Transpose the one made here, then delete the first custom routine.
  ASSERT_TRUE(replaceCustomRoutine(mydata(), app->app().store(), n - 1,
                                   routineOf("made", {{"Foundation", 300, 18, "ee"}})));
  expectLibraryConsistent();
  tapRowTrash(presets() + 1);
  answer("YES");
  wait(600);
  EXPECT_EQ(int(routines().size()), n - 1);
  EXPECT_EQ(counters().size(), size_t(n - 1));
  const auto names = [this] {
    std::vector<std::string> out;
    for (int c = 1; c <= int(routines().size()) - presets(); ++c) out.push_back(customRoutine(c).name);
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"made", "received"}));
  // A restart reads back what was stored.
  const auto before = storedRoutines();
  start(options(360, 640));
  run("wait 600");
  EXPECT_EQ(names(), (std::vector<std::string>{"made", "received"}));
  EXPECT_EQ(storedRoutines(), before);
  EXPECT_EQ(counters().size(), routines().size());
}
