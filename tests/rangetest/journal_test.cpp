// The range tests in the practice journal: stored in its list, read back
// apart from the visits, so no plot, run or fold takes them for practice.
#include <gtest/gtest.h>

#include <filesystem>

#include "catalogue/practicelog.h"
#include "tests/support/app_fixture.h"

using namespace trillora;

TEST(RangeTestsInTheJournal, AreKeptApartFromTheVisitsAndSurviveALoad) {
  const auto dir = std::filesystem::temp_directory_path() / ("trillora-rangejournal-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  JsonStore store(dir);
  const Day today = localToday();
  PracticeLog log;
  JournalEntry visit;
  visit.date = formatDay(today);
  visit.time = "09:00";
  visit.seconds = 600;
  visit.kind = "scale";
  visit.name = "Foundation";
  visit.lowest = 30;
  visit.highest = 40;
  ASSERT_TRUE(log.add(store, visit, today));
  ASSERT_TRUE(log.addRangeTest(store, 20, 52));

  PracticeLog read;
  read.load(store);
  ASSERT_EQ(read.entries().size(), 1u);
  ASSERT_EQ(read.rangeTests().size(), 1u);
  EXPECT_EQ(read.rangeTests()[0].lowest, 20);
  EXPECT_EQ(read.rangeTests()[0].highest, 52);
  EXPECT_EQ(read.rangeTests()[0].date, formatDay(today));
  // The sung range of the week is what was practised, not what was tested.
  const auto weeks = read.rangePerWeek(today, 1);
  EXPECT_EQ(weeks.back().lowest, 30);
  EXPECT_EQ(weeks.back().highest, 40);
  EXPECT_DOUBLE_EQ(read.minutesPerDay(today, 1).back(), 10.0);
  const auto testedWeeks = read.testedRangePerWeek(today, 1);
  EXPECT_EQ(testedWeeks.back().lowest, 20);
  EXPECT_EQ(testedWeeks.back().highest, 52);
  // A visit added later keeps the test in the file.
  ASSERT_TRUE(read.add(store, visit, today));
  PracticeLog again;
  again.load(store);
  EXPECT_EQ(again.entries().size(), 2u);
  EXPECT_EQ(again.rangeTests().size(), 1u);
  std::filesystem::remove_all(dir);
}

namespace trillora::testing {

class RangeTestsOnTheProgressScreen : public AppFixture {};

TEST_F(RangeTestsOnTheProgressScreen, StandOutlinedBesideTheRangeSung) {
  const std::string today = formatDay(localToday());
  writeFile("singerdata.json", R"({"voice":2,"gender":"male","seconds":600,"lowest":30,"highest":40,)"
                               R"("saveformat":"1.4","appversion":"2.1.0","ratecount":0,"splashhelp":"notnil"})");
  writeFile("practicelog.json", R"([{"date":")" + today + R"(","time":"09:00","seconds":600,"kind":"scale",)"
                                R"("name":"Foundation","lowest":30,"highest":40,"visits":1},)"
                                R"({"date":")" + today + R"(","time":"09:30","seconds":0,"kind":"range",)"
                                R"("lowest":20,"highest":52,"visits":1}])");
  start(options(360, 640));
  run("wait 1000\nopen sceneprogress\nwait 600\nassert visible \"Outlined: your range as measured by SING MY RANGE.\"\n"
      "assert visible \"E2\"\nassert visible \"C5\"");
}

}  // namespace trillora::testing
