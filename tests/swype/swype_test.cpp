// The practice screen in the whole app on the headless host: gestures, the
// demonstration, the accounting of every visit, the rating prompt, the sound
// reference and the practice flows.
#include "catalogue/scales.h"
#include "practice/sceneswype.h"
#include "screens/sceneopt.h"
#include "screens/scenesounds.h"
#include "tests/support/app_fixture.h"

namespace trillora {
namespace {

namespace fs = std::filesystem;

// The fields of singerdata.json that the tests vary. The defaults describe a returning singer who
// has seen the demonstration and has no sung range yet: lowest and highest of 0 are what a profile
// holds before its first visit. A ratecount of -1 marks a singer who is not to be prompted for a
// rating again.
struct Profile {
  int ratecount = 0;
  bool swypehelp = true;
  int seconds = 0, lowest = 0, highest = 0;
};

std::string profileJson(const Profile& p) {
  nlohmann::json j = {{"voice", 3},         {"gender", "male"},        {"saveformat", "1.4"},
                      {"appversion", "2.1.0"}, {"ratecount", p.ratecount}, {"splashhelp", "notnil"},
                      {"seconds", p.seconds}, {"lowest", p.lowest},        {"highest", p.highest}};
  // The key is left out, not written as false: the tests of the first visit check that it is
  // absent until the demonstration has ended, and its absence is what makes the demonstration run.
  if (p.swypehelp) j["swypehelp"] = "notnil";
  return j.dump();
}

// Each test writes a profile, starts the app on it, drives it by flow commands or direct gestures,
// and then judges by the event log, the scene's state and the JSON files the app saved. Times are
// those of the app's runtime, in milliseconds.
class SwypeTest : public testing::AppFixture {
 protected:
  using AppFixture::scene;

