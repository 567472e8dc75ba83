// The practice journal and the progress screen: an entry per visit, folding
// by day and month, a damaged journal, runs of days, the plots' data, the CSV
// export; the screen's empty state and its plots on seeded journals.
#include <cstdio>

#include "catalogue/practicelog.h"
#include "screens/sceneintro.h"
#include "screens/sceneprogress.h"
#include "tests/support/app_fixture.h"

using namespace trillora;
using namespace trillora::testing;
using std::chrono::days;

namespace {

// One visit as the journal stores it. Without a routine name it is a "scale" visit to Foundation,
// otherwise a "routine" visit under that name, which topRoutines() counts.
JournalEntry visit(Day d, int seconds, int low = 30, int high = 45, std::string routine = {}) {
  JournalEntry e;
  e.date = formatDay(d);
  e.time = "18:30";
  e.seconds = seconds;
  e.kind = routine.empty() ? "scale" : "routine";
  e.name = routine.empty() ? "Foundation" : routine;
  e.lowest = low;
  e.highest = high;
  return e;
}

const char* kProfile =
    R"({"voice":3,"gender":"male","saveformat":"1.4","appversion":"2.1.0","splashhelp":"notnil","swypehelp":"notnil","ratecount":-1})";

// Runs the app on a documents folder that the test fills first. A test that needs a journal calls
// seed() before launch(), and openProgress() needs the app that launch() started.
class ProgressTest : public AppFixture {
 protected:
  void seed(const std::vector<JournalEntry>& entries) {
    nlohmann::json list = nlohmann::json::array();
    for (auto& e : entries) list.push_back(toJson(e));
    writeFile("practicelog.json", list.dump());
  }
  // Writes the profile before the start and makes sure that the scripts which follow begin from
  // scenesplash.
  FlowRunner& launch() {
    writeFile("singerdata.json", kProfile);
    start(options(360, 640));
    run("wait 600\nassert scene scenesplash");
    return *app;
  }
  // Goes straight to the progress screen from wherever the app is. The wait of 400 ms outlasts the
  // 200 ms fade, during which touches would be ignored.
  void openProgress() {
    Screen::moveTo(app->app().context(), scene::sceneprogress, {Effect::Fade, 200});
    run("wait 400\nassert scene sceneprogress");
  }
};

}  // namespace

TEST(PracticeLog, ThreeYearsOfDailyPracticeFoldByDayThenByMonthAndKeepTheirTotals) {
  const Day today = *parseDay("2026-12-24");
  PracticeLog log;
  std::vector<JournalEntry> all;
  long long seconds = 0;
  // Both ends count, so this makes 1096 days with two visits each, 2192 entries in all. Odd days
  // have a routine visit, and the lengths and ranges vary from day to day.
  for (int back = 3 * 365; back >= 0; --back) {
    all.push_back(visit(today - days{back}, 300 + back % 7, 28 - back % 3, 50 + back % 5,
                        back % 2 ? "BASS day 1" : ""));
    all.push_back(visit(today - days{back}, 60));
    seconds += 300 + back % 7 + 60;
  }
  log.setEntries(all);
  log.fold(today);
  // Two visits a day for 90 days, one entry a day to two years, one a month beyond.
  EXPECT_LT(log.entries().size(), 2u * 91 + 640 + 14);
  long long kept = 0;
  for (auto& e : log.entries()) kept += e.seconds;
  EXPECT_EQ(kept, seconds);
  EXPECT_EQ(log.entries().front().kind, "month");
  // The newest entry is today's second visit, a plain scale, which is too recent to be folded.
  EXPECT_EQ(log.entries().back().kind, "scale");
  // The routine's visits survive folding.
  const auto top = log.topRoutines();
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0].first, "BASS day 1");
  // The odd numbers from 1 to 1095 are 548. Each routine visit must still count once, although it
  // was folded together with a plain visit of the same day.
  EXPECT_EQ(top[0].second, (3 * 365 + 1) / 2);
  // Folded months keep which days were practised: the runs still count them.
  EXPECT_EQ(log.currentRun(today), 3 * 365 + 1);
  EXPECT_EQ(log.bestRun(), 3 * 365 + 1);
  // Folding again changes nothing.
  auto once = log.entries();
  log.fold(today);
  EXPECT_EQ(log.entries(), once);
}

