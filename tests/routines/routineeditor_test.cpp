// The routine editor: adding steps with the sound dialog, saving a new
// routine once under its name, saving changes, the questions on leaving, the
// sound reference and back, and the details panel on the working copy.
#include "tests/routines/routines_fixture.h"

using namespace trillora;
using namespace trillora::testing;

namespace {

// The helpers drive the editor as a singer does, by taps and waits. The ASSERTs in openEditor and
// editCustom leave just the helper when they fail, so the test body runs on and its later
// expectations fail too.
class RoutineEditorTest : public RoutinesTest {
 protected:
  void openEditor() {
    tap("CREATE CUSTOM ROUTINE");
    wait(600);
    ASSERT_EQ(current(), "sceneoptalt");
  }
  // The editor on custom routine `c` (from 1), as its details' button opens it.
  void editCustom(int c) {
    // Custom routines follow the presets in the list and rows count from 1, so custom routine 1 is
    // row presets() + 1.
    tapRowIcon(presets() + c);
    // The panel gets time to open before its button is tapped.
    wait(400);
    tapButton(*panel().addButton());
    wait(600);
    ASSERT_EQ(current(), "sceneoptalt");
  }
  // The editor's display object of that name.
  const DisplayObject* named(const std::string& name) { return findNamed(editor().view(), name); }
  // Depth first: a child's own name is compared before its subtree is entered, and the first match
  // wins. The group passed in is not compared itself. The pointer belongs to the display tree, so
  // use it while that object is still there; null means no such name.
  static const DisplayObject* findNamed(const Group& g, const std::string& name) {
    for (auto& c : g.children()) {
      if (c->name == name) return c.get();
      if (auto* sub = dynamic_cast<const Group*>(c.get()))
        if (auto* found = findNamed(*sub, name)) return found;
    }
    return nullptr;
  }
  // `from` is an index into all of the app's events, not just the plays, so take it from
  // app->events().size() before the tap under test. Comparing the whole list then also shows that
  // nothing else sounded.
  std::vector<std::string> playedSince(size_t from) {
    std::vector<std::string> out;
    for (auto& e : eventsOf("play", from)) out.push_back(e.value("sample", ""));
    return out;
  }
};

}  // namespace

// The check for steps comes before the name is asked for, so after the alert there must be no name
// dialog waiting behind it.
TEST_F(RoutineEditorTest, SaveOnAnEmptyRoutineAsksForAScaleFirst) {
  open();
  openEditor();
  tap("S A V E");
  wait(100);
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->title, "Error");
  EXPECT_EQ(alert()->message, "Routine must contain at least 1 scale.");
  answer("OK");
  EXPECT_FALSE(editor().nameDialogOpen());
  EXPECT_FALSE(app->findVisibleText("New Routine Name:"));
}