  // A returning singer on the home screen.
  FlowRunner& launch(const Profile& p, int w = 360, int h = 640) {
    // The profile has to be on disk before start, so that the app comes up with it.
    writeFile("singerdata.json", profileJson(p));
    start(options(w, h));
    run("wait 600\nassert scene scenesplash");
    return *app;
  }
  // Opens the practice screen as the scale picker does; returns the time the
  // screen began to be shown (the visit's start).
  double practiseScale(const std::string& name = "Foundation", int key = 40, int bpm = 160) {
    // Read before the command runs, so that a stay computed from it counts from the start of the
    // visit even if the command itself takes time.
    const double t = now();
    run("practise scale \"" + name + "\" " + std::to_string(key) + " " + std::to_string(bpm));
    return t;
  }
  double practiseRoutine(int n) {
    const double t = now();
    run("practise routine " + std::to_string(n));
    return t;
  }
  double now() { return app->rt().now(); }
  // Turns a point in time into the wait still left, so time spent by commands in between does not
  // add up. If 400 ms have passed since t0, waitUntil(t0 + 60000) waits 59600. The point must lie
  // ahead of now.
  void waitUntil(double t) { app->wait(t - now()); }
  SceneSwype& swype() { return scene<SceneSwype>("sceneswype"); }
  // The screen shown now.
  std::string scene() { return app->rt().scenes().current(); }
  // Piano notes played at or after t0: (time, key).
  std::vector<std::pair<double, int>> notesFrom(double t0) {
    std::vector<std::pair<double, int>> out;
    for (auto& e : app->events()) {
      // The small tolerance keeps a note logged exactly at t0 from being lost to rounding.
      if (e.value("ev", "") != "play" || e["t"].get<double>() < t0 - 1e-6) continue;
      std::string s = e["sample"];
      // Piano samples lie directly in sound/ and sung ones in a folder below it, so a second slash
      // from position 6 on rules a sample out. "sound/40.wav" gives key 40, as atoi stops at the
      // dot; "sound/male/..." is skipped.
      if (s.rfind("sound/", 0) == 0 && s.find('/', 6) == std::string::npos)
        out.push_back({e["t"].get<double>(), std::atoi(s.c_str() + 6)});
    }
    return out;
  }
  int vibrations() { return app->native().vibrations(); }
  void tapText(const std::string& text) {
    auto t = app->findVisibleText(text);
    // A failed ASSERT returns from this helper alone; the calling test runs on, with the failure
    // recorded.
    ASSERT_TRUE(t) << "no visible \"" << text << "\"";
    auto b = t->contentBounds();
    app->tapAt((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
  }
};

// "Happy Birthday" is exactly 14 bytes and stays whole, while "Happy Birthday Two" is cut to the
// same title. The two flags stand for a previous and a next scale and add the left and the right
// arrow independently.
TEST(SwypeTitle, ShowsFourteenBytesAndTheArrowsOfTheNeighbours) {
  struct Case { const char* name; bool prev, next; const char* title; } cases[] = {
      {"Happy Birthday", false, false, "scale: Happy Birthday"},
      {"Happy Birthday Two", false, false, "scale: Happy Birthday"},
      {"Foundation", false, true, "scale: Foundation >"},
      {"Foundation", true, true, "< scale: Foundation >"},
      {"Tone", true, false, "< scale: Tone"},
  };
  for (auto& c : cases) EXPECT_EQ(SceneSwype::titleFor(c.name, c.prev, c.next), c.title) << c.name;
}

// A visit counts when it lasts more than 180 seconds: 180 leaves a count of 3 alone, 181 makes it
// 4. From 6, a long visit opens the prompt in place of leaving and stores -1, and from -1 neither
// the count nor the prompt comes back, even after 500 seconds.
TEST_F(SwypeTest, LongVisitsCountTowardsTheRatingPromptWhichComesOnceInsteadOfLeaving) {
  struct Case { int ratecount, seconds, storedAfter; bool prompt; } cases[] = {
      {3, 180, 3, false}, {3, 181, 4, false}, {6, 180, 6, false}, {6, 181, -1, true}, {-1, 500, -1, false}};
  for (auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.ratecount) + " after " + std::to_string(c.seconds) + " s");
    // The case before has saved its own ratecount, so each case needs new documents.
    freshDocuments();
    launch({.ratecount = c.ratecount});
    const double t0 = practiseScale();
    EXPECT_EQ(swype().hasRatePrompt(), c.ratecount != -1);
    waitUntil(t0 + c.seconds * 1000.0);
    app->pressKey("back");
    // Checked before any time passes: the count is saved and the prompt opened by the key press
    // itself, not by the scene change that follows.
    EXPECT_EQ(readJson("singerdata.json")["ratecount"], c.storedAfter);
    EXPECT_EQ(swype().ratePromptOpen(), c.prompt);
    run("wait 400");
    if (c.prompt) {
      EXPECT_EQ(scene(), "sceneswype");
      run("assert visible \"HAVE A SEC?\"\ntap \"DECLINE\"\nwait 400");
      EXPECT_FALSE(scene<SceneOpt>("sceneopt").args().passscaleindex);  // not set when leaving through the prompt
      EXPECT_TRUE(app->native().openedUrls().empty());
    } else {
      EXPECT_EQ(scene<SceneOpt>("sceneopt").args().passscaleindex, 1);
    }
    EXPECT_EQ(scene(), "sceneopt");
    // The visit lasts until the screen is left: with the prompt, a little longer.
    const int seconds = readJson("singerdata.json")["seconds"];
    // The prompt stays open through two waits of 400 ms before DECLINE has led home, so the stored
    // time may run up to two seconds past the key press. Without the prompt the visit ends with
    // the key and the seconds match exactly.
    if (c.prompt) EXPECT_NEAR(seconds, c.seconds + 1, 1);
    else EXPECT_EQ(seconds, c.seconds);
    // Checked again after the screen is left, since leaving through the prompt must not count the
    // same visit a second time.
    EXPECT_EQ(readJson("singerdata.json")["ratecount"], c.storedAfter);
  }
}

TEST_F(SwypeTest, RateOpensTheStorePageAndGoesBack) {
  launch({.ratecount = 6});
  const double t0 = practiseScale();
  // 200 seconds is past the 180 that make a visit count, so with a stored count of 6 the tap on
  // the bottom bar brings the prompt.
  waitUntil(t0 + 200000);
  run("tap 180 620\nwait 900\ntap \"RATE!\"\nwait 400");
  EXPECT_EQ(app->native().openedUrls(), std::vector<std::string>{"https://trillora.example/playmob/"});
  EXPECT_EQ(scene(), "sceneopt");
  EXPECT_EQ(SceneSwype::ratePagePath("apple"), "/applemob/");
  EXPECT_EQ(SceneSwype::ratePagePath("amazon"), "/amazonmob/");
  EXPECT_EQ(SceneSwype::ratePagePath(""), "/");
}

TEST_F(SwypeTest, EveryVisitWidensTheRangeSungOrGivesANewProfileItsFirst) {
  // The highest key the preview reaches. Foundation from 40 climbs to 47 and comes back down.
  const int top = 40 + highestOffset(presetScaleNamed("Foundation")->pattern);
  struct Case { int lowest, highest; double stayMs; int lowestAfter, highestAfter; } cases[] = {
      {0, 0, 300, 40, 40},      // opened and left at once: the start key only
      {0, 0, 4000, 40, top},    // the whole preview
      {30, 45, 4000, 30, top},
      {42, 60, 300, 40, 60},
  };
  // The preview starts about 200 ms into the visit and its notes are 375 ms apart at 160 beats per
  // minute. A stay of 300 ms therefore hears key 40 alone, and one of 4000 ms hears the whole
  // scale, whose last note starts at about 3200. The range only widens: 42 to 60 becomes 40 to 60.
  for (auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.lowest) + "-" + std::to_string(c.highest));
    freshDocuments();
    launch({.lowest = c.lowest, .highest = c.highest});
    practiseScale("Foundation", 40, 160);
    run("wait " + std::to_string(int(c.stayMs)) + "\ntap 180 620\nwait 400");
    ASSERT_EQ(scene(), "sceneopt");
    auto p = readJson("singerdata.json");
    EXPECT_EQ(p["lowest"], c.lowestAfter);
    EXPECT_EQ(p["highest"], c.highestAfter);
  }
}

