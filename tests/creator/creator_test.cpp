// The custom scale creator: the piano and its touch areas, glides, the entry
// limit, rests, UNDO and CLEAR, PREVIEW's steps and the hidden greeting, SAVE
// with its name checks and what it stores, and leaving.
#include "catalogue/hashes.h"
#include "screens/scenecreate.h"
#include "screens/sceneopt.h"
#include "tests/support/app_fixture.h"

using namespace trillora;
using namespace trillora::testing;

namespace {

// Both help flags are set, so no help pop-up stands in the way of the taps that follow. The help
// test passes its own profile without createhelp.
const char* kProfile =
    R"({"voice":3,"gender":"male","saveformat":"1.4","appversion":"2.1.0","splashhelp":"notnil","createhelp":"notnil"})";

// The piano position of a key number (C4 = 40 at position 1).
int pos(int key) { return key - SceneCreate::kFirstKey + 1; }

class CreatorTest : public AppFixture {
 protected:
  // The profile has to be written before start, which launches the app. The flow then goes in
  // through the home screen's button, as a singer would. Tests that tap fixed coordinates rely on
  // the default size of 360 by 640.
  FlowRunner& open(const char* profile = kProfile, int w = 360, int h = 640) {
    writeFile("singerdata.json", profile);
    start(options(w, h));
    run("wait 600\nassert scene scenesplash\ntap \"CREATE SCALE\"\nwait 400\nassert scene scenecreate");
    return *app;
  }
  SceneCreate& creator() { return scene<SceneCreate>("scenecreate"); }
  // The tap goes through the app's own hit testing at the point the screen names for that key, so
  // it can be refused like a real touch.
  void touch(int key) {
    const Point p = creator().touchPoint(pos(key));
    app->tapAt(p.x, p.y);
  }
  void play(std::initializer_list<int> keys) {
    for (int k : keys) touch(k);
  }
  // Here from is an index into the event log. Take app->events().size() before the action, and
  // only the samples played after it are returned.
  std::vector<std::string> samplesSince(size_t from) {
    std::vector<std::string> out;
    for (auto& e : eventsOf("play", from)) out.push_back(e["sample"]);
    return out;
  }
  // SAVE opens the name dialog, and the wait lets its field take the focus before typing. Nothing
  // here checks the outcome, so each caller asserts what was stored.
  void saveAs(const std::string& name) {
    run("tap \"SAVE\"\nwait 100\ntype \"" + name + "\"\nsubmit\nwait 100");
  }
};

}  // namespace

// The order of entry is kept and each note becomes its distance from the lowest: 44, 40, 47 less
// 40 gives 4, 0, 7. The hash covers the lower-case name followed directly by those numbers, hence
// "my scale407".
TEST_F(CreatorTest, SavedPatternsCountFromTheLowestNoteAndTheNameIsStoredInLowerCase) {
  open();
  play({44, 40, 47});  // E4, C4, G4
  EXPECT_EQ(creator().entries(), (std::vector<int>{44, 40, 47}));
  saveAs("My Scale");
  auto stored = readJson("customscales.json");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["name"], "my scale");
  EXPECT_EQ(stored[0]["pattern"], nlohmann::json::array({4, 0, 7}));
  EXPECT_EQ(stored[0]["hash"], md5Hex("my scale407"));
  // The scale must reach the library in memory as well as the file, under the same hash.
  EXPECT_EQ(mydata().scalelibrary.allscales().back().hash, stored[0]["hash"]);
  run("assert visible \"Successfully Saved\"\nwait 1500\nassert scene sceneopt");
  // The picker opens on the new scale: its column sweeps up and comes back to it.
  run("wait 2000");
  EXPECT_EQ(scene<SceneOpt>("sceneopt").panel().wheel().selectedLabel(1), "my scale");
  // The same pattern in capitals hashes the same.
  EXPECT_EQ(customScaleHash("my scale", {4, 0, 7}), stored[0]["hash"]);
}

TEST_F(CreatorTest, ASecondSubmitBeforeLeavingSavesNothingMore) {
  open();
  play({40, 44});
  saveAs("Twice");
  // Both further submits fall in the pause between the success message and the change of scene,
  // while the dialog is still up. The file must still hold one scale.
  run("assert visible \"Successfully Saved\"\nsubmit\nwait 100\nsubmit\nwait 1500\nassert scene sceneopt");
  EXPECT_EQ(readJson("customscales.json").size(), 1u);
}