TEST_F(RoutineEditorTest, ASoundIsHeardOnTheFirstTapAndAddedOnTheSecond) {
  open();
  openEditor();
  // "Foundation" at 300 bpm from key 16.
  run("pick 1 1\npick 2 11\npick 3 73\nwait 150");
  tap("ADD TO");
  wait(300);
  ASSERT_TRUE(editor().soundDialogOpen());
  EXPECT_TRUE(app->findVisibleText("ADD TO ROUTINE:"));
  EXPECT_TRUE(app->findVisibleText("Foundation | 300 bpm | C2"));
  EXPECT_TRUE(app->findVisibleText("select a sound below:"));
  EXPECT_TRUE(app->findVisibleText("0 scales currently in routine"));

  // Taken before the tap, so that the expected list holds this tap's sample and no earlier one.
  size_t from = app->events().size();
  chooseSound("ee");
  wait(100);
  EXPECT_EQ(playedSince(from), std::vector<std::string>{"sound/male/ee.wav"});
  EXPECT_TRUE(app->findVisibleText("tap again to confirm"));
  EXPECT_EQ(editor().pendingRow(), 3);
  // Another row plays that one and takes the mark.
  from = app->events().size();
  chooseSound("oh");
  wait(100);
  EXPECT_EQ(playedSince(from), std::vector<std::string>{"sound/male/oh.wav"});
  EXPECT_EQ(editor().pendingRow(), 6);
  // Two taps on different rows confirm nothing: the second moves the mark from row 3 to row 6, and
  // the step stays pending.
  EXPECT_EQ(editor().workroutine().steps(), 0u);

  tap("tap again to confirm");
  wait(100);
  EXPECT_FALSE(editor().soundDialogOpen());
  EXPECT_TRUE(app->findVisibleText("ADDED!"));
  // The working copy has no name yet, hence the empty one here. The key column runs downwards from
  // 88, so row 73 is key 89 - 73 = 16.
  EXPECT_EQ(editor().workroutine(), routineOf("", {{"Foundation", 300, 16, "oh"}}));
  EXPECT_FALSE(editor().pendingStep());
  // Longer than the second the notice takes to fade.
  wait(1100);
  EXPECT_FALSE(app->findVisibleText("ADDED!"));
  EXPECT_EQ(editor().bubbleText(), "1 scales currently in routine");
  // Nothing is stored until SAVE.
  EXPECT_FALSE(exists("customroutines.json"));
}

// Row 1 of the key column is key 88, the top of the piano. Foundation rises 7 half steps above its
// start, so the highest start that fits is 88 - 7 = 81, and the pending step must carry that
// instead of the key picked.
TEST_F(RoutineEditorTest, FoundationAtC8IsAddedFromKey81) {
  open();
  openEditor();
  run("pick 1 1\npick 3 1\nwait 150");
  tap("ADD TO");
  wait(400);
  ASSERT_TRUE(editor().pendingStep());
  EXPECT_EQ(editor().pendingStep()->startnote, 81);
  EXPECT_EQ(editor().pendingStep()->scale, presetScaleNamed("Foundation")->hash);
  // Key 81 stands in row 89 - 81 = 8.
  EXPECT_EQ(editor().panel().baseRow(), 8);  // the BASE column shows the key used
  EXPECT_TRUE(app->findVisibleText("Foundation | 300 bpm | F7"));
}

// A new routine must be stored once however often saving is asked for while the editor waits to
// leave. The list, the stored file and the practice counts have to grow together by one entry.
TEST_F(RoutineEditorTest, MyRoutineIsStoredOnceInLowerCaseLastWithACountOfZero) {
  customRoutines = {storedRoutine("older", {{"Foundation", 160, 21, "lip_bubbles"}})};
  open();
  const int before = int(routines().size());
  openEditor();
  addStep(1, 11, 73, "ee");
  addStep(3, 6, 70, "lah");
  tap("S A V E");
  wait(200);
  ASSERT_TRUE(editor().nameDialogOpen());
  TextField* field = editor().nameField();
  ASSERT_TRUE(field);
  EXPECT_EQ(field->text(), "My Routine");
  EXPECT_TRUE(field->allSelected());
  EXPECT_TRUE(field->hasFocus());

  // Submitted twice and SAVE tapped again in the second before leaving.
  run("submit\nwait 100");
  EXPECT_EQ(editor().promptText(), "Successfully Saved");
  run("submit\nwait 100");
  // Called directly, past the dialog and its buttons, so the guard against a second save has to
  // sit in these methods and not just in the controls.
  editor().save();
  editor().saveNewRoutine("My Routine");
  // The dialog's close mark waits as the back key does.
  app->tapAt(app->rt().contentWidth() - 28, 0.25f * app->rt().contentHeight() - 44);
  EXPECT_TRUE(editor().nameDialogOpen());
  EXPECT_EQ(editor().promptText(), "Successfully Saved");
  // Outlasts the second in which the success message stands before the move to the list.
  wait(1300);
  ASSERT_EQ(current(), "sceneroutines");
  // Two submits, a save() and a direct saveNewRoutine() have been made by now; a repeat that got
  // through would show here as before + 2 or more.
  ASSERT_EQ(int(routines().size()), before + 1);
  const auto stored = storedRoutines();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1]["name"], "my routine");
  EXPECT_EQ(routines().back().name, "my routine");
  EXPECT_EQ(routines().back().sounds, (std::vector<std::string>{"ee", "lah"}));
  // Counts are matched to routines by position, so the new routine needs its own zero at the end,
  // in memory and in the stored usage.
  EXPECT_EQ(counters().back(), 0);
  EXPECT_EQ(storedUsage().back(), 0);
  EXPECT_TRUE(rowInView(before + 1));
  expectLibraryConsistent();
}