TEST_F(SwypeTest, ARoutineVisitOfAMinuteRaisesItsCounter) {
  // The two sides of the limit: 59 seconds leave the counter as it was, 60 raise it by one.
  for (int seconds : {59, 60}) {
    SCOPED_TRACE(seconds);
    freshDocuments();
    launch({});
    // The counters are indexed from 0 and the routines numbered from 1, so routine 1 has its
    // counter at index 0.
    const int before = mydata().routinelibrary.routineusage().at(0);
    const double t0 = practiseRoutine(1);
    waitUntil(t0 + seconds * 1000.0);
    app->pressKey("back");
    run("wait 400\nassert scene sceneroutines");
    EXPECT_EQ(readJson("routineusage.json")[0], before + (seconds >= 60 ? 1 : 0));
  }
}

TEST_F(SwypeTest, GoingToTheSoundReferenceAndBackCountsTwoVisits) {
  launch({});
  const int before = mydata().routinelibrary.routineusage().at(0);
  const double t0 = practiseRoutine(1);
  const std::string sound = *swype().args().scales.at(0).sound;
  waitUntil(t0 + 60000);
  tapText(sound);
  run("wait 400\nassert scene scenesounds");
  EXPECT_EQ(scene<SceneSounds>("scenesounds").args().passtosoundref, sound);
  // Leaving for the sound reference already ends the first visit, so its counter and seconds are
  // saved before the singer returns.
  EXPECT_EQ(readJson("routineusage.json")[0], before + 1);
  const int firstSeconds = readJson("singerdata.json")["seconds"];
  EXPECT_GE(firstSeconds, 60);
  // Taken before going back, so the wait to t1 + 61000 includes the scene change; the extra second
  // keeps the second visit at a full minute.
  const double t1 = now();
  run("back\nwait 400\nassert scene sceneswype");
  waitUntil(t1 + 61000);
  app->pressKey("back");
  run("wait 400\nassert scene sceneroutines");
  EXPECT_EQ(readJson("routineusage.json")[0], before + 2);
  EXPECT_GE(readJson("singerdata.json")["seconds"].get<int>(), firstSeconds + 60);
}

