// The sharing center: the selection lists and their select-all box, the share
// texts, the code field, and whole journeys against the real share service:
// one singer gives, another receives.
#include "sharing/scenebackres.h"

#include "app/percentencode.h"

#include "tests/sharing/sharing_fixture.h"
#include "tests/support/app_fixture.h"

using namespace trillora;
using namespace trillora::testing;

namespace {

const char* kProfile =
    R"({"voice":3,"gender":"male","saveformat":"1.4","appversion":"2.1.0","splashhelp":"notnil","routineshelp":"notnil","ratecount":-1})";

// Repeats one character 32 times, so a routine in these tests can refer to a scale by the same
// letter: hashOf('a') is the hash of "up and down".
std::string hashOf(char c) { return std::string(32, c); }

nlohmann::json threeScales() {
  return nlohmann::json::array({{{"name", "up and down"}, {"pattern", {0, 2, 4, 2, 0}}, {"hash", hashOf('a')}},
                                {{"name", "held"}, {"pattern", {-1, -1}}, {"hash", hashOf('b')}},
                                {{"name", "wide"}, {"pattern", {0, 7, 12}}, {"hash", hashOf('c')}}});
}

// Scales, tempos, start notes and sounds are parallel lists with one entry for each scale used.
// "evening" plays a preset at tempo 100 from note 30 on "mm", then scale 'a' at 160 from 31 on
// "lah". Both routines use scale 'a', which is what makes it required when they are shared.
nlohmann::json twoRoutines() {
  return nlohmann::json::array(
      {{{"name", "morning"}, {"scales", {hashOf('a')}}, {"tempos", {120}}, {"startnotes", {28}}, {"sounds", {"lah"}},
        {"hash", hashOf('d')}},
       {{"name", "evening"}, {"scales", {presetScales()[0].hash, hashOf('a')}}, {"tempos", {100, 160}},
        {"startnotes", {30, 31}}, {"sounds", {"mm", "lah"}}, {"hash", hashOf('e')}}});
}

// Builds brackets inside brackets: nested(2) is "[[]]". The text is well-formed JSON at any depth,
// so when nested(100) counts as unreadable it is the depth that is refused, not the syntax.
std::string nested(int depth) { return std::string(size_t(depth), '[') + std::string(size_t(depth), ']'); }
// Builds the body of a successful download as the share service words it: name, scales and
// routines, set apart by the star markers. An empty string for scales or routines stands for a
// collection without that part.
std::string collection(const std::string& name, const std::string& scales, const std::string& routines) {
  return "Success: ***" + name + "******" + scales + "******" + routines + "******x***";
}
std::string lastAlertMessage(const std::vector<nlohmann::json>& alerts) {
  return alerts.empty() ? std::string() : alerts.back().value("message", "");
}
}  // namespace

TEST(Selection, RowsAndTheSelectAllBoxFollowEachOther) {
  using S = RowState;
  // Rows are counted from 1, so tapRow(2) clears the middle one.
  Selection three({S::Selected, S::Selected, S::Selected});
  three.tapRow(2);
  EXPECT_EQ(three.look(), BoxLook::Mixed);
  EXPECT_EQ(three.nextAction(), BoxAction::ClearAll);
  three.tapBox();
  EXPECT_EQ(three.rows(), (std::vector<S>{S::Unselected, S::Unselected, S::Unselected}));
  EXPECT_EQ(three.look(), BoxLook::Unchecked);
  three.tapRow(3);
  EXPECT_EQ(three.look(), BoxLook::Mixed);
  // The look is Mixed as it was before, but the action differs: with rows 1 and 3 selected the box
  // would clear, with only row 3 selected it fills. A caller therefore has to ask nextAction() and
  // cannot work it out from look().
  EXPECT_EQ(three.nextAction(), BoxAction::SelectAll);
  three.tapBox();
  EXPECT_EQ(three.look(), BoxLook::Checked);
  EXPECT_EQ(three.chosen(), (std::vector<int>{1, 2, 3}));

  // A required row never changes; with only required rows left the box shows mixed.
  Selection required({S::Required, S::Selected});
  required.tapRow(1);
  EXPECT_EQ(required.state(1), S::Required);
  required.tapRow(2);
  EXPECT_EQ(required.look(), BoxLook::Mixed);
  EXPECT_EQ(required.nextAction(), BoxAction::SelectAll);
  EXPECT_EQ(required.chosen(), (std::vector<int>{1}));
  Selection allRequired({S::Required, S::Required});
  // With nothing left to change the box is dimmed and a tap on it does nothing, yet the required
  // rows still count as chosen.
  EXPECT_TRUE(allRequired.boxDimmed());
  allRequired.tapBox();
  EXPECT_EQ(allRequired.chosen(), (std::vector<int>{1, 2}));
}