TEST_F(RoutineEditorTest, ABadNameIsRefusedAndTheFieldKeepsTheFocus) {
  open();
  openEditor();
  addStep(1, 11, 73, "ee");
  tap("S A V E");
  wait(200);
  // The last case ends in the two UTF-8 bytes of an accented e: a letter to a reader, but outside
  // the allowed set.
  struct Case { const char* typed; const char* message; } cases[] = {
      {"", "Please enter a valid name between 1-20 characters"},
      {"star*name", "Please enter a name containing only letters, numbers, spaces or the following punctuation: "
                    "! . , ' ( ) - _ @ & : / #"},
      {"caf\xC3\xA9", "Please enter a name containing only letters, numbers, spaces or the following punctuation: "
                      "! . , ' ( ) - _ @ & : / #"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Sets the text directly instead of typing it, then submits it like any other name.
    editor().nameField()->setText(c.typed);
    run("submit\nwait 100");
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title, "Error");
    EXPECT_EQ(alert()->message, c.message);
    answer("OK");
    wait(50);
    EXPECT_TRUE(editor().nameField()->hasFocus());
    EXPECT_TRUE(editor().nameDialogOpen());
  }
  EXPECT_FALSE(exists("customroutines.json"));
  // Typing past 20 bytes cuts the text back; every allowed mark passes.
  editor().nameField()->setText("");
  run("type \"Warm-up: (A) #1, it's ok!/@&._ more\"\nwait 50");
  // Exactly 20 bytes are left, ending at the apostrophe, which uses the limit to the full.
  EXPECT_EQ(editor().nameField()->text(), "Warm-up: (A) #1, it'");
  // An empty string means the name is acceptable; otherwise the text is the problem to show.
  EXPECT_EQ(NameDialog::problemWith("Warm-up: (A) #1, it'"), "");
  // Closing the dialog keeps the work.
  run("back\nwait 100");
  EXPECT_FALSE(editor().nameDialogOpen());
  EXPECT_FALSE(editor().nameField());
  EXPECT_EQ(editor().workroutine().steps(), 1u);
}