TEST_F(SwypeTest, TheSoundReferenceButtonOpensTheIntroductionInFreePractice) {
  launch({});
  practiseScale();
  run("wait 400\ntap \"sound reference\"\nwait 400\nassert scene scenesounds");
  // Free practice has no sound of its own to pass on, unlike a routine step, so the optional is
  // empty and the reference opens on its first row.
  EXPECT_FALSE(scene<SceneSounds>("scenesounds").args().passtosoundref);
  EXPECT_EQ(scene<SceneSounds>("scenesounds").highlightedRow(), 0);
}

// The sharing center plays its alert and then discards this screen: the
// alert must ring on.
TEST_F(SwypeTest, DiscardingTheScreenLaterLeavesTheShownScreensSoundPlaying) {
  launch({});
  practiseScale();
  run("wait 400\ntap 180 620\nwait 400\nassert scene sceneopt");
  // Leaving the screen keeps it built; only removeScene discards it, and that is the moment under
  // test.
  ASSERT_TRUE(app->rt().scenes().built("sceneswype"));
  // Only events logged from here on matter, since stops made while leaving the screen are
  // legitimate.
  const size_t before = app->events().size();
  app->rt().scenes().removeScene("sceneswype");
  run("wait 100");
  EXPECT_FALSE(app->rt().scenes().built("sceneswype"));
  for (size_t i = before; i < app->events().size(); ++i) EXPECT_NE(app->events()[i].value("ev", ""), "stop") << i;
}