TEST(ShareTexts, AnAmpersandReadsAndInTheTextsAndTheCodeFieldKeepsLettersAndDigits) {
  Settings s;
  const std::string mail = shareMailLink(s, "Rock & Roll", "abc12345");
  // rfind with position 0 can only match at the start, so this checks how the link begins and
  // leaves the rest of the body open.
  EXPECT_EQ(mail.rfind("mailto:?subject=I%20want%20to%20share%20Rock%20and%20Roll%20with%20you%21&body=", 0), 0u)
      << mail;
  EXPECT_NE(mail.find("%0D%0A%0D%0ACollection%20Name%3A%20Rock%20and%20Roll%0D%0A%0D%0AShare%20Code%3A%20abc12345"),
            std::string::npos);
  // The "&" and "=" before the collection name are written %26 and %3D so that they stay part of
  // the value of u. A bare "&" would end that value and start a new parameter of the sharer's own
  // address.
  EXPECT_EQ(shareFacebookLink(s, "Rock & Roll", "abc12345"),
            s.get("sharehost") + "/sharer/sharer.php?u=trillora.example/mysharecode.php?code=abc12345%26collection%3D"
                                 "Rock%20and%20Roll");
  EXPECT_NE(shareTweetLink(s, "abc12345").find(percentEncode("Code: abc12345 https://trillora.example #singer")),
            std::string::npos);
  EXPECT_EQ(filterShareCode("ab-cd ef"), "abcdef");
  // Sixteen letters go in and the first twelve stay, which is the upper limit named in the message
  // below.
  EXPECT_EQ(filterShareCode("abcdefghijklmnop"), "abcdefghijkl");
  // An empty result means the code may be sent. "abcd1234" has eight characters, the shortest
  // length allowed.
  EXPECT_EQ(shareCodeProblem("abc"), "Please enter a valid code between 8-12 characters.");
  EXPECT_EQ(shareCodeProblem("abcd1234"), "");
}

// Drives the whole app by script against a share service. The usual order is seed() to write a
// singer's documents, launch() to start the app on that folder and walk to the sharing center,
// then run() for the taps. A test that launches again with another folder plays a second singer,
// and the service keeps what the first one gave.
class SharingCenterTest : public AppFixture {
 protected:
  SharingCenterTest() : AppFixture("docs") {}
  FlowRunner& launch(const std::string& serviceUrl, const fs::path& docs) {
    FlowOptions o = options();
    o.launch.dataDir = docs;
    o.launch.settings.set("shareservice=" + serviceUrl);
    start(o);
    run("wait 600\nassert scene scenesplash\ntap \"SHARING CENTER\"\nwait 400\nassert scene scenebackres");
    return *app;
  }
  // A null argument writes no file at all, which is how a singer without records of their own
  // looks. Files from an earlier seed are not removed, so a test that uses the folder again has to
  // empty it first.
  void seed(const fs::path& docs, const nlohmann::json& scales, const nlohmann::json& routines) {
    fs::create_directories(docs);
    std::ofstream(docs / "singerdata.json") << kProfile;
    if (!scales.is_null()) std::ofstream(docs / "customscales.json") << scales.dump();
    if (!routines.is_null()) std::ofstream(docs / "customroutines.json") << routines.dump();
  }
  static nlohmann::json read(const fs::path& file) { return nlohmann::json::parse(std::ifstream(file)); }
  SceneBackres& center() { return scene<SceneBackres>("scenebackres"); }
  // Gives everything it is offered under a name; the share code shown.
  std::string giveAll(const std::string& name) {
    run("tap \"GIVE >>\"\nwait 400");
    if (center().listOpen() && center().listMode() == SceneBackres::ListMode::Routines)
      run("tap \"ADD SELECTED ROUTINES\"\nwait 400");
    if (center().listOpen()) run("tap \"ADD SELECTED SCALES\"\nwait 400");
    run("type \"" + name + "\"\nsubmit\nwait 1500");
    return center().shownCode();
  }
  // Stops at the question whether to import, with that alert still open. Nothing is imported yet:
  // the caller has to answer it.
  void receiveCode(const std::string& code) {
    run("tap \"<< RECEIVE\"\nwait 100\ntype \"" + code + "\"\nsubmit\nwait 1500\nassert alert \"Are You Sure?\"");
  }
  // A singer with an empty library sends a code to a share service that
  // holds its answer back; the sharing center waits for it.
  void receiveFromAHeldService(StubServer& slow, const fs::path& docs) {
    // The answer is set and the service held before the app starts, so the request sent below is
    // certain to stay open until the test calls release().
    slow.answer(collection("late", nlohmann::json::array({threeScales()[0]}).dump(), ""));
    slow.hold();
    seed(docs, nullptr, nullptr);
    launch(slow.url(), docs);
    run("tap \"<< RECEIVE\"\nwait 100\ntype \"abcd1234\"\nsubmit\nwait 100");
    // A failed ASSERT leaves only this helper, not the test that called it. That is why the
    // callers wrap the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(center().busy());
  }