TEST(PracticeLog, RunsOfDaysBreakAtAGapAndTheBarsStandOnTheirDays) {
  const Day today = *parseDay("2026-03-01");
  PracticeLog log;
  std::vector<JournalEntry> e;
  // Days 0 to 2 make a run of 3 and days 4 to 7 a run of 4; day 39 stands alone. The list runs
  // from the newest back and gets a repeated day at its end, so the results must not rest on the
  // order of entries.
  for (int back : {0, 1, 2, 4, 5, 6, 7, 39}) e.push_back(visit(today - days{back}, 120));
  e.push_back(visit(today - days{1}, 60));  // a second visit the same day
  log.setEntries(e);
  EXPECT_EQ(log.currentRun(today), 3);
  EXPECT_EQ(log.currentRun(today + days{1}), 3);  // today may still come
  // By then a whole day has passed without a visit, so the run is over.
  EXPECT_EQ(log.currentRun(today + days{2}), 0);
  EXPECT_EQ(log.bestRun(), 4);
  // The last slot is today, so a visit made n days back stands at 29 - n. Slot 28 holds 120 + 60
  // seconds, which is 3 minutes.
  const auto minutes = log.minutesPerDay(today, 30);
  EXPECT_DOUBLE_EQ(minutes[29], 2);
  EXPECT_DOUBLE_EQ(minutes[28], 3);
  EXPECT_DOUBLE_EQ(minutes[26], 0);  // the gap
  double total = 0;
  for (double m : minutes) total += m;
  // Seven visits of 2 minutes and one of 1 minute make 15.
  EXPECT_DOUBLE_EQ(total, 15);  // day 39 is beyond the 30
  const auto weeks = log.rangePerWeek(today, 26);
  EXPECT_EQ(weeks.back().lowest, 30);
  EXPECT_EQ(weeks.back().highest, 45);
}

TEST_F(ProgressTest, AnUnreadableJournalIsKeptAsideAndANewOneBegins) {
  // The closing bracket is missing, so the file as a whole does not parse. The next test covers a
  // sound list with one bad entry.
  writeFile("practicelog.json", "[{\"date\":\"2026-13-40\"}");
  JsonStore store(dir);
  PracticeLog log;
  log.load(store);
  EXPECT_TRUE(log.entries().empty());
  EXPECT_TRUE(log.unreadableFile());
  EXPECT_TRUE(exists("practicelog.json.corrupt"));
  log.add(store, visit(localToday(), 65));
  EXPECT_EQ(readJson("practicelog.json").size(), 1u);
}

TEST_F(ProgressTest, AnEntryThatCannotBeReadIsDroppedAloneAndTheScreenSaysTheRestIsKept) {
  const Day today = localToday();
  // The bad entry goes between these two, so reading has to carry on past it. The good visits were
  // two days ago and yesterday, which still counts as a run of 2 today.
  const std::string good1 = toJson(visit(today - days{2}, 120)).dump(), good2 = toJson(visit(today - days{1}, 90)).dump();
  // Each of these is valid JSON but no valid entry: an impossible month, a lowest key of 99, a
  // wrong type for seconds or kind, or no object at all.
  const char* bad[] = {
      R"({"date":"2026-13-01","seconds":60,"kind":"scale"})",
      R"({"date":"2026-01-05","seconds":60,"kind":"scale","lowest":99})",
      R"({"date":"2026-01-05","seconds":"60","kind":"scale"})",
      R"({"date":"2026-01-05","seconds":60,"kind":{"a":1}})",
      R"([1,2,3])",
      R"(17)",
  };
  for (const char* b : bad) {
    SCOPED_TRACE(b);
    // Clears away the journal and the kept copy of the case before, so the screen's message counts
    // one entry each time.
    freshDocuments();
    const std::string file = "[" + good1 + "," + b + "," + good2 + "]";
    writeFile("practicelog.json", file);
    launch();
    openProgress();
    run("assert hidden \"" + std::string(SceneProgress::kEmptyText) + "\"\n"
        "assert visible \"1 entry of your journal could not be read and is kept aside. Everything else is here.\"\n"
        "assert visible \"DAYS IN A ROW: 2    BEST RUN: 2\"");
    // The file as it was is kept beside it.
    EXPECT_EQ(JsonStore(dir).readText("practicelog.json.corrupt"), file);
    // The next visit joins the two that could be read.
    run("back\nwait 400\npractise scale \"Foundation\" 40 160\nwait 65000\nback\nwait 400");
    const auto journal = readJson("practicelog.json");
    // Two good entries and the new visit: the bad one is not written back into the journal.
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[0]["seconds"], 120);
    EXPECT_EQ(journal[1]["seconds"], 90);
  }
}

