// The practice journal and the progress screen: an entry per visit, folding
// by day and month, a damaged journal, runs of days, the plots' data, the CSV
// export; the screen's empty state and its plots on seeded journals.
#include <cstdio>

#include "catalogue/practicelog.h"
#include "screens/sceneprogress.h"
#include "tests/support/app_fixture.h"

using namespace trillora;
using namespace trillora::testing;
using std::chrono::days;

namespace {

// Without a routine name this is a visit to the single scale Foundation; with one, its kind is
// routine and the name is the routine's. The time of day is fixed, so visits differ only in what
// the caller passes.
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

// launch() writes this before the app starts, so every launch, even after fresh documents, begins
// with the same singer.
const char* kProfile =
    R"({"voice":3,"gender":"male","saveformat":"1.4","appversion":"2.1.0","splashhelp":"notnil","swypehelp":"notnil","ratecount":-1})";

class ProgressTest : public AppFixture {
 protected:
  // Replaces the whole journal file, in the format toJson gives an entry.
  void seed(const std::vector<JournalEntry>& entries) {
    nlohmann::json list = nlohmann::json::array();
    for (auto& e : entries) list.push_back(toJson(e));
    writeFile("practicelog.json", list.dump());
  }
  // The profile has to be on disk before start(). The wait and the assertion make sure the splash
  // scene is up before a test goes on.
  FlowRunner& launch() {
    writeFile("singerdata.json", kProfile);
    start(options(360, 640));
    run("wait 600\nassert scene scenesplash");
    return *app;
  }
  // Goes straight to the scene without tapping through menus. The wait of 400 ms outlasts the 200
  // ms fade.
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
  // From the oldest day to today, 1096 days with two visits each, 2192 entries in all. The lengths
  // vary from day to day, so an entry lost or counted twice in folding would upset the total.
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
  // Entries stay in order of time: the oldest have become months, while today's second visit is
  // still a single one.
  EXPECT_EQ(log.entries().front().kind, "month");
  EXPECT_EQ(log.entries().back().kind, "scale");
  // The routine's visits survive folding.
  const auto top = log.topRoutines();
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0].first, "BASS day 1");
  // Routine visits fall on odd values of back, from 1 to 1095, which makes 548.
  EXPECT_EQ(top[0].second, (3 * 365 + 1) / 2);
  EXPECT_EQ(log.currentRun(today), 91 + 640);  // folded months no longer count days
  // Folding again changes nothing.
  auto once = log.entries();
  log.fold(today);
  EXPECT_EQ(log.entries(), once);
}

TEST(PracticeLog, RunsOfDaysBreakAtAGapAndTheBarsStandOnTheirDays) {
  const Day today = *parseDay("2026-03-01");
  PracticeLog log;
  std::vector<JournalEntry> e;
  // Days 0 to 2 make the current run of 3, day 3 is the gap, and days 4 to 7 make the best run of
  // 4. Day 39 stands alone.
  for (int back : {0, 1, 2, 4, 5, 6, 7, 39}) e.push_back(visit(today - days{back}, 120));
  e.push_back(visit(today - days{1}, 60));  // a second visit the same day
  log.setEntries(e);
  EXPECT_EQ(log.currentRun(today), 3);
  // A day without a visit doesn't end the run while yesterday had one; two days on, yesterday is
  // empty too and the run is 0.
  EXPECT_EQ(log.currentRun(today + days{1}), 3);  // today may still come
  EXPECT_EQ(log.currentRun(today + days{2}), 0);
  EXPECT_EQ(log.bestRun(), 4);
  const auto minutes = log.minutesPerDay(today, 30);
  // The last element is today. Yesterday's two visits add up to 180 seconds or 3 minutes, and
  // seven days of 2 minutes plus that extra minute give the total of 15.
  EXPECT_DOUBLE_EQ(minutes[29], 2);
  EXPECT_DOUBLE_EQ(minutes[28], 3);
  EXPECT_DOUBLE_EQ(minutes[26], 0);  // the gap
  double total = 0;
  for (double m : minutes) total += m;
  EXPECT_DOUBLE_EQ(total, 15);  // day 39 is beyond the 30
  const auto weeks = log.rangePerWeek(today, 26);
  EXPECT_EQ(weeks.back().lowest, 30);
  EXPECT_EQ(weeks.back().highest, 45);
}

TEST_F(ProgressTest, ADamagedJournalIsKeptAsideAndANewOneBegins) {
  // The array is never closed, so the file can't be parsed; its date is no real day either.
  writeFile("practicelog.json", "[{\"date\":\"2026-13-40\"}");
  JsonStore store(dir);
  PracticeLog log;
  log.load(store);
  EXPECT_TRUE(log.entries().empty());
  EXPECT_TRUE(exists("practicelog.json.corrupt"));
  // add() also writes the journal through the store, so the file under the old name now holds this
  // one entry.
  log.add(store, visit(localToday(), 65));
  EXPECT_EQ(readJson("practicelog.json").size(), 1u);
}

TEST_F(ProgressTest, APracticeVisitAddsOneEntryWithItsRange) {
  launch();
  run("practise scale \"Foundation\" 40 160\nwait 65000\nback\nwait 400");
  const auto journal = readJson("practicelog.json");
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0]["name"], "Foundation");
  EXPECT_EQ(journal[0]["kind"], "scale");
  // A lower bound, because the visit lasts at least the 65 seconds waited. The highest key is at
  // least 47, Foundation's top offset of 7 above key 40.
  EXPECT_GE(journal[0]["seconds"].get<int>(), 65);
  EXPECT_EQ(journal[0]["lowest"], 40);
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
  // Every third day from 0 to 39 gives 14 visits. The quotes and the comma in the name force the
  // export to quote and escape the field.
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
  // The exit status is 0 only if both assertions in the script hold: a header plus one row per
  // visit, 15 in all, and the name unchanged in the fifth column. It needs python3 on the path.
  EXPECT_EQ(std::system(script.c_str()), 0);
}