  // A real service process, started anew for each test together with the fixture, even where a
  // test points the app at a StubServer instead.
  ShareServer server_;
};

TEST_F(SharingCenterTest, OneSingerGivesAndAnotherReceivesTheSameRecords) {
  const fs::path a = root / "a", b = root / "b";
  seed(a, threeScales(), twoRoutines());
  seed(b, nullptr, nullptr);
  launch(server_.url(), a);
  run("tap \"GIVE >>\"\nwait 400");
  ASSERT_TRUE(center().listOpen());
  run("tap \"ADD SELECTED ROUTINES\"\nwait 400");
  // The scale both routines use is required and cannot be cleared.
  EXPECT_EQ(center().selection().state(1), RowState::Required);
  center().tapRow(1);
  center().tapSelectAll();
  EXPECT_EQ(center().selection().state(1), RowState::Required);
  center().tapSelectAll();  // every scale back in
  run("tap \"ADD SELECTED SCALES\"\nwait 400\nassert visible \"Name Your Collection:\"");
  run("type \"Rock & Roll\"\nsubmit\nwait 1500\nassert visible \"YOUR SHARE CODE:\"");
  const std::string code = center().shownCode();
  ASSERT_GE(code.size(), 8u);
  // The code is put on the clipboard without a further tap, so the singer can paste it at once.
  EXPECT_EQ(app->native().clipboardText(), code);
  EXPECT_FALSE(exists("tempscales.json"));
  run("wait 800");
  EXPECT_TRUE(center().pulsing());
  // Taps by position, 36% of the way down the screen, instead of by label. The address it opens
  // has to carry the collection's name, with "and" in place of the ampersand.
  run("tap 180 " + std::to_string(int(0.36f * app->rt().contentHeight())));
  ASSERT_FALSE(app->native().openedUrls().empty());
  EXPECT_NE(app->native().openedUrls().back().find("Rock%20and%20Roll"), std::string::npos);

  launch(server_.url(), b);
  receiveCode(code);
  // The busy state lasts beyond the download: it is still on while the question waits for its
  // answer.
  EXPECT_TRUE(center().busy());
  run("answer \"YES\"\nwait 400\nassert scene sceneroutines\nassert alert \"Success!\"\nanswer \"OK\"");
  // The same records, counters at 0, the list opened on the last routine.
  EXPECT_EQ(read(b / "customscales.json"), read(a / "customscales.json"));
  EXPECT_EQ(read(b / "customroutines.json"), read(a / "customroutines.json"));
  const auto usage = read(b / "routineusage.json");
  // There is one counter for each routine in the library, and the two received routines are the
  // last ones. That is why the last two counters are checked.
  ASSERT_EQ(int(usage.size()), mydata().routinelibrary.size());
  EXPECT_EQ(usage[usage.size() - 1], 0);
  EXPECT_EQ(usage[usage.size() - 2], 0);

  // Receiving again adds nothing and says so.
  run("back\nwait 400\ntap \"SHARING CENTER\"\nwait 400");
  receiveCode(code);
  run("answer \"YES\"\nwait 400");
  const auto& alerts = app->events();
  std::string last;
  for (auto& e : alerts)
    if (e.value("ev", "") == "alert") last = e.value("message", "");
  // All three scales and both routines are already there, which makes five duplicates.
  EXPECT_NE(last.find("Duplicates Ignored: 5"), std::string::npos) << last;
  EXPECT_EQ(read(b / "customscales.json").size(), 3u);
}