// Whether a question comes depends on two things: whether the routine is new or stored, and
// whether there is work to lose. A new one asks when it has steps, a stored one when it was
// changed, even if no step is left.
TEST_F(RoutineEditorTest, LeavingAsksTheQuestionThatFits) {
  customRoutines = {storedRoutine("kept", {{"Foundation", 160, 21, "lip_bubbles"}, {"Presence", 200, 25, "oh"}})};
  open();
  // A new routine without steps, and an existing one without changes: no question.
  openEditor();
  run("back\nwait 400");
  EXPECT_EQ(current(), "sceneroutines");
  editCustom(1);
  run("back\nwait 400");
  EXPECT_FALSE(alert());
  EXPECT_EQ(current(), "sceneroutines");
  EXPECT_TRUE(panel().isOpen());  // the list as it was, details included
  run("back\nwait 400");

  // A new routine with a step.
  openEditor();
  addStep(1, 11, 73, "ee");
  run("back\nwait 100");
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->message, "Discard unsaved routine?");
  answer("NO");
  EXPECT_EQ(current(), "sceneoptalt");
  run("back\nwait 100");
  answer("YES");
  wait(400);
  EXPECT_EQ(current(), "sceneroutines");
  EXPECT_EQ(storedRoutines().size(), 1u);

  // An existing routine with every step removed: SAVE refuses, leaving asks.
  editCustom(1);
  editor().openRoutineDetails();
  wait(400);
  for (int i = 0; i < 2; ++i) {
    // Index 1 both times: after the first removal and rebuild the remaining step has moved up to
    // band 1.
    tapButton(*editor().details().trashButton(1));
    // Taps during the rebuild are ignored, so without this wait the second removal would be lost.
    wait(RoutineDetails::kRebuildMs + 50);
  }
  EXPECT_EQ(editor().workroutine().steps(), 0u);
  EXPECT_TRUE(editor().details().showsEmptyNote());
  EXPECT_EQ(editor().details().lengthText(), "ROUTINE LENGTH: ~0 minutes");
  EXPECT_TRUE(editor().madeChanges());
  run("back\nwait 400");  // closes the panel
  tap("S A V E");
  wait(100);
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->message, "Routine must contain at least 1 scale.");
  answer("OK");
  run("back\nwait 100");
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->title, "Warning");
  EXPECT_EQ(alert()->message, "Discard changes to routine?\n\n\"kept\"");
  answer("YES");
  wait(400);
  EXPECT_EQ(current(), "sceneroutines");
  // Discarding must clear the flag as well.
  EXPECT_FALSE(editor().madeChanges());
  EXPECT_EQ(routines().back().steps(), 2u);  // untouched
}

TEST_F(RoutineEditorTest, SavingChangesKeepsThePositionNameAndCount) {
  customRoutines = {storedRoutine("mine", {{"Foundation", 160, 21, "lip_bubbles"}}),
                    storedRoutine("other", {{"Presence", 200, 25, "oh"}})};
  // Worked out before open(), because the usage has to be in place when the app starts. Rows count
  // from 1, so "mine" is routines()[r - 1] and "other" is routines()[r].
  const int r = presetsFor(1) + 1;
  usage = usageWith(2, {{r, 3}});
  open();
  // A copy, since saving replaces the hash in the record.
  const std::string oldHash = *customRoutine(1).hash;
  editCustom(1);
  EXPECT_EQ(editor().workroutine().steps(), 1u);
  EXPECT_FALSE(editor().madeChanges());
  // Tempo row 16 is 400 bpm and key row 60 is key 89 - 60 = 29, the values expected at the end of
  // the saved lists.
  addStep(2, 16, 60, "nay");
  EXPECT_TRUE(editor().madeChanges());
  tap("S A V E");
  wait(100);
  EXPECT_TRUE(app->findVisibleText("Changes Saved!"));
  wait(1300);
  ASSERT_EQ(current(), "sceneroutines");
  const RoutineRecord& changed = routines()[size_t(r - 1)];
  EXPECT_EQ(changed.name, "mine");
  EXPECT_EQ(changed.sounds, (std::vector<std::string>{"lip_bubbles", "nay"}));
  EXPECT_EQ(changed.tempos, (std::vector<int>{160, 400}));
  EXPECT_EQ(changed.startnotes, (std::vector<int>{21, 29}));
  EXPECT_EQ(counters()[size_t(r - 1)], 3);
  EXPECT_NE(*customRoutine(1).hash, oldHash);
  // The neighbour keeps its place: the change was written over the old entry, not removed and
  // added again.
  EXPECT_EQ(routines()[size_t(r)].name, "other");
  // The list shows the routine's details again, with the new step.
  ASSERT_TRUE(panel().isOpen());
  EXPECT_EQ(list().detailsRoutine(), r);
  EXPECT_EQ(panel().bandCount(), 2);
  expectLibraryConsistent();
}