// Screen y grows downwards, so a negative dy is a swipe up and raises the start note from 40 to
// 41. The longer of the two distances picks the direction: 25, -26 is vertical and -26, 25
// horizontal. Drags of 20 up or of 12, 11 are too long for a tap and too short for a swipe, and
// change nothing. A swipe right on the first scale has nowhere to go and stays silent.
TEST_F(SwypeTest, GesturesFollowTheirThresholds) {
  struct Case {
    const char* what;
    float dx, dy;
    int startAfter, whichAfter;
    bool autoplay, plays;
  } cases[] = {
      {"up", 0, -30, 41, 1, false, true},
      {"down", 0, 30, 39, 1, false, true},
      {"steep up", 25, -26, 41, 1, false, true},
      {"short vertical", 3, -20, 40, 1, false, false},
      {"tap", 4, 6, 40, 1, true, true},
      {"left", -30, 5, 40, 2, false, true},
      {"flat left", -26, 25, 40, 2, false, true},
      {"right on the first", 30, 5, 40, 1, false, false},
      {"short diagonal", 12, 11, 40, 1, false, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    freshDocuments();
    launch({});
    practiseScale("Foundation", 40, 160);
    run("wait 4500");  // the preview is over
    const int vib = vibrations();
    app->drag(180, 320, 180 + c.dx, 320 + c.dy, 150);
    const double ended = now();
    // Every gesture on the swipe area vibrates once, also one that changes nothing.
    EXPECT_EQ(vibrations(), vib + 1);
    EXPECT_EQ(swype().args().startnote, c.startAfter);
    EXPECT_EQ(swype().args().whichscale, c.whichAfter);
    EXPECT_EQ(swype().sequencer().autoplay(), c.autoplay);
    // The preview is long over, so a note in this window comes from the gesture; the 100 ms before
    // its end would also catch one that sounded too early.
    auto notes = notesFrom(ended - 100);
    ASSERT_EQ(!notes.empty(), c.plays);
    // The swipe sounds in the frame it ends in.
    if (c.plays) {
      EXPECT_LT(notes[0].first - ended, Runtime::kFrameMs);
    }
  }
}

// In a routine the step's sung sample follows its preview (n + 2) × T later;
// a swipe or tap on the swipe area before then cancels it, and a swipe to the
// next step brings that step's own sample after its preview instead.
TEST_F(SwypeTest, AGestureBeforeTheSungSampleCancelsIt) {
  struct Case {
    const char* what;
    bool gesture;
    float dx, dy;
    int sungStep;  // 0: none, else the step whose sample follows
  } cases[] = {
      {"left alone", false, 0, 0, 1},   {"swipe up", true, 0, -30, 0},   {"swipe down", true, 0, 30, 0},
      {"tap", true, 4, 6, 0},           {"short vertical", true, 3, -20, 0},
      {"swipe to the next step", true, -30, 5, 2},
      {"swipe right with no step before", true, 30, 5, 0},
  };
  auto sungPlays = [&](double from) {
    std::vector<std::pair<double, std::string>> out;
    for (auto& e : app->events()) {
      if (e.value("ev", "") != "play" || e["t"].get<double>() < from - 1e-6) continue;
      const std::string s = e["sample"];
      if (s.rfind("sound/male/", 0) == 0) out.push_back({e["t"].get<double>(), s});
    }
    return out;
  };
  // T is one beat, 60000 / tempo. A pattern of nine notes at 160 would have its sung sample (9 +
  // 2) × 375 = 4125 ms after the preview's first note.
  auto sungDelay = [](const PracticeEntry& e) { return (double(e.pattern.size()) + 2) * 60000.0 / *e.tempo; };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    freshDocuments();
    launch({});
    const double opened = practiseRoutine(1);
    ASSERT_GE(swype().args().scales.size(), 2u);
    // Copies, because the expected delays and names are needed after gestures have moved the
    // screen on.
    const PracticeEntry first = swype().args().scales[0], second = swype().args().scales[1];
    ASSERT_TRUE(first.sound && second.sound && first.tempo && second.tempo);
    run("wait 1000");  // the screen has appeared and previews the first step
    const auto notes = notesFrom(opened);
    ASSERT_FALSE(notes.empty());
    const double previewed = notes[0].first;
    // Stops 400 ms short of the sample, so the gesture falls while it is still pending.
    waitUntil(previewed + sungDelay(first) - 400);
    ASSERT_TRUE(sungPlays(opened).empty()) << "not yet";
    double from = previewed;
    if (c.gesture) {
      app->drag(180, 320, 180 + c.dx, 320 + c.dy, 150);
      from = now();
    }
    run("wait 8000");
    const auto sung = sungPlays(opened);
    if (c.sungStep == 0) {
      // The message is evaluated only when the expectation fails, that is when sung has an
      // element, so front() is valid here.
      EXPECT_TRUE(sung.empty()) << sung.front().second;
      continue;
    }
    const PracticeEntry& step = c.sungStep == 1 ? first : second;
    ASSERT_EQ(sung.size(), 1u);
    EXPECT_EQ(sung[0].second, "sound/male/" + *step.sound + ".wav");
    // Left alone, the delay runs from the logged first note and is exact. After a swipe it is
    // measured from the end of the drag, and the new preview may start up to a frame later.
    EXPECT_NEAR(sung[0].first - from, sungDelay(step), c.sungStep == 1 ? 1e-3 : Runtime::kFrameMs);
  }
}

TEST_F(SwypeTest, ASwipeToTheNextScaleShowsItAndTheScalePickerReturnsToIt) {
  launch({});
  practiseScale("Foundation", 40, 160);
  run("wait 300\nassert visible \"scale: Foundation >\"\nswipe left\nwait 300");
  EXPECT_EQ(swype().titleText(), "< scale: Consistency >");
  const int n = int(presetScaleNamed("Consistency")->pattern.size());
  int shown = 0;
  for (auto& d : swype().dots()) shown += d->isVisible;
  // The screen shows one dot for each note of the new scale's pattern.
  EXPECT_EQ(shown, n);
  run("tap 180 620\nwait 400\nassert scene sceneopt");
  EXPECT_EQ(scene<SceneOpt>("sceneopt").args().passscaleindex, 2);
  EXPECT_EQ(scene<SceneOpt>("sceneopt").panel().wheel().value(1), 2);
}

