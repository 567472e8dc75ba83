// The dashboard: the statistics as the singer reads them, fresh from the
// profile on every visit, and where its buttons lead.
#include "tests/dashboard/dashboard_fixture.h"

using namespace trillora;
using namespace trillora::testing;

// Minutes are rounded up before hours are split off, so 3541 s is 60 minutes and reads 1 hr 0 m,
// not 0 hr 60 m. The last case is the largest 32-bit int: 35791395 minutes, or 596523 hours and 15
// minutes. Adding 59 to the seconds before dividing would overflow there.
TEST(DashboardStats, TimeSpentRoundsMinutesUpAndCarriesAFullHour) {
  struct Case { int seconds; const char* shown; } cases[] = {
      {0, "0 hr 0 m"},    {1, "0 hr 1 m"},    {60, "0 hr 1 m"},   {61, "0 hr 2 m"},
      {3540, "0 hr 59 m"}, {3541, "1 hr 0 m"}, {3599, "1 hr 0 m"}, {3600, "1 hr 0 m"},
      {3601, "1 hr 1 m"}, {5400, "1 hr 30 m"}, {7199, "2 hr 0 m"}, {7201, "2 hr 1 m"},
      {2147483647, "596523 hr 15 m"},
  };
  for (const Case& c : cases) EXPECT_EQ(SceneIntro::timeSpentText(c.seconds), c.shown) << c.seconds << " s";
}

// The distance in semitones is split by 12: keys 21 to 52 are 31 apart, which is 2 octaves and 7
// notes. Zero for both means nothing sung yet and leaves the names blank, whereas a single note
// sung, 40 to 40, has the same distance but is named.
TEST(DashboardStats, RangeSungInOctavesAndNotesWithTheNotesNamed) {
  struct Case { int lowest, highest; const char* shown; } cases[] = {
      {0, 0, "0 oct 0 notes\n< - >"},
      {21, 52, "2 oct 7 notes\n<F2 - C5>"},
      {40, 52, "1 oct 0 notes\n<C4 - C5>"},
      {40, 40, "0 oct 0 notes\n<C4 - C4>"},
      {1, 88, "7 oct 3 notes\n<A0 - C8>"},
      {41, 52, "0 oct 11 notes\n<C4# - C5>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SceneIntro::rangeSungText(c.lowest, c.highest), c.shown) << c.lowest << "-" << c.highest;
}

class DashboardTest : public DashboardFixture {};

TEST_F(DashboardTest, ShowsTheSingersVoiceTypeTimeAndRangeFromTheProfile) {
  struct Case {
    const char* what;
    Singer singer;
    const char* customRange;  // customrange.json, or none
    const char* stats;
  } cases[] = {
      {"a new singer", {}, nullptr, "VOICE TYPE:\nBARITONE\n\nTIME SPENT:\n0 hr 0 m\n\nRANGE SUNG:\n0 oct 0 notes\n< - >"},
      {"a practised soprano", {6, "female", 5400, 21, 52}, nullptr,
       "VOICE TYPE:\nSOPRANO\n\nTIME SPENT:\n1 hr 30 m\n\nRANGE SUNG:\n2 oct 7 notes\n<F2 - C5>"},
      {"a custom range", {7, "male", 61, 25, 37}, R"({"name":"~TENOR","lownote":25,"highnote":56})",
       "VOICE TYPE:\n~TENOR\n\nTIME SPENT:\n0 hr 2 m\n\nRANGE SUNG:\n1 oct 0 notes\n<A2 - A3>"},
      // The custom range's file is gone: the middle voice of the gender, as
      // the routines take it.
      {"a custom voice without its range", {7, "female", 0, 0, 0}, nullptr,
       "VOICE TYPE:\nMEZZO\n\nTIME SPENT:\n0 hr 0 m\n\nRANGE SUNG:\n0 oct 0 notes\n< - >"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshDocuments();
    // The range file must be in place before launch starts the app. Starting each case from fresh
    // documents keeps one case's range from reaching the next, which matters for the last one,
    // where it must be absent.
    if (c.customRange) writeFile("customrange.json", c.customRange);
    launch(c.singer);
    openDashboard();
    auto& dash = scene<SceneIntro>("sceneintro");
    EXPECT_EQ(dash.statsText(), c.stats);
    // One text object a line, so each reads on its own.
    std::string shown = c.stats;
    // Splits the expected text at its line feeds. At the last line lf becomes the text's length,
    // so from moves one past it and the loop ends. The blank lines between the blocks are skipped,
    // as they have no text to find.
    for (size_t from = 0, lf; from <= shown.size(); from = lf + 1) {
      lf = shown.find('\n', from);
      if (lf == std::string::npos) lf = shown.size();
      const std::string line = shown.substr(from, lf - from);
      if (!line.empty()) {
        EXPECT_TRUE(app->findVisibleText(line)) << line;
      }
    }
  }
}

TEST_F(DashboardTest, StatisticsAreReadAfreshEveryVisitAndTheHelpStartsAtItsTop) {
  // 3000 s gives 50 minutes, and keys 40 to 47 are less than an octave, so both figures must
  // change after the edit below.
  launch({2, "male", 3000, 40, 47});
  openDashboard();
  auto& dash = scene<SceneIntro>("sceneintro");
  EXPECT_TRUE(app->findVisibleText("0 hr 50 m"));
  // Moves the help away from its top first, so that finding it at 0 later shows a real reset.
  dash.helpBox().scrollToEnd();
  run("tap \"SOUND REFERENCE\"\nwait 300\nassert scene scenesounds");
  // Practice elsewhere changed the profile meanwhile.
  mydata().singerdata->seconds = 3599;
  // Keys 40 to 52 now make 12 semitones, a full octave, and 3599 s rounds up to a full hour.
  mydata().singerdata->highest = 52;
  // After 50 ms the 200 ms transition is still under way, so the new figures must be there as the
  // dashboard comes in, not once it has settled.
  run("back\nwait 50");
  EXPECT_TRUE(app->findVisibleText("1 hr 0 m"));
  EXPECT_TRUE(app->findVisibleText("1 oct 0 notes"));
  EXPECT_TRUE(app->findVisibleText("<C4 - C5>"));
  EXPECT_FALSE(app->findVisibleText("0 hr 60 m"));
  // The help fades in from its top.
  run("wait 300");
  EXPECT_EQ(dash.helpBox().scrollY(), 0.f);
  EXPECT_FLOAT_EQ(dash.helpBox().alpha, 1.f);
  // Comparing addresses shows that the same scene object served both visits, so the new figures
  // come from a refresh rather than from a new scene.
  EXPECT_EQ(&dash, &scene<SceneIntro>("sceneintro")) << "the dashboard is kept, not built again";
}

TEST_F(DashboardTest, EachButtonLeadsOnWithItsTransitionAndComesBack) {
  struct Case { const char* press; const char* move; const char* back; } cases[] = {
      {"tap \"SINGING BASICS\"", "scenebasics fade 200", "tap \"BACK\""},
      {"tap \"APP SUPPORT\"", "scenetutorial fade 200", "back"},
      {"tap \"SOUND REFERENCE\"", "scenesounds fade 200", "back"},
      {"tap \"RESET\"", "scenesetup zoomInOutFade 200", "back"},
  };
  launch({2, "male", 600, 40, 47});
  openDashboard();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.press);
    // Marked before the press, so exactly two changes are expected: the way out and the way back.
    // Each 400 ms wait outlasts the 200 ms transition.
    const size_t from = mark();
    run(std::string(c.press) + "\nwait 400");
    run(std::string(c.back) + "\nwait 400\nassert scene sceneintro");
    const auto moves = movesSince(from);
    // Stops the test here if a change is missing, before the list is indexed below.
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0], c.move);
    EXPECT_EQ(moves[1], "sceneintro slideFromLeft 200");
  }
  // The setup's back key left the profile as it was.
  EXPECT_EQ(readJson("singerdata.json")["seconds"], 600);
  EXPECT_TRUE(app->findVisibleText("0 hr 10 m"));
  // BACK and the back key lead home.
  for (const char* leave : {"tap \"BACK\"", "back", "key left"}) {
    SCOPED_TRACE(leave);
    const size_t from = mark();
    run(std::string(leave) + "\nwait 400\nassert scene scenesplash");
    EXPECT_EQ(movesSince(from), std::vector<std::string>{"scenesplash slideFromLeft 200"});
    // Returns to the dashboard so that the next way of leaving starts from the same place.
    openDashboard();
  }
}