TEST_F(CreatorTest, NothingOfTheCreatorAnswersInTheSecondAfterSaving) {
  open();
  play({40, 44});
  saveAs("Kept");
  run("assert visible \"Successfully Saved\"");
  // The back key twice, the dialog's close mark, the help tab and a piano key.
  run("back\nwait 50\nback\nwait 50");
  // These points are worked out for a 360 by 640 screen: the close mark lies at 332, 116 and the
  // help tab at 345, 20.
  app->tapAt(360 - 28, 0.25f * 640 - 44);
  app->tapAt(360 - 15, 20);
  touch(47);
  run("wait 50\nassert visible \"Successfully Saved\"");
  EXPECT_TRUE(creator().nameDialogOpen());
  EXPECT_FALSE(creator().helpOpen());
  EXPECT_EQ(creator().entries(), (std::vector<int>{40, 44}));
  run("wait 1500\nassert scene sceneopt");
  // With two entries the back key would normally ask before leaving, so the absence of alerts
  // shows that neither press got through.
  EXPECT_TRUE(eventsOf("alert").empty());
  EXPECT_EQ(readJson("customscales.json").size(), 1u);
}

// The minimum counts entries, not notes, so a note and a rest are enough. The rest stays -1 in the
// stored pattern and is left out when the lowest note is sought; otherwise key 40 would become 41
// instead of 0.
TEST_F(CreatorTest, TwoEntriesMayBeSavedOneMayNot) {
  open();
  touch(40);
  run("tap \"SAVE\"\nassert alert \"Warning\"\nanswer \"OK\"");
  EXPECT_FALSE(creator().nameDialogOpen());
  run("tap \"INSERT REST\"");
  EXPECT_EQ(creator().entries(), (std::vector<int>{40, -1}));
  saveAs("note and rest");
  EXPECT_EQ(readJson("customscales.json")[0]["pattern"], nlohmann::json::array({0, -1}));
}

TEST_F(CreatorTest, NamesAreCheckedAndTheFocusReturnsAfterTheAlert) {
  struct Case { const char* typed; const char* message; } cases[] = {
      {"", NameDialog::kLengthMessage}, {"   ", NameDialog::kLengthMessage},
      {"semi;colon", NameDialog::kCharactersMessage}};
  open();
  play({40, 42});
  for (auto& c : cases) {
    SCOPED_TRACE(c.typed);
    run("tap \"SAVE\"\nwait 100");
    // The empty name has nothing to type, so the focused field is set to empty directly. This
    // needs the dialog's field to have the focus already, which the wait above allows for.
    if (*c.typed) run(std::string("type \"") + c.typed + "\"");
    else app->native().keyboard().focused()->setText("");
    run("submit\nassert alert \"Error\"\nanswer \"OK\"\nwait 50");
    EXPECT_TRUE(creator().nameDialogOpen());
    EXPECT_TRUE(creator().nameDialog().field()->hasFocus());
    // One press closes just the dialog, so the entries survive and the next case can open it again
    // with SAVE.
    run("back");
    EXPECT_FALSE(creator().nameDialogOpen());
  }
  EXPECT_FALSE(exists("customscales.json"));
  // Typing past 20 bytes is cut back, never inside a letter.
  run("tap \"SAVE\"\nwait 100\ntype \"abcdefghijklmnopqrstuvwxyz\"");
  EXPECT_EQ(creator().nameDialog().field()->text(), "abcdefghijklmnopqrst");
  run("back\ntap \"SAVE\"\nwait 100\ntype \"abcdefghijklmnopqrs\u00dc\"");
  // The 19 letters and the two bytes of the last one in UTF-8 make 21. Cutting at 20 would split
  // that letter, so it goes as a whole and 19 bytes remain.
  EXPECT_EQ(creator().nameDialog().field()->text(), "abcdefghijklmnopqrs");
}

TEST_F(CreatorTest, GlidesAddWhiteKeysAlongTheirLowerHalfAndOnlyBlackKeysAlongTheUpper) {
  open();
  const Point c4 = creator().touchPoint(pos(40)), f4 = creator().touchPoint(pos(45));
  app->drag(c4.x, c4.y, f4.x, f4.y, 400);
  // The glide passes C4, D4, E4 and F4. The black keys 41 and 43 lie between them but are not
  // picked up at this height.
  EXPECT_EQ(creator().entries(), (std::vector<int>{40, 42, 44, 45}));
  run("tap \"CLEAR\"\nanswer \"YES\"");
  EXPECT_TRUE(creator().entries().empty());
  const float upper = creator().touchPoint(pos(41)).y;  // the black keys' band
  app->drag(c4.x, upper, f4.x, upper, 400);
  // The same stretch along the upper band gives C4# and D4#. There is no black key between E4 and
  // F4, and the white keys under the finger add nothing.
  EXPECT_EQ(creator().entries(), (std::vector<int>{41, 43}));
}