TEST_F(SwypeTest, AManualSwipesGoldFlashFadesBackToTheIdleTint) {
  launch({});
  practiseScale("Foundation", 40, 160);
  // The first wait lets the preview finish, so the flash that fades is the swipe's own; the second
  // gives it time to reach its resting colour.
  run("wait 4500\nswipe up\nwait 1500");
  ASSERT_FALSE(swype().sequencer().autoplay());
  const RoundedRect& panel = swype().panel();
  EXPECT_EQ(panel.fill.kind, Paint::Kind::Solid);
  EXPECT_FLOAT_EQ(panel.fill.color.b, 0.4f);  // the idle dark blue, not the gold
  EXPECT_FLOAT_EQ(panel.alpha, 0.125f);
}

TEST_F(SwypeTest, ATitleOfFourteenWideLettersFitsTheScreenWithItsArrows) {
  // The second scale gives the first a neighbour on the right, so its title carries both arrows
  // and is as wide as a title of this name can be. Each raw string ends right after the quote that
  // opens a hash, and the next begins with the quote that closes it.
  writeFile("customscales.json", R"([{"name":"WWWWWWWWWWWWWW","pattern":[0,2,4],"hash":")" + std::string(32, 'a') +
                                     R"("},{"name":"Last","pattern":[0,4,7],"hash":")" + std::string(32, 'b') + R"("}])");
  launch({});
  practiseScale("WWWWWWWWWWWWWW", 40, 160);
  run("wait 300");
  const Text& title = swype().title();
  EXPECT_EQ(title.text(), "< scale: WWWWWWWWWWWWWW >");
  // The title must leave 16 units of the width free, and the next check keeps it from being shrunk
  // below size 12 to get there.
  EXPECT_LE(title.width, app->rt().contentWidth() - 16);
  EXPECT_GE(title.size(), 12.f);
}

TEST_F(SwypeTest, TapsOnThePreviewBarPreviewWithoutTheSwipeFeedback) {
  launch({});
  practiseScale("Foundation", 40, 160);
  run("wait 4500\ntap 180 300");  // autoplay on
  ASSERT_TRUE(swype().sequencer().autoplay());
  // Counted after the tap that turned autoplay on, as that tap vibrates too.
  const int vib = vibrations();
  const float H = app->rt().contentHeight();
  // The bar's place is given as a share of the content height, so it holds for other screen
  // heights.
  app->tapAt(200, 0.152f * H);
  const double tapped = now();
  EXPECT_EQ(vibrations(), vib);
  EXPECT_FALSE(swype().sequencer().autoplay());
  auto notes = notesFrom(tapped);
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes[0].second, swype().args().startnote);
  EXPECT_EQ(swype().helpText(), SceneSwype::kManualHelp);
}

TEST_F(SwypeTest, TheFirstVisitRunsTheDemonstrationThenPreviews) {
  launch({.swypehelp = false});
  const double t0 = practiseScale();
  run("wait 300");
  EXPECT_TRUE(swype().demoRunning());
  // The overlay swallows gestures.
  run("swipe up");
  EXPECT_EQ(swype().args().startnote, 40);
  // The demonstration's times count from 200 ms after t0, when the screen has appeared. Here its
  // last labels are up, 400 ms after the mark at 5850.
  waitUntil(t0 + 200 + 5850 + 400);
  EXPECT_EQ(swype().demoStep(), 13);
  run("assert visible \"tap for scale preview\"\nassert visible \"tap for sound help\"");
  EXPECT_TRUE(notesFrom(t0).empty());
  // Seeing part of the demonstration is not enough: the flag is saved near its end, at 10250, so
  // an app closed before that would show it again.
  EXPECT_FALSE(readJson("singerdata.json").contains("swypehelp"));
  waitUntil(t0 + 200 + 10250 + 100);
  EXPECT_EQ(readJson("singerdata.json")["swypehelp"], "notnil");
  run("wait 1000");
  EXPECT_FALSE(swype().demoRunning());
  EXPECT_EQ(swype().demoStep(), 0);
  auto notes = notesFrom(t0);
  ASSERT_FALSE(notes.empty());
  // The preview waits for the demonstration to finish and starts 10950 ms after t0; on the next
  // visit it starts after 200.
  EXPECT_NEAR(notes[0].first, t0 + 200 + 10750, Runtime::kFrameMs);
  run("assert hidden \"tap for scale preview\"\nassert hidden \"VIDEO: working with scales\"");

  // The next visit previews at once.
  run("tap 180 620\nwait 400\nassert scene sceneopt");
  const double t1 = practiseScale();
  run("wait 300");
  EXPECT_FALSE(swype().demoRunning());
  notes = notesFrom(t1);
  ASSERT_FALSE(notes.empty());
  EXPECT_NEAR(notes[0].first, t1 + 200, Runtime::kFrameMs);
}

