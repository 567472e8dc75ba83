/*
 * Turns a PickerWheel by finger, by scrollToRow and by turnPickerTo, and checks which row a column
 * reports. Columns and rows count from 1, and value() is empty while a column turns, so the tests
 * advance the host until it rests before they read the final row. The fixture collects onSettle
 * calls as (column, row) pairs. The last test stands apart from the fixture and watches which
 * labels a long column asks for.
 */
#include <gtest/gtest.h>

#include <set>

#include "gestures.h"
#include "platform/widgets/picker_wheel.h"
#include "platform/widgets/widget_driver.h"

using namespace trillora;
using namespace trillora::testing;

namespace {

// Numbers from 1 to match the picker's rows, so the text of row 73 in the third column is "key
// 73".
std::vector<std::string> labels(const std::string& prefix, int n) {
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

// The scale picker's shape: SCALE, B.P.M. and BASE columns, five rows of 32 in view.
struct PickerFixture : ::testing::Test {
  HeadlessHost host{360, 640, "/nonexistent-assets"};
  Runtime& rt = host.runtime();
  std::shared_ptr<PickerWheel> picker;
  std::vector<std::pair<int, int>> settled;

  void SetUp() override {
    PickerWheel::Options o;
    o.y = 200;
    // The number after each list is the column's start row: 4, 11 and 73.
    o.columns = {{labels("scale ", 25), 4, 170, TextAlign::Left},
                 {labels("", 26), 11, 80},
                 {labels("key ", 88), 73, 0}};
    o.onSettle = [this](int c, int r) { settled.emplace_back(c, r); };
    picker = PickerWheel::create(rt, rt.stage(), o);
  }
  // Taken from the picker's own bounds, so a touch lands on the column whatever width it was
  // given.
  float columnX(int c) {
    auto b = picker->columnBounds(c);
    return (b.xMin + b.xMax) / 2;
  }
};

TEST_F(PickerFixture, StartsOnItsStartRowsWithTheirLabels) {
  EXPECT_EQ(picker->value(1), 4);
  EXPECT_EQ(picker->value(2), 11);
  EXPECT_EQ(picker->value(3), 73);
  EXPECT_EQ(picker->selectedLabel(3), "key 73");
  EXPECT_FLOAT_EQ(picker->pickerHeight(), 160);
  EXPECT_EQ(picker->value(4), std::nullopt);  // no such column
}

TEST_F(PickerFixture, AFlingReportsNoValueUntilItSettlesOnARow) {
  drag(host, 1, columnX(3), 340, columnX(3), 220, 70);  // a quick flick upwards
  ASSERT_TRUE(picker->moving(3));
  int frames = 0;
  // The frame limit ends the loop if the column never comes to rest; the check on value() below
  // then fails instead of the test hanging.
  while (picker->moving(3) && frames < 600) {
    EXPECT_EQ(picker->value(3), std::nullopt);
    // The row nearest the band, and its label, can be read all along.
    int r = picker->selectedRow(3);
    EXPECT_EQ(picker->label(3, r), "key " + std::to_string(r));
    host.advance(Runtime::kFrameMs);
    ++frames;
  }
  ASSERT_TRUE(picker->value(3).has_value());
  // The finger moved 120, which is 3.75 rows of 32, so a row beyond 77 can only come from the spin
  // after release.
  EXPECT_GT(*picker->value(3), 73 + 4);  // spun on beyond what the finger moved
  // One report for the whole spin: the rows passed on the way raise none.
  EXPECT_EQ(settled, (std::vector<std::pair<int, int>>{{3, *picker->value(3)}}));
  EXPECT_EQ(picker->value(1), 4);  // the other columns never moved
  EXPECT_FALSE(rt.animating());
}

TEST_F(PickerFixture, ScrollingAColumnToRow73Over800msEndsOnRow73) {
  // Without a duration the column is on its row at once, with no need to advance the host.
  picker->scrollToRow(3, 1);
  ASSERT_EQ(picker->value(3), 1);
  bool done = false;
  picker->scrollToRow(3, 73, 800, [&] { done = true; });
  host.advance(400);
  EXPECT_EQ(picker->value(3), std::nullopt);
  EXPECT_GT(picker->selectedRow(3), 1);
  EXPECT_FALSE(done);
  host.advance(410);
  EXPECT_TRUE(done);
  EXPECT_EQ(picker->value(3), 73);
  EXPECT_EQ(picker->selectedLabel(3), "key 73");
}

TEST_F(PickerFixture, TapsTurnARowIntoTheBandAndEndsHoldTheirLastRow) {
  // Rows 2 below the band's middle (y = 200 + 80) are one row height apart.
  tap(host, 1, columnX(2), 280 + 64);
  advanceUntil(host, [&] { return !picker->moving(2); });
  EXPECT_EQ(picker->value(2), 13);
  tap(host, 2, columnX(2), 280 - 32);
  advanceUntil(host, [&] { return !picker->moving(2); });
  EXPECT_EQ(picker->value(2), 12);

  picker->scrollToRow(2, 25);
  // The finger rises 140, more than four rows, with one row left to go. Resting 120 ms rules out a
  // fling, so what still moves afterwards is the column returning to row 26.
  drag(host, 3, columnX(2), 350, columnX(2), 210, 400, 120);  // well past the last row
  EXPECT_EQ(picker->value(2), std::nullopt);
  advanceUntil(host, [&] { return !picker->moving(2); });
  EXPECT_EQ(picker->value(2), 26);
}

TEST_F(PickerFixture, TheDriverTurnsTheTopMostVisiblePickerByTouches) {
  PickerWheel::Options o;
  o.y = 420;
  o.columns = {{labels("x", 10)}};
  // Created later than the fixture's picker, so it would be the topmost one if it were visible.
  auto hidden = PickerWheel::create(rt, rt.stage(), o);
  hidden->isVisible = false;
  EXPECT_EQ(topPickerWheel(rt), picker);
  int id = 100;
  for (auto [column, row] : std::vector<std::pair<int, int>>{{3, 88}, {3, 1}, {1, 6}, {2, 26}, {3, 40}}) {
    SCOPED_TRACE(std::to_string(column) + " " + std::to_string(row));
    EXPECT_EQ(turnPickerTo(host, *picker, column, row, id), std::nullopt);
    EXPECT_EQ(picker->value(column), row);
  }
  // An empty result means the turn worked. Column 3 ends at row 88 and there is no column 0, so
  // both of these must return something.
  EXPECT_NE(turnPickerTo(host, *picker, 3, 89, id), std::nullopt);
  EXPECT_NE(turnPickerTo(host, *picker, 0, 1, id), std::nullopt);
}

TEST_F(PickerFixture, RemovingThePickerMidSpinIsSafe) {
  drag(host, 1, columnX(1), 340, columnX(1), 220, 70);
  host.advance(50);
  ASSERT_TRUE(picker->moving(1));
  picker->removeSelf();
  picker.reset();
  // Long enough for leftover frame work to show itself; a removed picker must not report a settle
  // either.
  host.advance(3000);
  EXPECT_FALSE(rt.animating());
  EXPECT_TRUE(settled.empty());
}

// A column that gives its labels row by row is asked only for the rows that
// come into view, however many it has, and reads like one given whole.
TEST(PickerWheelRows, ALongColumnAsksOnlyForTheLabelsInView) {
  HeadlessHost host{360, 640, "/nonexistent-assets"};
  Runtime& rt = host.runtime();
  std::set<int> asked;
  PickerWheel::Options o;
  PickerWheel::Column many;
  many.rows = 20000;
  many.startRow = 12000;
  many.labelOf = [&](int row) {
    // A set, so asking for the same row again does not raise the count.
    asked.insert(row);
    return "row " + std::to_string(row);
  };
  o.columns = {many};
  auto picker = PickerWheel::create(rt, rt.stage(), o);
  EXPECT_EQ(picker->numRows(1), 20000);
  EXPECT_EQ(picker->selectedLabel(1), "row 12000");
  ASSERT_FALSE(asked.empty());
  EXPECT_LE(asked.size(), 7u) << "the five in view and one beyond each edge";
  // Five rows around 12000 are 11998 to 12002, and one beyond each edge makes 11997 to 12003; the
  // limits leave one row to spare.
  EXPECT_GE(*asked.begin(), 11996);
  EXPECT_LE(*asked.rbegin(), 12004);

  picker->scrollToRow(1, 20000, 300);
  for (int f = 0; f < 40; ++f) host.advance(Runtime::kFrameMs);
  EXPECT_EQ(picker->value(1), 20000);
  EXPECT_EQ(picker->label(1, 20000), "row 20000");
  // Past the last row the answer is empty and not what labelOf would have made, "row 20001".
  EXPECT_EQ(picker->label(1, 20001), "");
  EXPECT_LT(asked.size(), 20000u / 4) << "a turn across the column does not ask for every row";
}

}  // namespace