TEST(PracticeLog, FoldingWeighsAccuracyByTheSecondsThatHadItAndCarriesThatWeight) {
  const Day today = *parseDay("2026-12-24");
  // 100 days is past the 90 that stay as they are, and 800 is past the two years that are kept by
  // day.
  for (int back : {100, 800}) {  // folded by day, and by month
    SCOPED_TRACE(back);
    const Day d = today - days{back};
    JournalEntry tuned = visit(d, 60), plain = visit(d, 3000), later = visit(d, 600);
    tuned.accuracy = 0.9;
    later.accuracy = 0.5;
    PracticeLog log;
    log.setEntries({tuned, plain, later});
    // (54 + 300) / 660 is about 0.536. The plain visit has no accuracy, so its 3000 seconds must
    // not weigh in, and a simple mean of the two values would give 0.7.
    const double expected = (0.9 * 60 + 0.5 * 600) / 660;
    const auto before = log.accuracyPerWeek(d, 1);
    ASSERT_TRUE(before.back());
    EXPECT_NEAR(*before.back(), expected, 1e-9);
    log.fold(today);
    ASSERT_EQ(log.entries().size(), 1u);
    const JournalEntry& folded = log.entries()[0];
    ASSERT_TRUE(folded.accuracy);
    EXPECT_NEAR(*folded.accuracy, expected, 1e-9);
    EXPECT_EQ(folded.seconds, 3660);
    // The entry lasts 60 + 3000 + 600 = 3660 seconds, but its accuracy rests on 660 of them. Both
    // numbers have to be kept for a later fold to come out right.
    EXPECT_EQ(folded.accuracyWeight(), 660);
    // The weight survives the file and a later fold with another tuned visit.
    auto again = journalEntryFromJson(toJson(folded));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, folded);
    JournalEntry more = visit(d, 660);
    more.accuracy = 0.2;
    // The folded entry meets a new visit of the same day: (354 + 132) / 1320 is about 0.368.
    // Weighed by its full 3660 seconds instead, the folded part would pull the result to about
    // 0.485.
    log.setEntries({folded, more});
    log.fold(today);
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_NEAR(*log.entries()[0].accuracy, (expected * 660 + 0.2 * 660) / 1320, 1e-9);
  }
}

TEST(PracticeLog, TheCsvNamesTheNotesAndKeepsNamesFromRunningAsFormulas) {
  PracticeLog log;
  std::vector<JournalEntry> e;
  // The first four begin with a sign that a spreadsheet may take for a formula. The last has its
  // equals sign inside the name and must come out unchanged.
  for (const char* name : {"=HYPERLINK(\"x\")", "+1", "-2", "@SUM(A1)", "Foundation", "a=b"})
    e.push_back(visit(*parseDay("2026-03-01"), 60, 40, 47, name));
  log.setEntries(e);
  const std::string csv = log.csv();
  EXPECT_EQ(csv.substr(0, csv.find('\r')),
            "date,time,seconds,kind,name,hash,lowest,lowest note,highest,highest note,accuracy,visits");
  // The apostrophe goes inside the quotes, before the name, and a quote within a name is doubled.
  const std::string cells[] = {"\"'=HYPERLINK(\"\"x\"\")\"", "\"'+1\"", "\"'-2\"", "\"'@SUM(A1)\"", "\"Foundation\"",
                               "\"a=b\""};
  // After the name come an empty hash, key 40 as C4, key 47 as G4, an empty accuracy and one
  // visit. The match runs to the line end, so an extra column would fail it.
  for (const std::string& cell : cells)
    EXPECT_NE(csv.find(std::string(",") + cell + ",,40,C4,47,G4,,1\r\n"), std::string::npos) << cell;
}