TEST_F(RoutineEditorTest, TheSoundReferenceAndBackFindTheDialogAsItWas) {
  open();
  openEditor();
  run("pick 1 2\npick 2 6\nwait 150");
  tap("ADD TO");
  wait(300);
  // A copy of the pending step, to compare with what the editor holds after the trip.
  const auto pending = editor().pendingStep();
  ASSERT_TRUE(pending);
  chooseSound("mm");
  wait(100);
  tap("sound reference");
  wait(600);
  ASSERT_EQ(current(), "scenesounds");
  EXPECT_FALSE(scene<ScreenWith<SoundRefArgs>>("scenesounds").args().passtosoundref);
  run("back\nwait 600");
  ASSERT_EQ(current(), "sceneoptalt");
  EXPECT_TRUE(editor().soundDialogOpen());
  ASSERT_TRUE(editor().pendingStep());
  EXPECT_EQ(editor().pendingStep()->scale, pending->scale);
  EXPECT_EQ(editor().pendingStep()->tempo, pending->tempo);
  // The step survives the trip but the first tap on "mm" does not: 0 means no row is marked, so
  // the sound must again be tapped twice.
  EXPECT_EQ(editor().pendingRow(), 0);
  EXPECT_FALSE(app->findVisibleText("tap again to confirm"));
  EXPECT_TRUE(editor().panel().running());  // not started afresh, nor stopped
  chooseSound("mm");
  wait(100);
  tap("tap again to confirm");
  wait(100);
  EXPECT_EQ(editor().workroutine().steps(), 1u);
}

// Here the panel edits the editor's routine in memory. Reordering and removing steps must show in
// workroutine() and in the bubble's count, while nothing reaches the stored file.
TEST_F(RoutineEditorTest, TheDetailsPanelShowsAndChangesOnlyTheWorkingCopy) {
  open();
  openEditor();
  editor().openRoutineDetails();
  wait(400);
  // The same reference is used after the panel has been closed and opened again, so the panel
  // object must outlive its closing.
  RoutineDetails& d = editor().details();
  EXPECT_EQ(d.title(), "New Unsaved Routine");
  EXPECT_TRUE(d.showsEmptyNote());
  EXPECT_EQ(d.lengthText(), "ROUTINE LENGTH: ~0 minutes");
  EXPECT_EQ(d.practicedText(), "");
  EXPECT_FALSE(d.addButton());
  EXPECT_FALSE(d.transposeButton());
  run("back\nwait 400");
  EXPECT_FALSE(d.isOpen());
  EXPECT_EQ(current(), "sceneoptalt");

  addStep(1, 11, 73, "ee");
  addStep(3, 11, 73, "lah");
  // A tap on the contour area, the bubble included, opens the panel.
  run("tap 180 90\nwait 500");
  ASSERT_TRUE(d.isOpen());
  EXPECT_EQ(d.lengthText(), RoutineDetails::lengthLine(estimateRoutineLength(mydata(), editor().workroutine())));
  tapButton(*d.downButton(1));
  wait(RoutineDetails::kRebuildMs + 50);
  EXPECT_EQ(editor().workroutine().sounds, (std::vector<std::string>{"lah", "ee"}));
  tapButton(*d.trashButton(2));
  wait(RoutineDetails::kRebuildMs + 50);
  EXPECT_EQ(editor().workroutine().sounds, std::vector<std::string>{"lah"});
  EXPECT_EQ(editor().bubbleText(), "1 scales currently in routine");
  // The last step goes at once too, without a question.
  tapButton(*d.trashButton(1));
  wait(RoutineDetails::kRebuildMs + 50);
  // Unlike the list's panel, which asks before the only step goes because the whole routine would
  // go with it, the editor may hold an empty working copy.
  EXPECT_FALSE(alert());
  EXPECT_EQ(editor().workroutine().steps(), 0u);
  EXPECT_FALSE(editor().madeChanges());  // a new routine has no changes to discard
  EXPECT_FALSE(exists("customroutines.json"));
}