TEST_F(SharingCenterTest, NothingToShareRoutinesOnlyAndScalesOnly) {
  const fs::path d = root / "d";
  seed(d, nullptr, nullptr);
  launch(server_.url(), d);
  run("tap \"GIVE >>\"\nassert alert \"Oops...\"\nanswer \"OK\"");
  EXPECT_FALSE(center().listOpen());

  // Clears the previous singer's files before the next case, since seed() would leave an old
  // customscales.json or customroutines.json in place.
  freshDocuments();
  fs::remove_all(d);
  seed(d, threeScales(), nullptr);
  launch(server_.url(), d);
  run("tap \"GIVE >>\"\nwait 400");
  EXPECT_EQ(center().listMode(), SceneBackres::ListMode::Scales);  // straight to the scales
  // Every row starts selected, so one tap on the box clears them all. Adding an empty choice is
  // refused and the list has to stay open.
  center().tapSelectAll();
  run("tap \"ADD SELECTED SCALES\"\nassert alert \"Oops!\"\nanswer \"OK\"");
  EXPECT_TRUE(center().listOpen());

  freshDocuments();
  fs::remove_all(d);
  // Without scales of their own the singer has no second list to go through: once the routine is
  // added, the name is asked for directly.
  seed(d, nullptr, nlohmann::json::array({twoRoutines()[0]}));
  launch(server_.url(), d);
  run("tap \"GIVE >>\"\nwait 400");
  center().tapSelectAll();
  run("tap \"ADD SELECTED ROUTINES\"\nassert alert \"Oops!\"\nanswer \"OK\"");
  center().tapSelectAll();
  run("tap \"ADD SELECTED ROUTINES\"\nwait 400\nassert visible \"Name Your Collection:\"");
}

TEST_F(SharingCenterTest, TheCodeFieldFiltersAndTheWatchdogFreesTheScreen) {
  const fs::path d = root / "d";
  seed(d, nullptr, nullptr);
  launch("http://127.0.0.1:9", d);  // nothing listens there: a transport failure
  run("tap \"<< RECEIVE\"\nwait 100\ntype \"ab-cd ef\"");
  EXPECT_EQ(center().field()->text(), "abcdef");
  run("submit\nassert alert \"Error\"\nanswer \"OK\"");
  EXPECT_TRUE(center().field()->hasFocus());
  // Shows the busy screen with no request behind it, so no answer can end it and only the watchdog
  // is left to do so.
  center().showBusy();
  EXPECT_TRUE(center().busy());
  run("back");
  EXPECT_TRUE(center().dialogShown());  // the back key waits while busy
  // Just over 30 seconds; by then the watchdog must have given the screen back, and the back key
  // closes the dialog again.
  run("wait 30100");
  EXPECT_FALSE(center().busy());
  run("back\nwait 50");
  EXPECT_FALSE(center().dialogShown());
}

TEST_F(SharingCenterTest, ACollectionOfIncompleteRecordsIsRefusedWhole) {
  StubServer stub;
  // The first record is complete and the second lacks its pattern. Neither may be stored: keeping
  // "ok" would leave the singer with part of a collection without a word about it.
  stub.answer(R"(Success: ***broken******[{"name":"ok","pattern":[0,2],"hash":")" + hashOf('f') +
              R"("},{"name":"no pattern","hash":")" + hashOf('9') + R"("}]******[]******x***)");
  const fs::path d = root / "d";
  seed(d, nullptr, nullptr);
  launch(stub.url(), d);
  receiveCode("abcd1234");
  run("answer \"YES\"\nwait 100\nassert alert \"Oops...\"\nanswer \"OK\"\nassert scene scenebackres");
  EXPECT_FALSE(fs::exists(d / "customscales.json"));
  // The temporary file the scales are written through must not be left behind either.
  EXPECT_FALSE(fs::exists(d / "customscales.tmp"));
}