TEST(PracticeLog, MonthsFoldedTwoYearsAgoStillCountInTheBestRun) {
  const Day today = *parseDay("2026-12-24");
  PracticeLog log;
  std::vector<JournalEntry> e;
  // 300 days in a row, from 1100 back to 801 days ago, so all of them lie beyond two years. They
  // cross several month ends, and the run has to join up from one folded month to the next.
  for (int back = 1100; back > 1100 - 300; --back) e.push_back(visit(today - days{back}, 300));
  log.setEntries(e);
  log.fold(today);
  for (auto& f : log.entries()) EXPECT_EQ(f.kind, "month");
  EXPECT_EQ(log.bestRun(), 300);
  // A second log filled through JSON shows that the days practised are part of what is stored for
  // a month.
  PracticeLog reread;
  std::vector<JournalEntry> back;
  for (auto& f : log.entries()) back.push_back(*journalEntryFromJson(toJson(f)));
  reread.setEntries(back);
  EXPECT_EQ(reread.bestRun(), 300);
}

TEST(ProgressScreen, TheRangeAxisNamesTheNotesSungAndTheCsBetween) {
  // The expected keys list the two ends first and then the Cs between that have room, measured in
  // units. In the last case C3 is 8 keys * 2 = 16 units from the lower end and gets its label,
  // while C6 is 8 units from the top and does not.
  struct Case {
    int lowest, highest;
    float unitsPerKey;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {28, 52, 4, {28, 52, 40}},      // C3 to C5: C4 between
      {30, 47, 5, {30, 47, 40}},      // D3 to G4
      {38, 41, 5, {38, 41}},          // C4 too close to both ends for its label
      {47, 47, 5, {47}},              // one note
      {20, 68, 2, {20, 68, 28, 40, 52}},  // C6 is 4 keys below the top: no room
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lowest);
    EXPECT_EQ(SceneProgress::rangeLabelKeys(c.lowest, c.highest, c.unitsPerKey), c.keys);
  }
}

TEST_F(ProgressTest, APracticeVisitAddsOneEntryWithItsRange) {
  launch();
  run("practise scale \"Foundation\" 40 160\nwait 65000\nback\nwait 400");
  const auto journal = readJson("practicelog.json");
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0]["name"], "Foundation");
  EXPECT_EQ(journal[0]["kind"], "scale");
  // At least, because the visit lasts a little longer than the 65 seconds of the wait.
  EXPECT_GE(journal[0]["seconds"].get<int>(), 65);
  EXPECT_EQ(journal[0]["lowest"], 40);
  // The scale starts on key 40 and reaches 47; a later repetition may go higher, so this is a
  // lower limit.
  EXPECT_GE(journal[0]["highest"].get<int>(), 47);
  EXPECT_EQ(journal[0]["date"], formatDay(localToday()));
}

TEST_F(ProgressTest, AnEmptyJournalSaysWhatToDoAndASeededOneExportsAsCsv) {
  launch();
  openProgress();
  run(std::string("assert visible \"") + SceneProgress::kEmptyText + "\"");
  freshDocuments();
  std::vector<JournalEntry> e;
  const Day today = localToday();
  // Every third day from 0 to 39 gives 14 visits. The name holds quotes and a comma, the
  // characters that break a careless CSV.
  for (int back = 0; back < 40; back += 3) e.push_back(visit(today - days{back}, 200, 30, 50, "BASS day \"1\", warm"));
  seed(e);
  launch();
  openProgress();
  run("assert hidden \"" + std::string(SceneProgress::kEmptyText) + "\"\nassert visible \"ROUTINES PRACTISED MOST\"");
  run("tap \"EXPORT CSV\"\nwait 100");
  ASSERT_TRUE(exists("practicelog.csv"));
  // Python's csv module reads every row back.
  const std::string script = "python3 -c \"import csv,sys; r=list(csv.reader(open(sys.argv[1]))); "
                             "assert r[0][0]=='date' and len(r)==" + std::to_string(e.size() + 1) +
                             " and r[1][4]=='BASS day \\\"1\\\", warm', r[1]\" " + (dir / "practicelog.csv").string();
  // A failed assert makes Python exit with a code other than 0. Column 4 of the first row after
  // the header is the name, and the row count includes the header. This needs python3 on the path.
  EXPECT_EQ(std::system(script.c_str()), 0);
}