// Several animations are cut off at once by leaving the scene. On return each must stand at its
// end state, not halfway, except the bubble's blink, which repeats and has to start again.
TEST_F(RoutineEditorTest, BackFromTheSoundReferenceWhatWasAnimatingHasEndedAndTheBubbleBlinksAgain) {
  open();
  openEditor();
  run("pick 1 1\npick 2 11\npick 3 73\nwait 150");
  tap("ADD TO");
  wait(300);
  chooseSound("ee");
  wait(100);
  tap("tap again to confirm");
  wait(100);
  ASSERT_TRUE(app->findVisibleText("ADDED!"));  // fading over a second
  // Another scale, whose dots fade in; its sound's first tap springs the list;
  // and away while all of it runs.
  run("pick 1 2\nwait 150");
  tap("ADD TO");
  // Kept short on purpose: the dots must still be fading when the sounds are tapped, and no wait
  // follows before the scene is left.
  wait(50);
  chooseSound("oh");
  tap("sound reference");
  wait(600);
  ASSERT_EQ(current(), "scenesounds");
  run("back\nwait 600");
  ASSERT_EQ(current(), "sceneoptalt");

  EXPECT_FALSE(app->findVisibleText("ADDED!"));
  ASSERT_TRUE(named("soundListHolder"));
  EXPECT_EQ(named("soundListHolder")->xScale, 1.f);
  const ScalePicker& p = editor().panel();
  // Counts the visible dots, so that the loop cannot pass by finding all 88 hidden.
  int shown = 0;
  for (int i = 1; i <= 88; ++i) {
    if (p.dotLook(i) == ScalePicker::DotLook::Hidden) continue;
    ++shown;
    EXPECT_EQ(p.dot(i).alpha, 1.f) << "dot " << i;
  }
  EXPECT_GT(shown, 0);
  const DisplayObject* bubble = named("routineBubble");
  ASSERT_TRUE(bubble);
  EXPECT_EQ(bubble->xScale, 1.f);
  // The lowest and highest alpha seen over 16 samples, 1.6 s in all. A blink that had stopped
  // would leave the two equal.
  float lowest = bubble->alpha, highest = bubble->alpha;
  for (int i = 0; i < 16; ++i) {  // a blink's whole period
    wait(100);
    lowest = std::min(lowest, bubble->alpha);
    highest = std::max(highest, bubble->alpha);
  }
  EXPECT_LT(lowest, highest);
}

TEST_F(RoutineEditorTest, AnEditorSentElsewhereInTheSecondAfterSavingIsNotLockedWhenShownAgain) {
  customRoutines = {storedRoutine("mine", {{"Foundation", 300, 16, "ee"}})};
  open();
  editCustom(1);
  addStep(1, 11, 73, "oh");
  tap("S A V E");
  // Inside the second between the save and the move back, so saving() is still true.
  wait(300);
  ASSERT_TRUE(editor().saving());
  // Elsewhere before the move back, which stays stopped.
  app->rt().scenes().gotoScene("scenesplash");
  // Longer than what was left of that second: had the pending move still fired, the scene would
  // now be sceneroutines.
  wait(1500);
  ASSERT_EQ(current(), "scenesplash");
  // The save itself was done before the editor was left; just the move back was dropped.
  EXPECT_EQ(customRoutine(1).steps(), 2u);

  // Opens the editor directly on the same routine, by its row in the whole list with the presets
  // counted first. The saving state left from the earlier visit must not carry over, or the
  // controls would stay locked.
  Screen::moveTo(app->app().context(), scene::sceneoptalt, RoutineEditArgs{.passroutineindex = presets() + 1});
  wait(600);
  ASSERT_EQ(current(), "sceneoptalt");
  EXPECT_FALSE(editor().saving());
  EXPECT_FALSE(app->findVisibleText("Changes Saved!"));
  EXPECT_EQ(editor().workroutine().steps(), 2u);
  // Its controls answer: the back button leaves, with nothing to discard.
  editor().backButton();
  wait(600);
  EXPECT_EQ(current(), "sceneroutines");
}