TEST_F(CreatorTest, FiftyEntriesAtMostAndUndoFreesAPlace) {
  open();
  // Rests count towards the limit like notes: 49 of them and one key make the full 50.
  for (int i = 0; i < 49; ++i) run("tap \"INSERT REST\"");
  touch(40);
  ASSERT_EQ(creator().entries().size(), 50u);
  const size_t m = app->events().size();
  touch(42);  // the 51st
  EXPECT_EQ(creator().entries().size(), 50u);
  // A refused key is silent too, so the singer does not hear a note that was not entered.
  EXPECT_TRUE(samplesSince(m).empty());
  // UNDO drops the last entry, key 40, which leaves 49 and makes room for key 42.
  run("tap \"UNDO\"");
  touch(42);
  EXPECT_EQ(creator().entries().back(), 42);
}

TEST_F(CreatorTest, ClearAsksOnlyFromTwoEntriesAndLeavingLikewise) {
  open();
  touch(40);
  // A single entry is cleared without a question; from two on, the alert has to be answered and NO
  // keeps them.
  run("tap \"CLEAR\"");
  EXPECT_TRUE(creator().entries().empty());
  EXPECT_TRUE(eventsOf("alert").empty());
  play({40, 42});
  run("tap \"CLEAR\"\nassert alert \"Warning\"\nanswer \"NO\"");
  EXPECT_EQ(creator().entries().size(), 2u);
  run("back\nassert alert \"Warning\"\nanswer \"NO\"\nassert scene scenecreate");
  run("back\nanswer \"YES\"\nwait 400\nassert scene scenesplash");
  // Nothing of the pattern survives leaving.
  run("tap \"CREATE SCALE\"\nwait 400");
  EXPECT_TRUE(creator().entries().empty());
  touch(40);
  run("back\nwait 400\nassert scene scenesplash");  // one entry: no question
}

TEST_F(CreatorTest, PreviewStepsEvery300MsAndTheGreetingComesOnlyForItsMelody) {
  // The melody is known by its intervals, not its pitch: the first two cases both move by +2, -4,
  // -12 and +7. Swapping the first two notes breaks it, and so does a rest in the fifth place.
  struct Case { const char* what; std::vector<int> keys; bool rest; bool greets; } cases[] = {
      {"D5 E5 C5 C4 G4", {54, 56, 52, 40, 47}, false, true},
      {"a whole tone higher", {56, 58, 54, 42, 49}, false, true},
      {"another order", {56, 54, 52, 40, 47}, false, false},
      {"with a rest", {54, 56, 52, 40}, true, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    freshDocuments();
    open();
    for (int k : c.keys) touch(k);
    if (c.rest) run("tap \"INSERT REST\"");
    // Marked after the keys were touched, so their own sounds are not counted as preview steps.
    const size_t m = app->events().size();
    run("tap \"PREVIEW\"");
    const double t0 = app->rt().now();
    run("wait 1500");
    std::vector<double> due;
    bool greeted = false;
    for (auto& e : eventsOf("play", m)) {
      if (e["sample"] == "sound/easter/easter.wav") {
        greeted = true;
        // The greeting starts with the fifth step, at 4 times 300 = 1200 ms.
        EXPECT_NEAR(e["t"].get<double>() - t0, 4 * SceneCreate::kPreviewStepMs, 20);
      } else {
        due.push_back(e["t"].get<double>() - t0);
      }
    }
    EXPECT_EQ(greeted, c.greets);
    // A rest plays no sample, so the last case expects four sounds although it has five entries.
    ASSERT_EQ(due.size(), c.keys.size());
    for (size_t i = 0; i < due.size(); ++i) EXPECT_NEAR(due[i], SceneCreate::kPreviewStepMs * double(i), 20) << i;
  }
}

TEST_F(CreatorTest, TheHelpPopUpOpensOnTheFirstVisitAndTheBackKeyStoresItsFlag) {
  // This profile lacks createhelp, which is what makes the pop-up open.
  open(R"({"voice":3,"gender":"male","saveformat":"1.4","appversion":"2.1.0","splashhelp":"notnil"})");
  run("wait 500\nassert visible \"Get creative!\"\nback\nwait 700");
  EXPECT_EQ(readJson("singerdata.json")["createhelp"], "notnil");
  EXPECT_FALSE(creator().helpOpen());
  // The back key took the pop-up away, not the creator: its piano is there.
  run("assert scene scenecreate\nassert hidden \"Get creative!\"\nassert visible \"SAVE\"");
}

TEST_F(CreatorTest, AKeyLeftWhileItFlashesIsLitOnTheNextVisit) {
  open();
  touch(44);  // its flash takes a moment
  // Makes sure the key is still dimmed when the scene is left; without this the check at the end
  // would prove nothing. With one entry, the back key leaves without asking.
  ASSERT_LT(creator().key(pos(44)).alpha, 1);
  run("back\nwait 600\nassert scene scenesplash\ntap \"CREATE SCALE\"\nwait 400\nassert scene scenecreate");
  EXPECT_FLOAT_EQ(creator().key(pos(44)).alpha, 1);
}
