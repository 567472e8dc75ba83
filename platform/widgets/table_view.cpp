/*
 * Shows a long list by keeping display groups just for rows that meet the frame of an inner scroll
 * view. tops_ holds the row edges from 0 on, one more than there are rows, so row r spans
 * tops_[r-1] to tops_[r] and lookups are binary searches. Scrolling calls updateVisibleRows(),
 * which drops rows that left and draws those that entered, keeping rendered_ an unbroken run of
 * row numbers. Touches arrive as scroll gestures and become row events; row callbacks may remove
 * the table, so callers hold a reference to it and test removed().
 */
#include "platform/widgets/table_view.h"

#include <algorithm>

namespace trillora {

std::shared_ptr<TableView> TableView::create(Runtime& rt, Group& parent, Options options) {
  return parent.insert(std::make_shared<TableView>(rt, std::move(options)));
}

TableView::TableView(Runtime& rt, Options o) : rt_(&rt), options_(std::move(o)) {
  x = options_.x;
  y = options_.y;
  width = options_.width;
  height = options_.height;
  ScrollView::Options so;
  so.width = options_.width;
  so.height = options_.height;
  so.background = options_.background;
  so.hideScrollBar = options_.hideScrollBar;
  so.topShade = options_.topShade;
  so.footShade = options_.footShade;
  so.shadeColor = options_.shadeColor;
  so.bounce = options_.bounce;
  // Given, not left absent: measuring would see just the rows drawn at the moment, not the whole
  // list.
  so.contentHeight = 0.f;
  view_ = ScrollView::create(rt, *this, so);
  // The scroll view is this table's own child: it cannot outlive the table's
  // listeners in any way that matters, and drops them when removed.
  view_->setScrollListener([this](float) { updateVisibleRows(); });
  view_->setGestureListener([this](const TouchEvent& e, ScrollGesture g, bool wasMoving) { onGesture(e, g, wasMoving); });
}

void TableView::onRemoved() {
  rt_->cancelTimer(pressTimer_);
  rendered_.clear();
  options_.onRowRender = nullptr;
  options_.onRowTouch = nullptr;
  Group::onRemoved();
}

// --- rows ---

void TableView::insertRow() { insertRows(1, RowParams{}); }
void TableView::insertRow(const RowParams& p) { insertRows(1, p); }
void TableView::insertRows(int count) { insertRows(count, RowParams{}); }

void TableView::insertRows(int count, const RowParams& p) {
  if (count <= 0 || removed()) return;
  float h = p.height > 0 ? p.height : options_.rowHeight;
  params_.reserve(params_.size() + size_t(count));
  tops_.reserve(tops_.size() + size_t(count));
  for (int i = 0; i < count; ++i) {
    params_.push_back(p);
    // Heights 40, 60 and 40 give the edges 0, 40, 100 and 140.
    tops_.push_back(tops_.back() + h);
  }
  view_->setContentHeight(tops_.back());
  // Taller content does not move the view, so no scroll event would draw new rows that fall inside
  // the frame.
  updateVisibleRows();
}

void TableView::deleteRow(int row) {
  if (row < 1 || row > numRows()) return;
  // The touch follows its row: with row 5 touched, deleting row 3 makes it row 4. Deleting the
  // touched row itself ends the touch without a row event.
  if (touchRow_ == row) {
    cancelPress();
    touchRow_ = 0;
  } else if (touchRow_ > row) {
    --touchRow_;
  }
  params_.erase(params_.begin() + (row - 1));
  // Edges up to the deleted row's top stay valid and the rest are rebuilt: deleting row 2 from 0,
  // 40, 100, 140 keeps 0, 40 and appends 80.
  tops_.resize(size_t(row));
  for (size_t i = size_t(row - 1); i < params_.size(); ++i)
    tops_.push_back(tops_.back() + (params_[i].height > 0 ? params_[i].height : options_.rowHeight));
  // Drawn rows carry their old numbers, so they go before setContentHeight(), which may scroll and
  // so draw rows again.
  clearRendered();
  view_->setContentHeight(tops_.back());
  updateVisibleRows();
}

void TableView::deleteAllRows() {
  cancelPress();
  touchRow_ = 0;
  params_.clear();
  // The leading 0 must stay, as insertRows() adds to the last edge.
  tops_.assign(1, 0.f);
  clearRendered();
  view_->stop();
  view_->setContentHeight(0.f);
  view_->scrollToY(0);
}

int TableView::rowAtContentY(float yc) const {
  if (params_.empty() || yc < 0 || yc >= tops_.back()) return 0;
  // The first edge beyond yc is the row's bottom, and its index is the row number. With edges 0,
  // 40, 100, a y of 40 belongs to row 2.
  return int(std::upper_bound(tops_.begin(), tops_.end(), yc) - tops_.begin());
}

Color TableView::tintOf(int row) const {
  const auto& p = params_[size_t(row - 1)];
  if (touchRow_ == row && pressed_) return p.pressedTint.value_or(options_.pressedTint);
  return p.tint.value_or(options_.rowTint);
}

void TableView::setRowTint(int row, Color tint) {
  if (row < 1 || row > numRows()) return;
  params_[size_t(row - 1)].tint = tint;
  // A pressed row keeps its pressed tint for now; the new one shows when the press ends.
  if (auto* d = drawn(row)) d->band->setFillColor(tintOf(row));
  rt_->markDirty();
}

// --- drawing on demand ---

TableView::Drawn* TableView::drawn(int row) {
  // Row numbers in rendered_ have no gaps, so the distance from the front is the index.
  if (rendered_.empty() || row < rendered_.front().index || row > rendered_.back().index) return nullptr;
  return &rendered_[size_t(row - rendered_.front().index)];
}

std::shared_ptr<Group> TableView::rowGroup(int row) const {
  if (rendered_.empty() || row < rendered_.front().index || row > rendered_.back().index) return nullptr;
  return rendered_[size_t(row - rendered_.front().index)].group;
}

int TableView::firstVisibleRow() const {
  if (params_.empty()) return 0;
  // The content's very end belongs to no row, so the position is held just short of it; a
  // stretched top counts as row 1.
  return std::max(1, rowAtContentY(std::clamp(view_->scrollY(), 0.f, tops_.back() - 0.001f)));
}

void TableView::paintRow(Drawn& d) {
  d.group->removeAll();
  float h = rowHeightOf(d.index);
  d.band = newRect(*d.group, options_.width / 2, h / 2, options_.width, h);
  d.band->setFillColor(tintOf(d.index));
  if (options_.lineColor) {
    // Centred half a unit above the bottom edge, so the line stays within the row: 39 to 40 in a
    // row 40 high.
    auto line = newRect(*d.group, options_.width / 2, h - 0.5f, options_.width, 1);
    line->setFillColor(*options_.lineColor);
  }
  if (options_.onRowRender) {
    auto render = options_.onRowRender;  // the callback may replace itself
    Row row{d.index, *d.group, options_.width, h};
    // While set, updateVisibleRows() and the reload methods return at once, so a callback that
    // scrolls or reloads does not start drawing rows inside this one.
    inRender_ = true;
    render(row);
    inRender_ = false;
  }
}

TableView::Drawn TableView::drawRow(int row) {
  Drawn d{row, std::make_shared<Group>(), nullptr};
  view_->content().insert(d.group);
  d.group->y = rowTop(row);
  paintRow(d);
  return d;
}

void TableView::clearRendered() {
  // rendered_ is emptied before the groups are removed, so it does not list rows that are going
  // away.
  auto old = std::move(rendered_);
  rendered_.clear();
  for (auto& d : old) d.group->removeSelf();
}

void TableView::updateVisibleRows() {
  if (inRender_ || removed()) return;
  auto keep = shared_from_this();
  int n = numRows();
  float top = view_->scrollY(), bottom = top + options_.height;
  // With rows 40 high, scroll 60 and a frame of 100, the first edge past 60 is 80, row 2, and the
  // first edge at or past 160 is row 4's bottom. A row that merely touches the frame's foot is not
  // drawn. Leaving out the final edge caps the second search at the last row.
  int first = int(std::upper_bound(tops_.begin(), tops_.end(), top) - tops_.begin());
  int last = int(std::lower_bound(tops_.begin(), tops_.end() - 1, bottom) - tops_.begin());
  first = std::max(first, 1);
  last = std::min(last, n);
  if (n == 0 || first > last) {
    clearRendered();
    return;
  }
  // Trimming at the ends keeps the run unbroken. After a long jump it empties the run, and drawing
  // starts afresh.
  while (!rendered_.empty() && rendered_.front().index < first) {
    rendered_.front().group->removeSelf();
    rendered_.pop_front();
  }
  while (!rendered_.empty() && rendered_.back().index > last) {
    rendered_.back().group->removeSelf();
    rendered_.pop_back();
  }
  // A render callback may remove the table: stop drawing at once then.
  if (rendered_.empty()) {
    for (int r = first; r <= last && !removed(); ++r) rendered_.push_back(drawRow(r));
    return;
  }
  for (int r = rendered_.front().index - 1; r >= first && !removed(); --r) rendered_.push_front(drawRow(r));
  for (int r = rendered_.back().index + 1; r <= last && !removed(); ++r) rendered_.push_back(drawRow(r));
}

void TableView::reloadData() {
  if (inRender_ || removed()) return;
  auto keep = shared_from_this();
  // The size is read on each pass because a render callback that removes the table empties
  // rendered_.
  for (size_t i = 0; i < rendered_.size() && !removed(); ++i) paintRow(rendered_[i]);
  updateVisibleRows();
  rt_->markDirty();
}

void TableView::reloadRow(int row) {
  if (inRender_ || removed()) return;
  // A row out of view needs no work here; it is rendered when it scrolls in.
  if (auto* d = drawn(row)) paintRow(*d);
  rt_->markDirty();
}

void TableView::scrollToRow(int row, double ms, std::function<void()> done) {
  if (params_.empty()) {
    view_->scrollToY(0, ms, std::move(done));
    return;
  }
  row = std::clamp(row, 1, numRows());
  // scrollToY() stops at the end of the content, so a late row may not reach the top: row 10 of
  // ten 40-high rows in a frame of 100 comes to rest 60 below it.
  view_->scrollToY(rowTop(row), ms, std::move(done));
}

// --- row touches ---

void TableView::cancelPress() {
  rt_->cancelTimer(pressTimer_);
  if (pressed_) {
    // Cleared first, since tintOf() reads it to choose the colour. touchRow_ is left for callers
    // that still have an event to send about that row.
    pressed_ = false;
    if (auto* d = drawn(touchRow_)) d->band->setFillColor(tintOf(touchRow_));
  }
}

void TableView::sendRowEvent(RowTouchEvent::Phase phase, const TouchEvent*) {
  if (!options_.onRowTouch) return;
  auto cb = options_.onRowTouch;  // the callback may remove the table
  cb(RowTouchEvent{phase, touchRow_, touchX_, touchY_});
}

void TableView::onGesture(const TouchEvent& e, ScrollGesture g, bool wasMoving) {
  auto keep = shared_from_this();  // a row callback may remove the table
  using Phase = RowTouchEvent::Phase;
  switch (g) {
    case ScrollGesture::Began: {
      cancelPress();
      touchRow_ = 0;
      if (wasMoving) return;  // the touch only stops the glide
      auto inv = view_->content().contentTransform().inverse();
      if (!inv) return;
      // The content's transform includes the scroll, so p.y compares directly with the row edges.
      Point p = inv->apply({e.x, e.y});
      int row = rowAtContentY(p.y);
      if (row == 0) return;
      touchRow_ = row;
      touchX_ = p.x;
      touchY_ = p.y - rowTop(row);
      // Weak, so that a waiting timer does not keep the table alive.
      std::weak_ptr<DisplayObject> weak = weak_from_this();
      pressTimer_ = rt_->performWithDelay(kPressDelayMs, [weak](const TimerEvent&) {
        auto self = std::static_pointer_cast<TableView>(weak.lock());
        if (!self || self->removed() || self->touchRow_ == 0) return;
        self->pressTimer_ = {};
        self->pressed_ = true;
        if (auto* d = self->drawn(self->touchRow_)) d->band->setFillColor(self->tintOf(self->touchRow_));
        self->sendRowEvent(Phase::Press, nullptr);
      });
      return;
    }
    case ScrollGesture::DragStarted:
    case ScrollGesture::Cancelled: {
      if (touchRow_ == 0) return;
      // Saved because cancelPress() clears it; Cancel is sent just for a touch that had already
      // reported Press.
      bool wasPressed = pressed_;
      cancelPress();
      if (wasPressed) sendRowEvent(Phase::Cancel, &e);
      touchRow_ = 0;
      return;
    }
    case ScrollGesture::Ended: {
      if (touchRow_ == 0) return;
      bool wasPressed = pressed_;
      cancelPress();
      // A lift before the press delay gives a lone Tap; a longer hold gives Press, then Release.
      // The event carries touchRow_, so that is zeroed afterwards.
      sendRowEvent(wasPressed ? Phase::Release : Phase::Tap, &e);
      touchRow_ = 0;
      return;
    }
    case ScrollGesture::DragEnded:
      // The row's touch was already closed when the drag started.
      return;
  }
}

}  // namespace trillora
