/*
 * Checks that a TableView keeps display groups only for rows in view, draws them through
 * onRowRender as they are needed, and turns touches into row events or scrolling. The fixture's
 * make() builds a list whose callbacks count the draws and collect (phase, row) pairs, which the
 * tests compare after each gesture. Tests that need other callbacks build their own table, and
 * rows are inserted after the table is created. Rows count from 1.
 */
#include <gtest/gtest.h>

#include "gestures.h"
#include "platform/widgets/button.h"
#include "platform/widgets/table_view.h"

using namespace trillora;
using namespace trillora::testing;
using RowPhase = TableView::RowTouchEvent::Phase;

namespace {

struct TableFixture : ::testing::Test {
  HeadlessHost host{360, 640, "/nonexistent-assets"};
  Runtime& rt = host.runtime();
  std::shared_ptr<TableView> table;
  std::vector<std::pair<RowPhase, int>> events;
  int renders = 0;

  // A 400 tall list at (0, 100), rows 40 tall: ten in view.
  void make(int rows) {
    TableView::Options o;
    o.y = 100;
    o.width = 360;
    o.height = 400;
    o.rowHeight = 40;
    o.onRowRender = [this](TableView::Row& row) {
      // Counts every draw, first or repeated, so the difference between two readings tells how
      // many rows an action redrew.
      ++renders;
      rt.newText(row.group, "row " + std::to_string(row.index), 18, row.height / 2, "TrilloraFont", 14);
    };
    o.onRowTouch = [this](const TableView::RowTouchEvent& e) { events.emplace_back(e.phase, e.row); };
    table = TableView::create(rt, rt.stage(), o);
    table->insertRows(rows);
  }
  // Screen y of the middle of a row in view.
  float rowY(int row) { return 100 + table->rowTop(row) - table->scrollY() + 20; }
};

TEST_F(TableFixture, TenThousandRowsKeepOnlyTheVisibleOnesAsDisplayObjects) {
  make(10000);
  EXPECT_EQ(table->renderedRowCount(), 10);
  EXPECT_EQ(renders, 10);
  for (int i = 0; i < 5; ++i) {
    drag(host, 10 + i, 180, 480, 180, 120, 60);
    host.advance(200);
    // Ten rows fill the frame exactly, but a scroll that stops part way into a row shows a piece
    // of one at each edge, which makes eleven.
    EXPECT_LE(table->renderedRowCount(), 11);
    EXPECT_LE(table->scrollView().content().numChildren(), 11u);
  }
  advanceUntil(host, [&] { return !table->scrollView().moving(); });
  EXPECT_GT(table->firstVisibleRow(), 30);
  table->scrollToRow(5000);
  EXPECT_EQ(table->firstVisibleRow(), 5000);
  ASSERT_NE(table->rowGroup(5000), nullptr);
  EXPECT_EQ(table->rowGroup(1), nullptr);
  EXPECT_LE(table->scrollView().content().numChildren(), 11u);
  EXPECT_LT(renders, 400);  // drawn on demand, not all 10 000
}

TEST_F(TableFixture, ATouchEndsInATapOrARelease_ADragScrollsInstead) {
  make(50);
  struct Case {
    const char* name;
    std::function<void()> gesture;
    // The exact events in order; an empty list means the gesture must raise none.
    std::vector<std::pair<RowPhase, int>> want;
    bool scrolls;
  };
  std::vector<Case> cases = {
      {"quick tap", [&] { tap(host, 1, 100, rowY(3)); }, {{RowPhase::Tap, 3}}, false},
      {"press held and released", [&] { tap(host, 2, 100, rowY(4), 300); }, {{RowPhase::Press, 4}, {RowPhase::Release, 4}}, false},
      {"quick drag", [&] { drag(host, 3, 100, rowY(8), 100, rowY(2), 90, 100); }, {}, true},
      {"press, then drag", [&] {
         // Read once before the touch, because rowY(6) changes as soon as the list scrolls.
         float y0 = rowY(6);
         host.touch(4, TouchPhase::Began, 100, y0);
         // The rest before moving is long enough for a Press to be reported, so the drag that
         // follows has to end it with Cancel. The quick drag above moves at once and raises
         // neither.
         host.advance(200);
         for (int i = 1; i <= 10; ++i) {
           host.advance(Runtime::kFrameMs);
           host.touch(4, TouchPhase::Moved, 100, y0 - 20.f * float(i));
         }
         host.advance(100);
         host.touch(4, TouchPhase::Ended, 100, y0 - 200);
       }, {{RowPhase::Press, 6}, {RowPhase::Cancel, 6}}, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the top, since the scroll check compares with 0 and the rows used must
    // be in view.
    table->scrollToTop();
    events.clear();
    c.gesture();
    host.advance(1500);
    EXPECT_EQ(events, c.want);
    EXPECT_EQ(table->scrollY() > 0, c.scrolls);
  }
}

TEST_F(TableFixture, APressShowsThePressedTintAndATouchThatStopsAGlideTapsNothing) {
  make(200);
  table->setRowTint(2, Color::rgb(0, 0, 1, 0.5f));
  // The tint is on the row group's first child. The cast checks nothing, so this holds only while
  // that child is a Rect.
  auto band = [&](int row) { return static_cast<Rect*>(table->rowGroup(row)->children()[0].get()); };
  EXPECT_FLOAT_EQ(band(2)->fill.color.b, 1);
  host.touch(1, TouchPhase::Began, 100, rowY(2));
  host.advance(200);
  EXPECT_FLOAT_EQ(band(2)->fill.color.r, 0.65f);  // the pressed tint: gold
  host.touch(1, TouchPhase::Ended, 100, rowY(2));
  EXPECT_FLOAT_EQ(band(2)->fill.color.b, 1);

  drag(host, 2, 180, 480, 180, 140, 60);
  host.advance(100);
  ASSERT_TRUE(table->scrollView().moving());
  events.clear();
  // The finger lands on a gliding list, so it stops the glide and must not count as a tap on the
  // row under it.
  tap(host, 3, 100, 300);
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(table->scrollView().moving());
}

TEST_F(TableFixture, ScrollsToARowOverATimeAndRedrawsRowsOnRequest) {
  make(300);
  bool done = false;
  table->scrollToRow(73, 800, [&] { done = true; });
  host.advance(400);
  EXPECT_FALSE(done);
  host.advance(420);
  EXPECT_TRUE(done);
  EXPECT_EQ(table->firstVisibleRow(), 73);
  EXPECT_FLOAT_EQ(table->scrollY(), table->rowTop(73));
  table->scrollToRow(1000);  // past the end: the last rows fill the frame
  EXPECT_FLOAT_EQ(table->scrollY(), table->scrollView().maxScrollY());

  int before = renders;
  table->reloadData();
  // Only the rows drawn at the moment are rendered again, not all 300.
  EXPECT_EQ(renders - before, table->renderedRowCount());
  // The list is at its end, so row 300 is drawn and costs one more render.
  table->reloadRow(300);
  EXPECT_EQ(renders - before, table->renderedRowCount() + 1);
  table->reloadRow(1);  // not drawn: nothing to do
  EXPECT_EQ(renders - before, table->renderedRowCount() + 1);
}

TEST_F(TableFixture, AButtonInARowTakesItsTapAndHandsADragToTheList) {
  int buttonTaps = 0;
  TableView::Options o;
  o.y = 100;
  o.height = 400;
  o.onRowRender = [&](TableView::Row& row) {
    Button::Options b;
    b.x = 320;
    // Positions are relative to the row's group, so half the row height centres the button in its
    // row.
    b.y = row.height / 2;
    b.width = 40;
    b.height = 30;
    b.onTap = [&] { ++buttonTaps; };
    Button::create(rt, row.group, b);
  };
  o.onRowTouch = [&](const TableView::RowTouchEvent& e) { events.emplace_back(e.phase, e.row); };
  table = TableView::create(rt, rt.stage(), o);
  table->insertRows(100);
  tap(host, 1, 320, rowY(2));
  EXPECT_EQ(buttonTaps, 1);
  EXPECT_TRUE(events.empty());
  // Starts on a button and moves up six rows, 240 in all; the check for more than 150 leaves room
  // for the distance before scrolling sets in.
  drag(host, 2, 320, rowY(8), 320, rowY(2), 200, 100);
  EXPECT_EQ(buttonTaps, 1);
  EXPECT_GT(table->scrollY(), 150);
}

TEST_F(TableFixture, ACallbackMayDeleteRowsOrRemoveTheTable) {
  make(40);
  table->deleteRow(1);
  EXPECT_EQ(table->numRows(), 39);
  table->deleteAllRows();
  EXPECT_EQ(table->numRows(), 0);
  EXPECT_EQ(table->renderedRowCount(), 0);
  table->insertRows(40);
  EXPECT_EQ(table->renderedRowCount(), 10);

  // A row tap that closes the list: the list goes while its own touch is handled.
  TableView::Options o;
  o.y = 100;
  o.height = 400;
  // Watches the table without keeping it alive, so expired() shows that nothing owns it once the
  // tap has been handled.
  std::weak_ptr<TableView> weak;
  o.onRowTouch = [&](const TableView::RowTouchEvent&) {
    table->removeSelf();
    table.reset();
  };
  table = TableView::create(rt, rt.stage(), o);
  weak = table;
  table->insertRows(40);
  tap(host, 1, 100, 200);
  EXPECT_TRUE(weak.expired());

  // A render callback that removes the list while a fling draws new rows.
  int drawn = 0;
  // The options are used again, and the old handler would remove the table at a row touch before
  // the render callback could.
  o.onRowTouch = nullptr;
  o.onRowRender = [&](TableView::Row&) {
    // Equality makes the removal happen once even if more rows are drawn. The test keeps its
    // pointer this time, so removed() can still be asked at the end.
    if (++drawn == 14) table->removeSelf();
  };
  table = TableView::create(rt, rt.stage(), o);
  table->insertRows(400);
  drag(host, 2, 180, 480, 180, 120, 60);
  host.advance(2000);
  EXPECT_TRUE(table->removed());
  EXPECT_FALSE(rt.animating());
}

}  // namespace
