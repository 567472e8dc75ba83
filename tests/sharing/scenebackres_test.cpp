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

std::string hashOf(char c) { return std::string(32, c); }

nlohmann::json threeScales() {
  return nlohmann::json::array({{{"name", "up and down"}, {"pattern", {0, 2, 4, 2, 0}}, {"hash", hashOf('a')}},
                                {{"name", "held"}, {"pattern", {-1, -1}}, {"hash", hashOf('b')}},
                                {{"name", "wide"}, {"pattern", {0, 7, 12}}, {"hash", hashOf('c')}}});
}

nlohmann::json twoRoutines() {
  return nlohmann::json::array(
      {{{"name", "morning"}, {"scales", {hashOf('a')}}, {"tempos", {120}}, {"startnotes", {28}}, {"sounds", {"lah"}},
        {"hash", hashOf('d')}},
       {{"name", "evening"}, {"scales", {presetScales()[0].hash, hashOf('a')}}, {"tempos", {100, 160}},
        {"startnotes", {30, 31}}, {"sounds", {"mm", "lah"}}, {"hash", hashOf('e')}}});
}

}  // namespace

TEST(Selection, RowsAndTheSelectAllBoxFollowEachOther) {
  using S = RowState;
  Selection three({S::Selected, S::Selected, S::Selected});
  three.tapRow(2);
  EXPECT_EQ(three.look(), BoxLook::Mixed);
  EXPECT_EQ(three.nextAction(), BoxAction::ClearAll);
  three.tapBox();
  EXPECT_EQ(three.rows(), (std::vector<S>{S::Unselected, S::Unselected, S::Unselected}));
  EXPECT_EQ(three.look(), BoxLook::Unchecked);
  three.tapRow(3);
  EXPECT_EQ(three.look(), BoxLook::Mixed);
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
  EXPECT_TRUE(allRequired.boxDimmed());
  allRequired.tapBox();
  EXPECT_EQ(allRequired.chosen(), (std::vector<int>{1, 2}));
}

TEST(ShareTexts, AnAmpersandReadsAndInTheTextsAndTheCodeFieldKeepsLettersAndDigits) {
  Settings s;
  const std::string mail = shareMailLink(s, "Rock & Roll", "abc12345");
  EXPECT_EQ(mail.rfind("mailto:?subject=I%20want%20to%20share%20Rock%20and%20Roll%20with%20you%21&body=", 0), 0u)
      << mail;
  EXPECT_NE(mail.find("%0D%0A%0D%0ACollection%20Name%3A%20Rock%20and%20Roll%0D%0A%0D%0AShare%20Code%3A%20abc12345"),
            std::string::npos);
  EXPECT_EQ(shareFacebookLink(s, "Rock & Roll", "abc12345"),
            s.get("sharehost") + "/sharer/sharer.php?u=trillora.example/mysharecode.php?code=abc12345%26collection%3D"
                                 "Rock%20and%20Roll");
  EXPECT_NE(shareTweetLink(s, "abc12345").find(percentEncode("Code: abc12345 https://trillora.example #singer")),
            std::string::npos);
  EXPECT_EQ(filterShareCode("ab-cd ef"), "abcdef");
  EXPECT_EQ(filterShareCode("abcdefghijklmnop"), "abcdefghijkl");
  EXPECT_EQ(shareCodeProblem("abc"), "Please enter a valid code between 8-12 characters.");
  EXPECT_EQ(shareCodeProblem("abcd1234"), "");
}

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
  void receiveCode(const std::string& code) {
    run("tap \"<< RECEIVE\"\nwait 100\ntype \"" + code + "\"\nsubmit\nwait 1500\nassert alert \"Are You Sure?\"");
  }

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
  EXPECT_EQ(app->native().clipboardText(), code);
  EXPECT_FALSE(exists("tempscales.json"));
  run("wait 800");
  EXPECT_TRUE(center().pulsing());
  run("tap 180 " + std::to_string(int(0.36f * app->rt().contentHeight())));
  ASSERT_FALSE(app->native().openedUrls().empty());
  EXPECT_NE(app->native().openedUrls().back().find("Rock%20and%20Roll"), std::string::npos);

  launch(server_.url(), b);
  receiveCode(code);
  EXPECT_TRUE(center().busy());
  run("answer \"YES\"\nwait 400\nassert scene sceneroutines\nassert alert \"Success!\"\nanswer \"OK\"");
  // The same records, counters at 0, the list opened on the last routine.
  EXPECT_EQ(read(b / "customscales.json"), read(a / "customscales.json"));
  EXPECT_EQ(read(b / "customroutines.json"), read(a / "customroutines.json"));
  const auto usage = read(b / "routineusage.json");
  ASSERT_EQ(int(usage.size()), mydata().routinelibrary.size());
  EXPECT_EQ(usage[usage.size() - 1], 0);
  EXPECT_EQ(usage[usage.size() - 2], 0);
  EXPECT_FALSE(mydata().suspendkeyevent);

  // Receiving again adds nothing and says so.
  run("back\nwait 400\ntap \"SHARING CENTER\"\nwait 400");
  receiveCode(code);
  run("answer \"YES\"\nwait 400");
  const auto& alerts = app->events();
  std::string last;
  for (auto& e : alerts)
    if (e.value("ev", "") == "alert") last = e.value("message", "");
  EXPECT_NE(last.find("Duplicates Ignored: 5"), std::string::npos) << last;
  EXPECT_EQ(read(b / "customscales.json").size(), 3u);
}

TEST_F(SharingCenterTest, NothingToShareRoutinesOnlyAndScalesOnly) {
  const fs::path d = root / "d";
  seed(d, nullptr, nullptr);
  launch(server_.url(), d);
  run("tap \"GIVE >>\"\nassert alert \"Oops...\"\nanswer \"OK\"");
  EXPECT_FALSE(center().listOpen());

  freshDocuments();
  fs::remove_all(d);
  seed(d, threeScales(), nullptr);
  launch(server_.url(), d);
  run("tap \"GIVE >>\"\nwait 400");
  EXPECT_EQ(center().listMode(), SceneBackres::ListMode::Scales);  // straight to the scales
  center().tapSelectAll();
  run("tap \"ADD SELECTED SCALES\"\nassert alert \"Oops!\"\nanswer \"OK\"");
  EXPECT_TRUE(center().listOpen());

  freshDocuments();
  fs::remove_all(d);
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
  center().showBusy();
  EXPECT_TRUE(mydata().suspendkeyevent);
  run("back");
  EXPECT_TRUE(center().dialogShown());  // the back key waits while busy
  run("wait 30100");
  EXPECT_FALSE(center().busy());
  EXPECT_FALSE(mydata().suspendkeyevent);
  run("back\nwait 50");
  EXPECT_FALSE(center().dialogShown());
}

TEST_F(SharingCenterTest, ACollectionOfIncompleteRecordsIsRefusedWhole) {
  StubServer stub;
  stub.answer(R"(Success: ***broken******[{"name":"ok","pattern":[0,2],"hash":")" + hashOf('f') +
              R"("},{"name":"no pattern","hash":")" + hashOf('9') + R"("}]******[]******x***)");
  const fs::path d = root / "d";
  seed(d, nullptr, nullptr);
  launch(stub.url(), d);
  receiveCode("abcd1234");
  run("answer \"YES\"\nwait 100\nassert alert \"Oops...\"\nanswer \"OK\"\nassert scene scenebackres");
  EXPECT_FALSE(fs::exists(d / "customscales.json"));
  EXPECT_FALSE(fs::exists(d / "customscales.tmp"));
}
