/*
 * Starts the whole app on a headless host and checks which screen comes up, what is stored and
 * what is logged. A test writes the stored files first, launches, and then moves the host's clock
 * on with advance, because screens and sounds follow only as that time passes. Results are read
 * from the event log by kind, from the JSON files and from the app's own data. Where a table of
 * cases depends on stored files, the documents are emptied before each launch, since start-up
 * itself may rewrite them.
 */
#include "tests/support/app_fixture.h"

using namespace trillora;
using namespace trillora::testing;

namespace {

class StartupTest : public AppFixture {
 protected:
  // The default window has the same 9:16 shape as 1080x1920, which the height test below expects
  // to give 360x640 content.
  FlowRunner& launch(int w = 450, int h = 800) { return start(options(w, h)); }
};

// A finished profile in the format that start-up accepts, but saved by app version 2.0.0, so it
// leads to the home screen and also counts as an update.
const char* kProfile14 =
    R"({"voice":3,"gender":"male","seconds":12,"lowest":20,"highest":40,"saveformat":"1.4","appversion":"2.0.0","ratecount":2})";

}  // namespace

TEST_F(StartupTest, AFirstRunFadesIntoTheTermsScreen) {
  launch();
  app->host().advance(100);
  EXPECT_EQ(app->rt().scenes().current(), "scenedisclaimer");
  auto scenes = eventsOf("scene");
  ASSERT_EQ(scenes.size(), 1u);
  EXPECT_EQ(scenes[0]["effect"], "fade");
  EXPECT_EQ(scenes[0]["ms"], 400);
  EXPECT_EQ(scenes[0]["t"], 20);  // the routing step, 20 ms after start-up
  EXPECT_TRUE(eventsOf("play").empty());
  // With no stored profile there is no earlier version to have been updated from.
  EXPECT_FALSE(app->app().mydata().showwhatsnew);
  EXPECT_TRUE(eventsOf("save").empty());  // nothing written on a first run before setup
}

TEST_F(StartupTest, AReturningSingerOfAnOlderVersionIsUpdatedGreetedAndSentHome) {
  writeFile("singerdata.json", kProfile14);
  launch();
  // Saved with the new version during start-up, before any screen shows.
  auto saved = readJson("singerdata.json");
  EXPECT_EQ(saved["appversion"], "2.1.0");
  // The update changes the version and must leave the singer's other values as they were.
  EXPECT_EQ(saved["ratecount"], 2);
  EXPECT_TRUE(app->app().mydata().showwhatsnew);
  app->host().advance(100);
  EXPECT_EQ(app->rt().scenes().current(), "scenesplash");
  auto scenes = eventsOf("scene");
  ASSERT_EQ(scenes.size(), 1u);
  EXPECT_EQ(scenes[0]["effect"], "zoomInOutFade");
  EXPECT_EQ(scenes[0]["ms"], 200);
  auto saves = eventsOf("save");
  ASSERT_FALSE(saves.empty());
  EXPECT_EQ(saves[0]["file"], "singerdata.json");
  EXPECT_LT(saves[0]["t"].get<double>(), scenes[0]["t"].get<double>());
  auto plays = eventsOf("play");
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0]["sample"], "sound/intro/chorus.wav");
  // The routine library is built for the singer's voice type once the home
  // screen has made its entrance.
  EXPECT_EQ(eventsOf("save").size(), 1u) << "only the profile, before the home screen has made its entrance";
  // The entrance takes 200 ms and has begun by the 100 ms mark, so it is over when the clock
  // reaches 300 ms.
  app->host().advance(200);
  EXPECT_FALSE(app->app().mydata().routinelibrary.routines().empty());
  // Every routine in the library needs its usage entry, so the two sizes have to agree.
  EXPECT_EQ(app->app().mydata().routinelibrary.routineusage().size(), app->app().mydata().routinelibrary.routines().size());
}

// The first profile has a voice and gender, yet its format 1.3 alone sends it through setup. The
// count of -1 has to survive as it is, like any other value.
TEST_F(StartupTest, AProfileOfAnotherFormatGoesThroughTheFirstRunWithoutChorus) {
  // An older save need not have a voice: what start-up carries over survives.
  struct Case { const char* profile; int ratecount; } cases[] = {
      {R"({"voice":2,"gender":"female","saveformat":"1.3","appversion":"2.0.0","ratecount":5})", 5},
      {R"({"saveformat":"1.2","appversion":"1.9.0","ratecount":3})", 3},
      {R"({"saveformat":"1.2","appversion":"1.9.0","ratecount":-1})", -1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.profile);
    // The previous launch rewrote singerdata.json with the new version, which must not leak into
    // the next case.
    freshDocuments();
    writeFile("singerdata.json", c.profile);
    launch();
    // Long enough for the routing step at 20 ms and the 400 ms fade after it.
    app->host().advance(500);
    EXPECT_EQ(app->rt().scenes().current(), "scenedisclaimer");
    EXPECT_TRUE(eventsOf("play").empty());
    EXPECT_TRUE(app->app().mydata().showwhatsnew);  // the update is still announced after setup
    ASSERT_TRUE(app->app().mydata().singerdata);
    EXPECT_EQ(app->app().mydata().singerdata->ratecount, c.ratecount);  // for the setup to carry over
    EXPECT_EQ(readJson("singerdata.json")["appversion"], "2.1.0");
    EXPECT_EQ(readJson("singerdata.json")["ratecount"], c.ratecount);
    // An older format is still readable, so it must not be treated as a damaged file.
    EXPECT_FALSE(exists("singerdata.json.corrupt"));
  }
}