TEST_F(ProgressTest, TheScreenShowsTheJournalAsStoredEachTimeItAppears) {
  launch();
  // The dashboard names its door, in the panel and in its help.
  run("tap \"DASHBOARD\"\nwait 400\nassert scene sceneintro\nassert visible \"PROGRESS >\"");
  EXPECT_NE(std::string(SceneIntro::helpText()).find("PROGRESS >\n"), std::string::npos);
  run("tap \"PROGRESS >\"\nwait 400\nassert scene sceneprogress");
  run("assert visible \"" + std::string(SceneProgress::kEmptyText) + "\"\nback\nwait 400\nassert scene sceneintro");
  // A visit from C4 up to G4 and on, then the screen again.
  run("practise scale \"Foundation\" 40 160\nwait 65000\nback\nwait 400");
  // The same running app has already shown this screen with an empty journal, so it must take in
  // the new visit when it appears again.
  openProgress();
  run("assert hidden \"" + std::string(SceneProgress::kEmptyText) + "\"\n"
      "assert visible \"DAYS IN A ROW: 1    BEST RUN: 1\"\n"
      "assert visible \"" + SceneProgress::kLegendText + "\"\n"
      "assert visible \"29 days ago\"\nassert visible \"C4\"\nassert visible \"G4\"");
}

TEST_F(ProgressTest, LongNamesAndTheLastRowsFitAndTheExportSaysWhereItWent) {
  std::vector<JournalEntry> e;
  const Day today = localToday();
  const std::string longName = "A routine with a name far longer than the row has room for";
  for (int i = 0; i < 3; ++i) e.push_back(visit(today - days{i}, 200, 30, 50, i == 0 ? longName : "R" + std::to_string(i)));
  seed(e);
  launch();
  openProgress();
  auto& progress = scene<SceneProgress>("sceneprogress");
  // A long name ends before its count.
  auto count = app->findVisibleText("1 visit");
  ASSERT_TRUE(count);
  std::shared_ptr<Text> name;
  // Looked up by its beginning, since the row may show the name cut short.
  for (auto& t : app->visibleTexts())
    if (t->text().rfind("A routine with", 0) == 0) name = t;
  ASSERT_TRUE(name);
  EXPECT_LT(name->contentBounds().xMax, app->findVisibleText("1 visit")->contentBounds().xMin);
  // Scrolled to its end, the last row stands clear of the foot shade.
  ScrollView& box = progress.content();
  box.scrollToEnd();
  run("wait 50");
  std::shared_ptr<Text> last;
  for (auto& t : app->visibleTexts())
    if (t->text() == "R2") last = t;
  ASSERT_TRUE(last);
  // Turns the top of the scroll frame into the coordinates that contentBounds() uses, so the two
  // can be compared. The last row must then end 24 units above the bottom of the frame, with half
  // a unit for rounding.
  const float frameTop = box.contentTransform().apply({0, 0}).y;
  EXPECT_LE(last->contentBounds().yMax, frameTop + box.frameHeight() - 24 + 0.5f);

  // The desktop keeps the file and names its full path, on the screen.
  const size_t from = app->events().size();
  run("tap \"EXPORT CSV\"\nwait 1200");
  auto toasts = eventsOf("toast", from);
  ASSERT_EQ(toasts.size(), 1u);
  const std::string path = (dir / SceneProgress::kCsvFile).string();
  EXPECT_EQ(toasts[0]["text"], "Journal saved as\n" + path);
  const auto box2 = mydata().practicelog ? app->app().context().toast->group()->contentBounds() : DisplayObject::Bounds{};
  // The full path can be long, so the toast must still fit the 360 units of width and the height
  // of the content.
  EXPECT_GE(box2.xMin, 0);
  EXPECT_LE(box2.xMax, 360);
  EXPECT_LE(box2.yMax, app->rt().contentHeight());
  // A phone hands it to its share sheet, with nothing left to say.
  app->native().setShareSheet(true);
  const size_t shared = app->events().size();
  run("tap \"EXPORT CSV\"\nwait 100");
  EXPECT_EQ(app->native().sharedFiles(), std::vector<std::string>{path});
  EXPECT_TRUE(eventsOf("toast", shared).empty());
}