TEST_F(SharingCenterTest, AnImportThatFailsSaysWhatWasAndWasNotAddedAndChangesNothingStored) {
  const std::string oneScale = nlohmann::json::array({threeScales()[2]}).dump();
  std::string longPattern = R"([{"name":"long","hash":")" + hashOf('f') + R"(","pattern":[0)";
  for (int i = 1; i <= 50; ++i) longPattern += ",0";  // 51 entries: beyond the service's 50
  longPattern += "]}]";
  struct Case {
    const char* name;
    std::string scales, routines;
    bool blockScalesFile;
    const char* title;
    std::string message;
    const char* landsOn;
  };
  // Each part is judged on its own when its text cannot be read or stored: the message names that
  // part, and the other one is still added. A record that can be read but breaks a limit, as in
  // "too long", refuses the whole collection instead.
  const Case cases[] = {
      {"both unreadable", nested(100), nested(100), false, "Oops...",
       "Nothing was added from both unreadable.\n\nNot added: the scales could not be read.\n\n"
       "Not added: the routines could not be read.",
       "scenebackres"},
      {"no room", oneScale, "", true, "Oops...",
       "Nothing was added from no room.\n\nNot added: the scales could not be stored on this device.", "scenebackres"},
      {"one part", oneScale, nested(100), false, "Partly Imported",
       "Added from one part: 1 scale.\n\nNot added: the routines could not be read.", "sceneopt"},
      {"too long", longPattern, "", false, "Oops...",
       "This collection could not be read, so nothing was added. Ask for a new share code.", "scenebackres"},
  };
  StubServer stub;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stub.answer(collection(c.name, c.scales, c.routines));
    const fs::path d = root / c.name;
    seed(d, nullptr, nullptr);
    // The scales are written to customscales.tmp first. A folder of that name with something in it
    // can be neither opened as a file nor simply removed, so the write fails on any machine,
    // whatever rights the test runs with.
    if (c.blockScalesFile) fs::create_directories(d / "customscales.tmp" / "x");  // a file that cannot be written
    launch(stub.url(), d);
    // Marks where this case's events begin, so that alerts from before the download are not
    // counted. The last alert after the mark is the outcome, since the question comes before it.
    const size_t from = app->events().size();
    receiveCode("abcd1234");
    run("answer \"YES\"\nwait 400");
    const auto alerts = eventsOf("alert", from);
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back().value("title", ""), c.title);
    EXPECT_EQ(lastAlertMessage(alerts), c.message);
    run("answer \"OK\"\nwait 400\nassert scene " + std::string(c.landsOn));
    // Only the case that lands on sceneopt has added anything, so the scales file must exist there
    // and in no other case.
    EXPECT_EQ(fs::exists(d / "customscales.json"), std::string(c.landsOn) == "sceneopt");
    EXPECT_FALSE(fs::exists(d / "customroutines.json"));
  }
}

