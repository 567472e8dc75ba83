// The terms screen and the singer setup, driven through the whole app.
#include "catalogue/notes.h"
#include "catalogue/voices.h"
#include "tests/firstrun/firstrun_fixture.h"

using namespace trillora;
using namespace trillora::testing;

namespace {

// From launch to the setup's first question.
const char* kToSetup = R"(
wait 2500
tap "get started!"
wait 1000
)";

class FirstRunTest : public AppTest {};

}  // namespace

TEST_F(FirstRunTest, TheTermsScreenComesInPartByPartAndLinksToTheTerms) {
  launch();
  run("wait 420");  // routed at 20 ms, faded in over 400 ms: the entrance starts now
  auto& screen = app->rt().scenes();
  ASSERT_EQ(screen.current(), "scenedisclaimer");
  EXPECT_FALSE(app->findVisibleText("get started!"));
  run("wait 1300");
  EXPECT_TRUE(app->findVisibleText("HTTPS://TRILLORA.EXAMPLE/TERMS"));  // on its way in
  run("wait 800");
  auto tagline = app->findVisibleText("SONG IS THE LANGUAGE\nOF THE HUMAN SPIRIT...\n\nTRILLORA WILL\nHELP YOU SING IT!");
  ASSERT_TRUE(tagline);
  EXPECT_FLOAT_EQ(tagline->alpha, 1);
  EXPECT_FLOAT_EQ(app->findVisibleText("get started!")->alpha, 1);

  run(R"(tap "BY PROCEEDING YOU AGREE TO THE TERMS AT:")");  // the notice itself is no link
  EXPECT_TRUE(app->native().openedUrls().empty());
  app->tapAt(tagline->x, tagline->y);
  ASSERT_EQ(app->native().openedUrls().size(), 1u);
  EXPECT_EQ(app->native().openedUrls()[0], "https://trillora.example/terms");

  run(R"(back
assert alert "Alert"
answer "NO"
assert scene scenedisclaimer
tap "get started!"
wait 300
assert scene scenesetup)");
  EXPECT_FALSE(app->native().exitRequested());
  auto scenes = eventsOf("scene");
  EXPECT_EQ(scenes.back()["effect"], "fade");
  EXPECT_EQ(scenes.back()["ms"], 200);
}

TEST_F(FirstRunTest, APresetAnswerWritesAFreshProfileAndGoesHomeAfterThreeSeconds) {
  struct Case { const char* gender; const char* voice; int type; const char* stored; } cases[] = {
      {"MAN", "HIGH", 3, "male"}, {"MAN", "AVERAGE", 2, "male"}, {"WOMAN", "LOW", 4, "female"},
      {"WOMAN", "HIGH", 6, "female"}};
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.gender) + " " + c.voice);
    freshDocuments();
    writeFile("customrange.json", R"({"name":"~TENOR","lownote":26,"highnote":57})");  // replaced by a preset
    launch();
    run(kToSetup);
    run(std::string("tap \"") + c.gender + "\"\nwait 900\ntap \"" + c.voice + "\"\nwait 600\nassert visible \"All set!\"");
    const double answered = app->rt().now();
    EXPECT_FALSE(exists("customrange.json"));
    auto profile = readJson("singerdata.json");
    EXPECT_EQ(profile, nlohmann::json::parse(std::string(R"({"voice":)") + std::to_string(c.type) + R"(,"gender":")" +
                                             c.stored + R"(","seconds":0,"lowest":0,"highest":0,"saveformat":"1.4",)" +
                                             R"("appversion":"2.1.0","ratecount":0})"));
    EXPECT_TRUE(exists("routineusage.json"));
    EXPECT_FALSE(exists("customscales.json"));
    EXPECT_FALSE(exists("customroutines.json"));
    EXPECT_FALSE(app->app().mydata().routinelibrary.routines().empty());
    // The back key does nothing once "All set!" shows; the screen leaves by itself.
    run("back\nwait 2300\nassert scene scenesetup");
    EXPECT_TRUE(eventsOf("play").empty());
    run("wait 200\nassert scene scenesplash");
    auto plays = eventsOf("play");
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0]["sample"], "sound/intro/chorus.wav");
    EXPECT_NEAR(plays[0]["t"].get<double>(), answered - 600 + 3000, 20);
    auto scenes = eventsOf("scene");
    EXPECT_EQ(scenes.back()["effect"], "zoomInOutFade");
    EXPECT_EQ(scenes.back()["ms"], 200);
  }
}

