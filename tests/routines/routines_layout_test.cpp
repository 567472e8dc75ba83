// Every routine screen and layer at the content heights 480, 640 and 736: no
// visible text cut or covered, no button over another. Screenshots of each
// stop go to the build's routines-shots folder.
#include <filesystem>

#include "tests/support/layout_check.h"
#include "tests/routines/routines_fixture.h"

using namespace trillora;
using namespace trillora::testing;

namespace {

// Walks one app session per window size through the routine list, details panel, transposition
// screen and editor, stopping at each layer to take a screenshot and check the layout. A layout
// fault is a non-fatal failure, so one run reports the faults of later stops too. The stops form a
// chain: each tap relies on the screen and the open panel left by the step before, so a stop
// cannot be moved or dropped alone.
class RoutinesLayoutTest : public RoutinesTest {
 protected:
  FlowOptions options(int w, int h) const {
    // Hides the base version, so that start() in the test below gets the same options plus the
    // screenshot folder.
    FlowOptions o = RoutinesTest::options(w, h);
    o.shotsDir = TRILLORA_SHOTS_DIR;
    return o;
  }
  void expectTidy(const std::string& stop, int height) {
    SCOPED_TRACE(stop);
    std::filesystem::create_directories(TRILLORA_SHOTS_DIR);
    // The height is part of the file name, as in routines_list_480, so the sizes do not overwrite
    // each other's pictures.
    run("shot routines_" + stop + "_" + std::to_string(height));
    for (const auto& fault : layoutFaults(app->rt())) ADD_FAILURE() << stop << " at " << height << ": " << fault;
  }
};

}  // namespace

TEST_F(RoutinesLayoutTest, EveryRoutineScreenIsTidyAtEveryContentHeight) {
  for (const WindowSize& size : layoutSizes()) {
    SCOPED_TRACE(size.contentHeight);
    freshDocuments();
    profile = Profile{};
    // With both flags off, the help layers come up, and the list_help and editor_help stops need
    // them.
    profile.routinesHelpSeen = profile.editorHelpSeen = false;
    customRoutines = {storedRoutine("long scales", {{"Happy Birthday", 180, 40, "ee_eh_ah_oh_oo"},
                                                    {"Endurance", 600, 16, "tongue_trills"},
                                                    {"Warmdown A", 100, 25, "lip_bubbles"}})};
    writeFile("singerdata.json", profileJson(profile));
    writeFile("customroutines.json", customRoutines.dump());
    start(options(size.w, size.h));
    // Fatal, because every later stop would be labelled with a height it was not measured at.
    ASSERT_EQ(app->rt().contentHeight(), float(size.contentHeight));
    const int h = size.contentHeight;
    run("wait 600\ntap \"ROUTINES\"\nwait 900");
    expectTidy("list_help", h);
    run("tap \"GOT IT!\"\nwait 800");
    expectTidy("list", h);
    list().openRoutineDetails(1, false);
    wait(800);
    expectTidy("details_preset", h);
    run("back\nwait 400");
    // Custom routines follow the presets in the list and rows count from 1, so this is the first
    // custom one.
    const int custom = presets() + 1;
    list().list().scrollToRow(custom);
    list().openRoutineDetails(custom, true);
    wait(800);
    expectTidy("details_custom", h);
    list().details().steps().scrollToEnd();
    wait(100);
    expectTidy("details_custom_end", h);

    tapButton(*panel().transposeButton());
    wait(700);
    ASSERT_EQ(current(), "scenetranspose");
    expectTidy("transpose", h);
    // A real shift has to be picked: with "No Change" chosen the button raises no question.
    run("pick 1 3\nwait 200");
    tap("> TRANSPOSE <");
    wait(100);
    expectTidy("transpose_question", h);
    run("answer \"NO\"\ntap \"CANCEL\"\nwait 700");
    ASSERT_EQ(current(), "sceneroutines");

    tapButton(*panel().addButton());
    wait(900);
    ASSERT_EQ(current(), "sceneoptalt");
    expectTidy("editor_help", h);
    run("tap \"GOT IT!\"\nwait 800");
    expectTidy("editor", h);
    run("pick 1 9\npick 2 26\npick 3 50\nwait 150\ntap \"ADD TO\"\nwait 400");
    expectTidy("editor_sounds", h);
    // The first choice only marks the sound as pending; the tap on the confirming text adds the
    // step.
    chooseSound("ee_eh_ah_oh_oo");
    wait(300);
    expectTidy("editor_sounds_pending", h);
    tap("tap again to confirm");
    wait(100);
    expectTidy("editor_added", h);
    wait(1100);
    editor().openRoutineDetails();
    wait(800);
    expectTidy("editor_details", h);
    run("back\nwait 400");

    // A new routine: its name dialog and the empty panel.
    run("back\nwait 100\nanswer \"YES\"\nwait 500");
    ASSERT_TRUE(panel().isOpen());  // back on the list, the routine's details open again
    run("back\nwait 400");
    tap("CREATE CUSTOM ROUTINE");
    wait(800);
    ASSERT_EQ(current(), "sceneoptalt");
    editor().openRoutineDetails();
    wait(800);
    // Has to come before addStep below, since the panel is empty only until the first step is
    // added.
    expectTidy("editor_details_empty", h);
    run("back\nwait 400");
    addStep(1, 11, 73, "lah");
    tap("S A V E");
    wait(300);
    // The name dialog is left open; the next height begins with fresh documents and a new start.
    expectTidy("editor_name", h);
  }
}