TEST_F(SwypeTest, TheDemonstrationEndsEarlyOnDemoBackBarOrBackKey) {
  for (const char* how : {"DEMO", "BACK bar", "back key"}) {
    SCOPED_TRACE(how);
    freshDocuments();
    launch({.swypehelp = false});
    practiseScale();
    run("wait 3000");
    ASSERT_TRUE(swype().demoRunning());
    const double t = now();
    const float H = app->rt().contentHeight();
    if (std::string(how) == "DEMO") tapText("DEMO");
    else if (std::string(how) == "BACK bar") app->tapAt(40, 0.99f * H);  // beside the VIDEO button
    else app->pressKey("back");
    // No wait comes before these checks: ending the demonstration stops it, resets its step and
    // saves the flag at once.
    EXPECT_FALSE(swype().demoRunning());
    EXPECT_EQ(swype().demoStep(), 0);
    EXPECT_EQ(readJson("singerdata.json")["swypehelp"], "notnil");
    auto notes = notesFrom(t);
    ASSERT_FALSE(notes.empty());  // the preview follows at once
    EXPECT_LT(notes[0].first - now(), Runtime::kFrameMs);
    // The back key and the BACK bar end only the demonstration here; the practice screen itself
    // stays.
    run("wait 150\nassert scene sceneswype\nassert hidden \"VIDEO: working with scales\"\n"
        "assert visible \"SWIPE up/down to practice the scale.\"");
  }
  // DEMO shows it again on demand, also over autoplay, and again ends it
  // with the manual help.
  run("tap 180 300\nwait 500");
  ASSERT_TRUE(swype().sequencer().autoplay());
  ASSERT_EQ(swype().helpText(), SceneSwype::kAutoplayHelp);
  tapText("DEMO");
  EXPECT_TRUE(swype().demoRunning());
  EXPECT_FALSE(swype().sequencer().autoplay());
  EXPECT_EQ(swype().helpText(), SceneSwype::kManualHelp);
  // The video button opens its page and leaves the demonstration running beneath it.
  run("wait 1000\ntap \"VIDEO: working with scales\"");
  EXPECT_EQ(app->native().openedUrls(), std::vector<std::string>{"https://trillora.example/vidscales/"});
  EXPECT_TRUE(swype().demoRunning());
  run("tap \"DEMO\"\nwait 150\nassert visible \"TAP to turn on autoplay.\"");
  EXPECT_FALSE(swype().demoRunning());
}