TEST_F(SharingCenterTest, LongNamesFitTheAlertsAndTheSelectionList) {
  const fs::path d = root / "d";
  nlohmann::json scales = threeScales();
  // W is among the widest letters, so twenty of them test the width of a row harder than most
  // names of that length.
  scales[0]["name"] = std::string(20, 'W');
  // Both routines use every scale: each scale row is required.
  nlohmann::json routines = twoRoutines();
  for (auto& r : routines) {
    // The other three lists are replaced too, because each needs one entry for every scale in the
    // routine.
    r["scales"] = {hashOf('a'), hashOf('b'), hashOf('c')};
    r["tempos"] = {120, 120, 120};
    r["startnotes"] = {28, 28, 28};
    r["sounds"] = {"lah", "lah", "lah"};
  }
  seed(d, scales, routines);
  StubServer stub;
  const std::string longName(300, 'N');
  stub.answer(collection(longName, nlohmann::json::array({threeScales()[0]}).dump(), ""));
  launch(stub.url(), d);
  run("tap \"GIVE >>\"\nwait 400\ntap \"ADD SELECTED ROUTINES\"\nwait 400");
  ASSERT_EQ(center().listMode(), SceneBackres::ListMode::Scales);
  // Every row required: the select-all box stays dimmed through the fade-in.
  EXPECT_FLOAT_EQ(center().selectAllBox().alpha, 0.35f);
  const float W = app->rt().contentWidth();
  // Looks at the texts really on screen and wants the long name to end at least 20 units before
  // the right edge.
  for (auto& t : app->visibleTexts())
    if (t->text().rfind("WWW", 0) == 0) EXPECT_LE(t->contentBounds().xMax, W - 20) << t->text();
  run("back\nwait 400");

  receiveCode("abcd1234");
  auto within = [&](const std::string& start) {
    // Without this flag the check would pass when no text on screen holds the name at all, since
    // the loop would then compare nothing.
    bool seen = false;
    for (auto& t : app->visibleTexts())
      if (t->text().find(start) != std::string::npos) {
        seen = true;
        EXPECT_GE(t->contentBounds().xMin, 0);
        EXPECT_LE(t->contentBounds().xMax, W);
      }
    EXPECT_TRUE(seen) << start;
  };
  // The name is checked twice, first in the question before the import and then in the success
  // alert, as each alert lays out its own text.
  within("NNNN");
  run("answer \"YES\"\nwait 400\nassert alert \"Success!\"");
  within("NNNN");
}

// The back key just as the list closes leaves the sharing center at once;
// the list's fade is stopped, and the next visit finds the list gone.
TEST_F(SharingCenterTest, LeavingAsTheListClosesLeavesItClosed) {
  const fs::path d = root / "d";
  seed(d, threeScales(), nullptr);
  launch(server_.url(), d);
  run("tap \"GIVE >>\"\nwait 400\nassert visible \"ADD SELECTED SCALES\"");
  // Closes the list directly and presses back with no wait in between, so the fade is still
  // running when the scene changes.
  center().closeSelectionList();
  run("back\nwait 400\nassert scene scenesplash\ntap \"SHARING CENTER\"\nwait 400\nassert scene scenebackres");
  run("assert hidden \"ADD SELECTED SCALES\"\ntap \"<< RECEIVE\"\nwait 100\nassert visible \"Enter a share code:\"");
}

// Moved away while the share service is asked (a menu, a notification): the
// request is dropped, so nothing is waited for any more and the busy cross goes.
TEST_F(SharingCenterTest, LeavingWhileBusyEndsTheWait) {
  StubServer slow;
  const fs::path d = root / "d";
  ASSERT_NO_FATAL_FAILURE(receiveFromAHeldService(slow, d));
  // Opens the other scene directly, because the back key does nothing while the screen is busy.
  run("open scenesplash");
  EXPECT_FALSE(center().busy());
  // Stays away for longer than the watchdog's 30 seconds, so a timer left over from the first
  // visit would have fired before the return.
  run("wait 31000\ntap \"SHARING CENTER\"\nwait 400\nassert scene scenebackres");
  EXPECT_FALSE(center().busy());
  EXPECT_FALSE(center().dialogShown());
  run("tap \"<< RECEIVE\"\nwait 100\nback\nwait 50");  // the back key acts again
  EXPECT_FALSE(center().dialogShown());
  slow.release();
}

TEST_F(SharingCenterTest, AnAnswerThatComesAfterTheSingerHasLeftIsDropped) {
  StubServer slow;
  const fs::path d = root / "d";
  ASSERT_NO_FATAL_FAILURE(receiveFromAHeldService(slow, d));
  // Ends only the waiting on the screen; the request itself is still open. The first back then
  // closes the dialog and the second leaves the scene.
  center().hideBusy();  // as the watchdog does
  run("back\nwait 50\nback\nwait 400\nassert scene scenesplash");
  const size_t from = app->events().size();
  // The answer is let go only after the scene has changed. The wait gives it time to arrive, as
  // otherwise the checks below would pass before there was anything to drop.
  slow.release();
  run("wait 1500");
  EXPECT_TRUE(eventsOf("alert", from).empty());
  EXPECT_FALSE(fs::exists(d / "customscales.json"));
}