TEST_F(DashboardTest, ResetTakesTheRESETTapAreaBeyondItsButtonAndStartsTheStatisticsAgain) {
  launch({3, "male", 7200, 30, 60});
  openDashboard();
  auto reset = app->findVisibleText("RESET");
  ASSERT_TRUE(reset);
  const auto b = reset->contentBounds();
  const float W = app->rt().contentWidth(), H = app->rt().contentHeight();
  // Near the edge of the larger tap area, outside the red box.
  const float x = (b.xMin + b.xMax) / 2 + W * 0.35f / 2 - 3, y = (b.yMin + b.yMax) / 2 - H * 0.1f / 2 + 3;
  run("tap " + std::to_string(x) + " " + std::to_string(y) + "\nwait 1000\nassert scene scenesetup");
  // The long wait covers the time the setup stays on its closing message before it goes home by
  // itself.
  run("tap \"WOMAN\"\nwait 900\ntap \"LOW\"\nwait 3500\nassert scene scenesplash");
  openDashboard();
  // The new answers give ALTO, and the 7200 s and the range from 30 to 60 are gone, so the
  // dashboard must not show anything of the old profile.
  EXPECT_EQ(scene<SceneIntro>("sceneintro").statsText(),
            "VOICE TYPE:\nALTO\n\nTIME SPENT:\n0 hr 0 m\n\nRANGE SUNG:\n0 oct 0 notes\n< - >");
}