TEST_F(FirstRunTest, AnswersStillFadingInTakeNoTaps) {
  launch();
  run(kToSetup);
  // A quick second tap lands on the next question's answer while it is barely visible.
  run("tap \"WOMAN\"\nwait 10\ntap \"AVERAGE\"\nwait 50\ntap \"~CUSTOM\"\nwait 1000");
  EXPECT_FALSE(exists("singerdata.json"));
  EXPECT_EQ(scene<SceneSetup>("scenesetup").step(), 2);
  EXPECT_FALSE(scene<SceneSetup>("scenesetup").rangeChooserOpen());
  // Once shown, they answer.
  run("tap \"AVERAGE\"\nwait 600\nassert visible \"All set!\"");
  EXPECT_EQ(readJson("singerdata.json")["voice"], 5);
}

TEST_F(FirstRunTest, TheCustomRangeStartsOnThePreselectionOrTheNoteTapped) {
  struct Case { const char* gender; const char* tap; std::string name; int low; } cases[] = {
      {"MAN", nullptr, "~BARITONE", 21}, {"WOMAN", nullptr, "~MEZZO", 33}, {"MAN", "F5", "~SOPRANO", 57},
      {"WOMAN", "A0", "~BASS", 1}};
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.gender) + " " + (c.tap ? c.tap : "preselected"));
    freshDocuments();
    launch();
    run(kToSetup);
    run(std::string("tap \"") + c.gender + "\"\nwait 900\ntap \"~CUSTOM\"\nwait 900");
    auto& setup = scene<SceneSetup>("scenesetup");
    ASSERT_TRUE(setup.rangeChooserOpen());
    const int preselected = std::string(c.gender) == "MAN" ? 21 : 33;
    EXPECT_EQ(setup.selectedKey(), preselected);
    // The preselected row stands inside the list's frame.
    EXPECT_TRUE(app->findVisibleText(verboseNoteName(setup.selectedKey())));
    if (c.tap) {
      // Scroll the list to its end (A0) or its top (F5), then tap the note.
      bool down = std::string(c.tap) == "A0";
      for (int i = 0; i < 6; ++i) app->drag(180, down ? 500 : 260, 180, down ? 260 : 500, 200);
      run(std::string("wait 2000\ntap \"") + c.tap + "\"\nwait 100");
      EXPECT_EQ(setup.selectedKey(), c.low);
      auto plays = eventsOf("play");
      ASSERT_FALSE(plays.empty());
      EXPECT_EQ(plays.back()["sample"], pianoSamplePath(c.low));
    }
    run("tap \"LET'S GO!\"\nwait 600\nassert visible \"All set!\"");
    EXPECT_TRUE(app->findVisibleText("TRILLORA IS NOW\nCUSTOMIZED FOR YOU\n\nCUSTOM: " + c.name));
    EXPECT_EQ(readJson("customrange.json"),
              (nlohmann::json{{"name", c.name}, {"lownote", c.low}, {"highnote", c.low + 31}}));
    auto profile = readJson("singerdata.json");
    EXPECT_EQ(profile["voice"], 7);
    EXPECT_EQ(profile["gender"], std::string(c.gender) == "MAN" ? "male" : "female");
    // The seventh voice type is the range just chosen.
    EXPECT_EQ(app->app().mydata().voicetypes.back().lownote, c.low);
    run("wait 3000\nassert scene scenesplash");
  }
}