// Hiding the screen stops its animations and timers where they stand; the
// next visit of the kept screen finds nothing halfway.
TEST_F(SwypeTest, LeavingMidAnimationLeavesNothingHalfwayForTheNextVisit) {
  // Leaves in the middle of whatever the case has started and opens the kept screen again. No wait
  // follows practiseScale, so the checks see what the last visit left behind, before a new preview
  // can hide it.
  const auto leaveAndReturn = [&] {
    app->tapAt(40, 0.99f * app->rt().contentHeight());  // the BACK bar, beside the VIDEO button
    run("wait 400\nassert scene sceneopt");
    ASSERT_TRUE(app->rt().scenes().built("sceneswype"));
    practiseScale();  // the screen is about to show again
  };
  {
    SCOPED_TRACE("just after the demonstration was ended, its parts settling");
    launch({.swypehelp = false});
    const double t0 = practiseScale();
    waitUntil(t0 + 200 + 5850 + 400);  // everything but the labelled buttons dimmed
    tapText("DEMO");
    leaveAndReturn();
    const SwypeDemoParts& p = swype().demoParts();
    // The parts carry their own resting values, so each is compared with the alpha it should have
    // outside the demonstration.
    const std::pair<const DisplayObject*, float> rests[] = {
        {p.backLabel.get(), 1.f},          {p.helpText.get(), 1.f},
        {p.helpBox.get(), p.helpBoxAlpha}, {p.previewBar.get(), p.previewBarAlpha},
        {p.soundBox.get(), p.soundBoxAlpha}, {p.soundLabel.get(), p.soundLabelAlpha},
        {p.learnIcon.get(), p.iconAlpha},  {p.volumeIcon.get(), p.iconAlpha}};
    for (auto [o, alpha] : rests) EXPECT_FLOAT_EQ(o->alpha, alpha) << o->name;
    EXPECT_FALSE(p.videoButton->isVisible);
    EXPECT_FALSE(p.hand->isVisible);
  }
  {
    SCOPED_TRACE("while a note's name fades");
    freshDocuments();
    launch({});
    practiseScale();
    run("wait 500");
    // Makes sure the name is in fact still showing; otherwise the check after returning would
    // prove nothing.
    ASSERT_GT(swype().noteName().alpha, 0.f);
    leaveAndReturn();
    EXPECT_EQ(swype().noteName().alpha, 0.f);
  }
  {
    SCOPED_TRACE("while the microphone's message waits to fade");
    freshDocuments();
    launch({});
    practiseScale();
    run("wait 500\ntap \"MIC\"\nwait 100");
    ASSERT_EQ(swype().livePitchView().message(), LivePitchView::kNoDeviceMessage);
    leaveAndReturn();
    EXPECT_EQ(swype().livePitchView().message(), "");
    // Long enough for a timer left over from the first visit to fire and touch the message again.
    run("wait 4000");
    EXPECT_EQ(swype().livePitchView().message(), "");
  }
}

TEST_F(SwypeTest, TheJourneyFlowPlaysTheFoundationAutoplayOnItsGrid) {
  start(options());
  auto err = app->runFile(fs::path(TRILLORA_FLOWS_DIR) / "practice_journey.flow");
  ASSERT_FALSE(err) << *err;
  double awakeAt = -1;
  // The loop runs to the end, so the last time the screen was set to stay awake counts; the notes
  // from then on are the autoplay's.
  for (auto& e : app->events())
    if (e.value("ev", "") == "awake" && e["on"] == true) awakeAt = e["t"];
  ASSERT_GE(awakeAt, 0);
  auto notes = notesFrom(awakeAt);
  ASSERT_GE(notes.size(), 12u);
  const double first = notes[0].first;
  // At 160 beats per minute a beat is 60000 / 160 = 375 ms. The nine notes start on beats 0 to 8,
  // the cadence on beat 12 (4500 ms) and the next repetition on beat 16 (6000 ms).
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(notes[size_t(i)].first - first, i * 375.0, 1e-3) << i;
  EXPECT_NEAR(notes[9].first - first, 4500, 1e-3);   // the cadence, two notes
  EXPECT_NEAR(notes[10].first - first, 4500, 1e-3);
  // The cadence's two notes start together an octave apart, and the higher is logged first.
  EXPECT_EQ(notes[9].second - notes[10].second, 12);
  EXPECT_NEAR(notes[11].first - first, 6000, 1e-3);  // the next repetition, a half step up
  EXPECT_EQ(notes[11].second, 41);
}

// The flows run as they are at the default window beside the suites; here
// they run again on a tall phone's screen.
TEST_F(SwypeTest, ThePracticeFlowsPassOnATallPhone) {
  // The callback starts the app for a flow with the tall window and a shots folder, which is
  // created before the app runs.
  runFlows(TRILLORA_FLOWS_DIR, "practice_", [&] {
    FlowOptions o = options(1080, 2400);
    o.shotsDir = dir / "shots";
    fs::create_directories(o.shotsDir);
    start(o);
  });
}

}  // namespace
}  // namespace trillora
