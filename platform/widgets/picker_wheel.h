// The picker wheel: side-by-side columns of labelled rows, each turned by a
// finger to bring one row into the selection band across the middle. A drag
// turns a column, a fling spins it on, and it always comes to rest exactly on
// a row; a tap on a row above or below the band turns that row into it.
//
// While a column moves (dragged, spinning, settling or scrolled by code) it
// reports no value; the row nearest the band and its label can be read at any
// moment. Rows and columns count from 1. Only the few labels in view exist as
// text objects, reused as the column turns; a column may give its labels
// row by row, as they come into view.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/widgets/frame_driver.h"
#include "platform/widgets/scroll_physics.h"

namespace trillora {

class PickerWheel : public Group {
 public:
  struct Column {
    std::vector<std::string> labels;
    int startRow = 1;
    float width = 0;  // 0: an equal share of the width the sized columns leave
    TextAlign align = TextAlign::Center;
    std::string font;  // empty: the widget style's font
    float fontSize = 16;
    Color color = Color::rgb(1, 1, 1);
    float padding = 8;  // from the column's edge, for left and right alignment
    // Instead of `labels`: how many rows, and the label of row r (from 1),
    // asked for only when the row comes into view or label() reads it, so a
    // column of many rows costs nothing for the rows never shown.
    int rows = 0;
    std::function<std::string(int row)> labelOf;
  };
  struct Options {
    float x = 0, y = 0;  // top-left corner in the parent's units
    float width = 360;
    float rowHeight = 32;
    int visibleRows = 5;  // odd: the middle row is the selection
    std::optional<Paint> background;  // absent: the app's dark blue
    std::vector<Column> columns;
    // A column came to rest on a row (after a gesture or a scroll by code).
    std::function<void(int column, int row)> onSettle;
  };

  static std::shared_ptr<PickerWheel> create(Runtime& rt, Group& parent, Options options);
  PickerWheel(Runtime& rt, Options options);  // use create()
  const char* kind() const override { return "pickerWheel"; }

  int numColumns() const { return int(columns_.size()); }
  int numRows(int column) const;
  float rowHeight() const { return options_.rowHeight; }
  float pickerHeight() const { return options_.rowHeight * float(options_.visibleRows); }

  // The row the column rests on; nothing while it moves (or has no rows).
  std::optional<int> value(int column) const;
  // The row nearest the selection band now, moving or not (0 with no rows).
  int selectedRow(int column) const;
  std::string label(int column, int row) const;
  std::string selectedLabel(int column) const { return label(column, selectedRow(column)); }
  bool moving(int column) const;
  bool anyMoving() const;

  // Turns the column until the row sits in the band; ms 0 jumps. `done` runs
  // on arrival (not when a finger interrupts).
  void scrollToRow(int column, int row, double ms = 0, std::function<void()> done = {});

  // Where a row's middle stands now, in content (stage) units, and the
  // column's box there: what gestures aim at.
  Point rowCenter(int column, int row) const;
  Bounds columnBounds(int column) const;

 protected:
  void onRemoved() override;

 private:
  enum class Motion { Idle, Tracking, Dragging, Settling };
  struct ColumnState {
    Column spec;
    float left = 0, width = 0;
    std::shared_ptr<Group> group;  // clipped to the column
    std::shared_ptr<Rect> hit;
    std::vector<std::shared_ptr<Text>> pool;  // labels in view, reused
    std::vector<int> poolRow;                 // the row each pool label shows (-1 none)
    float pos = 0;  // the 0-based row at the band's middle (fractional while moving)
    Motion motion = Motion::Idle;
    float dragStartPos = 0, fingerRef = 0;
    VelocityTracker tracker;
    EasedMove move;
    std::function<void()> done;
  };
  bool onColumnTouch(size_t c, const TouchEvent& e);
  void settleTo(size_t c, float target, double ms, std::function<void()> done);
  void step(double t);
  void layoutColumn(size_t c);
  void arrived(size_t c);
  void updateFrames();
  const ColumnState* col(int column) const;
  static int rowCount(const ColumnState& s);
  static std::string rowLabel(const ColumnState& s, int row);  // row from 1

  Runtime* rt_;
  Options options_;
  std::vector<ColumnState> columns_;
  FrameDriver frames_;
};

}  // namespace trillora
