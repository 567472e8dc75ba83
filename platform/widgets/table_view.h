// The table view: a scrolling list of rows drawn on demand. Only the rows that
// stand in the frame exist as display objects: a row is drawn (the render
// callback fills its group) as it scrolls into view and removed as it leaves,
// so a list of 10 000 rows costs what its visible rows cost.
//
// Each row has a height and a tint (the colour of its background band). A
// touch on a row is told to onRowTouch as one of:
//   Press   — the finger has rested on the row for kPressDelayMs (the row
//             shows its pressed tint);
//   Release — a pressed row's finger lifted on it;
//   Tap     — the finger lifted before the press delay;
//   Cancel  — a pressed row's touch turned into a drag (the list scrolls instead).
// A touch therefore ends in exactly one Tap or Release, or in neither when it
// dragged. A touch that stops a gliding list only stops it.
//
// Controls inside a row that claim touches (Button) take their own taps and
// hand drags to the list; a bare tap listener inside a row gets the row's tap
// as well as the row event.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/widgets/scroll_view.h"

namespace trillora {

class TableView : public Group {
 public:
  struct RowParams {
    float height = 0;                  // 0: the table's row height
    std::optional<Color> tint;         // absent: the table's row tint
    std::optional<Color> pressedTint;  // absent: the table's pressed tint
  };
  // What the render callback gets: the row's group (origin at the row's
  // top-left, the tint band already in it) and its size.
  struct Row {
    int index = 0;  // counts from 1
    Group& group;
    float width = 0, height = 0;
  };
  struct RowTouchEvent {
    enum class Phase { Press, Release, Tap, Cancel } phase;
    int row = 0;       // counts from 1
    float x = 0, y = 0;  // in the row's units (from its top-left)
  };
  struct Options {
    float x = 0, y = 0;  // the frame's top-left corner in the parent's units
    float width = 360, height = 320;
    float rowHeight = 40;
    Color rowTint = Color::rgb(0, 0, 0, 0);
    Color pressedTint = Color::rgb(0.65f, 0.49f, 0, 0.45f);
    std::optional<Color> lineColor;  // a hairline under every row
    Paint background = Paint::none();
    bool hideScrollBar = false;
    float topShade = 0, footShade = 0;
    Color shadeColor = Color::rgb(0, 0, 0);
    bool bounce = true;
    std::function<void(Row&)> onRowRender;
    std::function<void(const RowTouchEvent&)> onRowTouch;
  };

  static std::shared_ptr<TableView> create(Runtime& rt, Group& parent, Options options);
  TableView(Runtime& rt, Options options);  // use create()
  const char* kind() const override { return "tableView"; }

  // --- rows ---
  void insertRow();
  void insertRow(const RowParams& p);
  void insertRows(int count);
  void insertRows(int count, const RowParams& p);
  void deleteRow(int row);
  void deleteAllRows();
  int numRows() const { return int(params_.size()); }
  float rowTop(int row) const { return tops_[size_t(row - 1)]; }
  float rowHeightOf(int row) const { return tops_[size_t(row)] - tops_[size_t(row - 1)]; }
  // The row at a y of the content (0 when none).
  int rowAtContentY(float y) const;

  // Draws the visible rows again (the render callback runs for each).
  void reloadData();
  void reloadRow(int row);
  // Changes a row's tint (its band is recoloured at once if it is drawn).
  void setRowTint(int row, Color tint);

  // --- scrolling ---
  // Scrolls so that the row stands at the top of the frame (as far as the
  // list's end allows); ms 0 jumps.
  void scrollToRow(int row, double ms = 0, std::function<void()> done = {});
  void scrollToY(float y, double ms = 0, std::function<void()> done = {}) { view_->scrollToY(y, ms, std::move(done)); }
  void scrollToTop(double ms = 0, std::function<void()> done = {}) { view_->scrollToTop(ms, std::move(done)); }
  void scrollToEnd(double ms = 0, std::function<void()> done = {}) { view_->scrollToEnd(ms, std::move(done)); }
  float scrollY() const { return view_->scrollY(); }
  int firstVisibleRow() const;  // the row at the frame's top (0 with no rows)
  ScrollView& scrollView() { return *view_; }

  // --- what is drawn ---
  int renderedRowCount() const { return int(rendered_.size()); }
  // The row's group while it is drawn, else nullptr.
  std::shared_ptr<Group> rowGroup(int row) const;

  static constexpr double kPressDelayMs = 110;

 protected:
  void onRemoved() override;

 private:
  struct Drawn {
    int index;
    std::shared_ptr<Group> group;
    std::shared_ptr<Rect> band;
  };
  void updateVisibleRows();
  Drawn drawRow(int row);
  void paintRow(Drawn& d);
  void clearRendered();
  Drawn* drawn(int row);
  void onGesture(const TouchEvent& e, ScrollGesture g, bool wasMoving);
  void cancelPress();
  void sendRowEvent(RowTouchEvent::Phase phase, const TouchEvent* e);
  Color tintOf(int row) const;

  Runtime* rt_;
  Options options_;
  std::shared_ptr<ScrollView> view_;
  std::vector<RowParams> params_;
  std::vector<float> tops_{0.f};  // tops_[i]: the top of row i + 1; back(): the content's height
  std::deque<Drawn> rendered_;     // contiguous rows, in order
  bool inRender_ = false;
  // The touch on a row, until it taps, releases or drags.
  int touchRow_ = 0;
  bool pressed_ = false;
  float touchX_ = 0, touchY_ = 0;
  TimerHandle pressTimer_;
};

}  // namespace trillora