TEST_F(StartupTest, BrokenStoredFilesNeverStopStartUp) {
  // The files range from empty to well-formed JSON with unusable values, such as voice 9 in an
  // otherwise accepted format. The binary text gives its length of 4 because it begins with a zero
  // byte, where a plain C string would end and leave it empty.
  struct Case { const char* name; std::string singer, scales, routines, usage; } cases[] = {
      {"empty", "", "", "", ""},
      {"half written", R"({"voice":3,"gender":"ma)", R"([{"name":"a","pattern":[0,2)", R"([{"na)", "[0,"},
      {"wrong shapes", "[1,2,3]", R"({"name":"x"})", "42", R"({"a":1})"},
      {"bad values", R"({"voice":9,"gender":"male","saveformat":"1.4"})", "[null]", "[[]]", R"(["x"])"},
      {"binary", std::string("\0\xff\xfe{", 4), std::string(3000, '['), "\x89PNG", "\xef\xbb\xbf[1]"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    freshDocuments();
    writeFile("singerdata.json", c.singer);
    writeFile("customscales.json", c.scales);
    writeFile("customroutines.json", c.routines);
    writeFile("routineusage.json", c.usage);
    launch();
    app->host().advance(600);
    EXPECT_EQ(app->rt().scenes().current(), "scenedisclaimer");
    // The exact count also shows that nothing from the broken customscales.json got in.
    EXPECT_EQ(app->app().mydata().scalelibrary.allscales().size(), 19u);  // the presets are always there
  }
}

TEST_F(StartupTest, TheContentHeightIsLoggedFirstForEachWindow) {
  // Content is 360 wide and the height follows the window, cut to a whole number: 1999 / 1000 *
  // 360 = 719.64 gives 719. For the windows at least twice as tall as wide, the expected figures
  // are 92 percent of that: 720 gives 662 and 800 gives 736. The first two cases stand on either
  // side of that limit.
  struct Case { int w, h, height; } cases[] = {{1000, 2000, 662}, {1000, 1999, 719}, {1080, 1920, 640}, {1080, 2400, 736}};
  for (auto& c : cases) {
    launch(c.w, c.h);
    ASSERT_FALSE(app->events().empty());
    auto& first = app->events().front();
    EXPECT_EQ(first["ev"], "display");
    EXPECT_EQ(first["width"], 360);
    EXPECT_EQ(first["height"], c.height) << c.w << "x" << c.h;
  }
}

TEST_F(StartupTest, TheBackKeyAtTheRootIsAlwaysConsumed) {
  launch();
  app->host().advance(600);
  // True tells the caller that the key was dealt with, even though the first screen has nowhere to
  // go back to.
  EXPECT_TRUE(app->rt().key({"back", KeyEvent::Phase::Up}));
  EXPECT_TRUE(app->rt().key({"left", KeyEvent::Phase::Up}));
  EXPECT_EQ(app->rt().scenes().current(), "scenedisclaimer");
}

TEST_F(StartupTest, SuspendingPausesTheSoundAndClosesTheKeyboardResumingGoesOn) {
  writeFile("singerdata.json", kProfile14);
  launch();
  app->host().advance(100);
  auto plays = eventsOf("play");
  ASSERT_EQ(plays.size(), 1u);  // the welcome chorus, still sounding
  const int channel = plays[0]["channel"];
  Sound& sound = app->host().sound();
  ASSERT_TRUE(sound.isPlaying(channel));
  // Stands in for a singer in the middle of typing, so there is a focused field for the suspend to
  // release.
  auto field = app->native().newTextField(app->rt().stage(), 180, 100, 200, 30);
  app->native().setKeyboardFocus(field);
  ASSERT_EQ(app->native().keyboard().focused(), field);

  app->rt().system(SystemEvent::Suspend);
  EXPECT_TRUE(sound.isPaused(channel));
  // A paused channel does not count as playing, but it keeps its number, so the resume below can
  // be checked on the same one.
  EXPECT_FALSE(sound.isPlaying(channel));
  EXPECT_EQ(app->native().keyboard().focused(), nullptr);

  // Focus is set again while suspended, so the null after the resume shows that resuming releases
  // it too.
  app->native().setKeyboardFocus(field);
  app->rt().system(SystemEvent::Resume);
  EXPECT_TRUE(sound.isPlaying(channel));
  EXPECT_EQ(app->native().keyboard().focused(), nullptr);
}