TEST(CustomRangeNames, TheBoundsAreThePresetsLowestNotes) {
  struct Case { int key; const char* name; } cases[] = {{1, "~BASS"},      {20, "~BASS"},  {21, "~BARITONE"},
                                                        {24, "~BARITONE"}, {25, "~TENOR"}, {29, "~TENOR"},
                                                        {30, "~ALTO"},     {32, "~ALTO"},  {33, "~MEZZO"},
                                                        {36, "~MEZZO"},    {37, "~SOPRANO"}, {57, "~SOPRANO"}};
  for (auto& c : cases) {
    CustomRange r = SceneSetup::customRangeFor(c.key);
    EXPECT_EQ(r.name, c.name) << c.key;
    EXPECT_EQ(r.highnote, c.key + 31);
  }
  EXPECT_EQ(SceneSetup::keyOfRow(1), 57);
  EXPECT_EQ(SceneSetup::keyOfRow(57), 1);
  EXPECT_EQ(SceneSetup::rowOfKey(21), 37);
  EXPECT_EQ(SceneSetup::rowOfKey(33), 25);
}

TEST_F(FirstRunTest, TheBackKeyClosesTheChooserAndLeavesTheSetupWithoutTouchingTheProfile) {
  const std::string old = R"({"voice":2,"gender":"female","seconds":50,"saveformat":"1.3","appversion":"2.1.0","ratecount":4})";
  writeFile("singerdata.json", old);
  writeFile("customrange.json", R"({"name":"~TENOR","lownote":26,"highnote":57})");
  launch();
  run(kToSetup);
  // On the gender question: back to the terms screen (built afresh), with a slide from the left.
  run("back\nwait 300\nassert scene scenedisclaimer");
  EXPECT_EQ(eventsOf("scene").back()["effect"], "slideFromLeft");
  // On the voice question, with the range chooser open: back closes the chooser first.
  run(std::string(kToSetup) + R"(tap "WOMAN"
wait 900
tap "~CUSTOM"
wait 500
back
wait 200
assert visible "~CUSTOM"
assert visible "AVERAGE"
assert scene scenesetup)");
  EXPECT_FALSE(scene<SceneSetup>("scenesetup").rangeChooserOpen());
  EXPECT_EQ(scene<SceneSetup>("scenesetup").step(), 2);
  run("back\nwait 300\nassert scene scenedisclaimer");
  std::ifstream in(dir / "singerdata.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old);
  EXPECT_TRUE(exists("customrange.json"));
  // Coming back starts again at the first question.
  run(std::string(kToSetup) + "assert visible \"I AM A:\"\nassert hidden \"LOW\"");
}

TEST_F(FirstRunTest, AnOlderProfileKeepsOnlyItsRatecountAResetKeepsTheHelpSeenToo) {
  // A profile of an older format: through the first run again.
  writeFile("singerdata.json", R"({"voice":5,"gender":"female","seconds":900,"lowest":30,"highest":60,)"
                               R"("saveformat":"1.3","appversion":"2.1.0","ratecount":-1,"splashhelp":"notnil",)"
                               R"("scaleshelp":"notnil"})");
  launch();
  run(std::string(kToSetup) + "tap \"MAN\"\nwait 900\ntap \"LOW\"\nwait 3500\nassert scene scenesplash");
  auto profile = readJson("singerdata.json");
  EXPECT_EQ(profile, nlohmann::json::parse(R"({"voice":1,"gender":"male","seconds":0,"lowest":0,"highest":0,)"
                                           R"("saveformat":"1.4","appversion":"2.1.0","ratecount":-1})"));

  // RESET from the dashboard: the same questions, the help already seen stays seen.
  run("back\nwait 700");  // closes the home help: splashhelp is stored
  auto& scenes = app->rt().scenes();
  scenes.gotoScene("sceneintro", {Effect::Fade, 200});
  run("wait 300");
  scenes.gotoScene("scenesetup", {Effect::Fade, 200});
  run("wait 1000\ntap \"WOMAN\"\nwait 900\ntap \"AVERAGE\"\nwait 3500\nassert scene scenesplash");
  profile = readJson("singerdata.json");
  EXPECT_EQ(profile["voice"], 5);
  EXPECT_EQ(profile["ratecount"], -1);
  EXPECT_EQ(profile["splashhelp"], "notnil");
  EXPECT_EQ(profile["seconds"], 0);
  // The dashboard the setup came from is built afresh on its next visit.
  EXPECT_FALSE(scenes.built("sceneintro"));
}
