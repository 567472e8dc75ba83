/*
 * Draws columns of rows that turn under a fixed middle band and come to rest on whole rows. A
 * column's state is its fractional, zero-based pos plus a motion: Idle, Tracking (finger down),
 * Dragging or Settling. Touches move pos directly; a release, a tap or scrollToRow() goes through
 * settleTo(), whose move is advanced by step() on each frame until arrived() reports the row.
 * layoutColumn() turns pos into label positions. Columns and rows are counted from 1 in the public
 * calls and from 0 inside.
 */
#include "platform/widgets/picker_wheel.h"

#include <algorithm>
#include <cmath>

#include "platform/widgets/scroll_view.h"
#include "platform/widgets/widget_style.h"

namespace trillora {

namespace {
constexpr float kSpinTau = 260;  // ms: how far a fling carries (speed × this)
constexpr double kMinSettleMs = 180, kMaxSettleMs = 2000;
}  // namespace

std::shared_ptr<PickerWheel> PickerWheel::create(Runtime& rt, Group& parent, Options options) {
  return parent.insert(std::make_shared<PickerWheel>(rt, std::move(options)));
}

PickerWheel::PickerWheel(Runtime& rt, Options o) : rt_(&rt), options_(std::move(o)) {
  // Setting the lowest bit makes an even count odd: 4 becomes 5, and 0 becomes 1.
  options_.visibleRows = std::max(1, options_.visibleRows | 1);  // odd, so one row sits in the middle
  // Row height is a divisor in the touch code, so it must not be zero.
  options_.rowHeight = std::max(1.f, options_.rowHeight);
  const float W = options_.width, H = pickerHeight(), rowH = options_.rowHeight;
  x = options_.x;
  y = options_.y;
  width = W;
  height = H;

  auto bg = newRect(*this, W / 2, H / 2, W, H);
  bg->fill = options_.background.value_or(
      Paint::gradient(widgetStyle(rt).wheelTop, widgetStyle(rt).wheelBottom, Paint::Direction::Down));
  // The selection band: a blue strip across the middle row, under its label.
  auto band = newRect(*this, W / 2, H / 2, W, rowH);
  Color bandColor = widgetStyle(rt).accent;
  bandColor.a = 0.45f;
  band->setFillColor(bandColor);

  float fixed = 0;
  int shared = 0;
  for (auto& c : options_.columns) {
    if (c.width > 0) fixed += c.width;
    else ++shared;
  }
  // Columns without a width split what the fixed ones leave: at width 300 with one column of 100
  // and two open ones, each open one gets 100. If nothing is left they get 0.
  float share = shared > 0 ? std::max(0.f, W - fixed) / float(shared) : 0;
  float left = 0;
  columns_.resize(options_.columns.size());
  for (size_t i = 0; i < columns_.size(); ++i) {
    auto& s = columns_[i];
    s.spec = options_.columns[i];
    s.left = left;
    s.width = s.spec.width > 0 ? s.spec.width : share;
    left += s.width;
    s.group = newGroup(*this);
    s.group->x = s.left;
    s.group->clip = ClipBox{0, 0, s.width, H};
    // Two labels more than the visible rows cover the partly shown rows at both edges while the
    // wheel is between rows.
    for (int k = 0; k < options_.visibleRows + 2; ++k) {
      auto t = rt.newText(*s.group, "", 0, 0, s.spec.font.empty() ? widgetStyle(rt).font : s.spec.font, s.spec.fontSize, 0, s.spec.align);
      t->setFillColor(s.spec.color);
      switch (s.spec.align) {
        case TextAlign::Left: t->setAnchor(0, 0.5f); t->x = s.spec.padding; break;
        case TextAlign::Center: t->setAnchor(0.5f, 0.5f); t->x = s.width / 2; break;
        case TextAlign::Right: t->setAnchor(1, 0.5f); t->x = s.width - s.spec.padding; break;
      }
      t->isVisible = false;
      s.pool.push_back(t);
      // -1 means the label shows no row, so the first layout is sure to set its text.
      s.poolRow.push_back(-1);
    }
    int n = rowCount(s);
    s.pos = n > 0 ? float(std::clamp(s.spec.startRow, 1, n) - 1) : 0;
    layoutColumn(i);
  }

  // The selection band's gold edges, over the labels.
  for (float edge : {H / 2 - rowH / 2, H / 2 + rowH / 2}) {
    // Children added later lie on top, so these edges cover the labels and the shades that follow
    // cover both.
    auto line = newRect(*this, W / 2, edge, W, 1.5f);
    line->setFillColor(Color::rgb(0.85f, 0.66f, 0.12f, 0.9f));
  }
  // Shades that curve the rows away above and below the band.
  float shadeH = (H - rowH) / 2;
  if (shadeH > 0) {
    Color dark = widgetStyle(rt).wheelTop;
    dark.a = 0.85f;
    Color clear = dark;
    clear.a = 0;
    auto top = newRect(*this, W / 2, shadeH / 2, W, shadeH);
    top->fill = Paint::gradient(dark, clear, Paint::Direction::Down);
    auto foot = newRect(*this, W / 2, H - shadeH / 2, W, shadeH);
    foot->fill = Paint::gradient(clear, dark, Paint::Direction::Down);
  }
  for (size_t i = 1; i < columns_.size(); ++i) {
    auto div = newRect(*this, columns_[i].left, H / 2, 1, H);
    div->setFillColor(widgetStyle(rt).wheelDivider);
  }
  // Touch areas over each column, on top of everything drawn.
  for (size_t i = 0; i < columns_.size(); ++i) {
    auto& s = columns_[i];
    s.hit = newRect(*this, s.left + s.width / 2, H / 2, s.width, H);
    s.hit->fill = Paint::none();
    s.hit->isHitTestable = true;
    // The listener keeps the column's index and looks its state up again on each event.
    s.hit->addTouchListener([this, i](const TouchEvent& e) { return onColumnTouch(i, e); });
    // Taps are claimed here but do nothing, since onColumnTouch() has already acted on the end of
    // the touch.
    s.hit->addTapListener([](const TapEvent&) { return true; });
  }
}

// Stops the frames and drops the callbacks uncalled, which also releases what they captured.
void PickerWheel::onRemoved() {
  frames_.stop();
  for (auto& s : columns_) s.done = nullptr;
  options_.onSettle = nullptr;
  Group::onRemoved();
}

// The range check for the public calls: a column outside 1 to numColumns() gives nullptr, which
// they turn into an empty answer.
const PickerWheel::ColumnState* PickerWheel::col(int column) const {
  if (column < 1 || column > numColumns()) return nullptr;
  return &columns_[size_t(column - 1)];
}

int PickerWheel::rowCount(const ColumnState& s) {
  // labelOf takes precedence over the list of labels; a negative row count is read as none.
  return s.spec.labelOf ? std::max(0, s.spec.rows) : int(s.spec.labels.size());
}

std::string PickerWheel::rowLabel(const ColumnState& s, int row) {
  if (row < 1 || row > rowCount(s)) return "";
  return s.spec.labelOf ? s.spec.labelOf(row) : s.spec.labels[size_t(row - 1)];
}

int PickerWheel::numRows(int column) const {
  auto* s = col(column);
  return s ? rowCount(*s) : 0;
}

bool PickerWheel::moving(int column) const {
  auto* s = col(column);
  if (!s) return false;
  // A resting finger counts as movement only if it caught the wheel between two rows.
  return s->motion == Motion::Dragging || s->motion == Motion::Settling ||
         (s->motion == Motion::Tracking && s->pos != std::round(s->pos));
}

bool PickerWheel::anyMoving() const {
  for (int c = 1; c <= numColumns(); ++c)
    if (moving(c)) return true;
  return false;
}

std::optional<int> PickerWheel::value(int column) const {
  auto* s = col(column);
  // Gives no value while the column turns; selectedRow() answers even then, with the nearest row.
  if (!s || rowCount(*s) == 0 || moving(column)) return std::nullopt;
  return selectedRow(column);
}

int PickerWheel::selectedRow(int column) const {
  auto* s = col(column);
  if (!s || rowCount(*s) == 0) return 0;
  int n = rowCount(*s);
  // pos can lie outside the rows while an edge is pulled: -0.6 rounds to -1 and is clamped to 0,
  // which is row 1.
  return std::clamp(int(std::lround(s->pos)), 0, n - 1) + 1;
}

std::string PickerWheel::label(int column, int row) const {
  auto* s = col(column);
  if (!s || row < 1 || row > rowCount(*s)) return "";
  return rowLabel(*s, row);
}

Point PickerWheel::rowCenter(int column, int row) const {
  auto* s = col(column);
  if (!s) return {};
  float ly = pickerHeight() / 2 + (float(row - 1) - s->pos) * options_.rowHeight;
  return contentTransform().apply({s->left + s->width / 2, ly});
}

DisplayObject::Bounds PickerWheel::columnBounds(int column) const {
  auto* s = col(column);
  if (!s) return {0, 0, 0, 0};
  Transform t = contentTransform();
  Point a = t.apply({s->left, 0}), b = t.apply({s->left + s->width, pickerHeight()});
  // Taking minimum and maximum keeps the box in order even if the transform mirrors the picker.
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

void PickerWheel::layoutColumn(size_t c) {
  auto& s = columns_[c];
  const int n = rowCount(s);
  const int half = options_.visibleRows / 2;
  const float H = pickerHeight(), rowH = options_.rowHeight;
  // With 5 visible rows and pos 3.5 this is 3 - 2 - 1 = 0, so the seven labels hold rows 0 to 6.
  int first = int(std::floor(s.pos)) - half - 1;
  for (size_t k = 0; k < s.pool.size(); ++k) {
    int row = first + int(k);
    auto& t = s.pool[k];
    if (row < 0 || row >= n) {
      t->isVisible = false;
      s.poolRow[k] = -1;
      continue;
    }
    // Text is set only when the label's row changes; between those moments a turn just moves and
    // shades the labels.
    if (s.poolRow[k] != row) {
      t->setText(rowLabel(s, row + 1));
      s.poolRow[k] = row;
    }
    float d = std::fabs(float(row) - s.pos);
    t->isVisible = true;
    t->y = H / 2 + (float(row) - s.pos) * rowH;
    // Rows further from the band fade and flatten, like the face of a drum.
    t->alpha = std::clamp(1.f - 0.28f * d, 0.15f, 1.f);
    // One row away the height is about 0.95 of full; from three rows on it stays near 0.57.
    t->yScale = std::max(0.55f, std::cos(std::min(d, 3.f) * 0.32f));
  }
  rt_->markDirty();
}

bool PickerWheel::onColumnTouch(size_t c, const TouchEvent& e) {
  auto keep = shared_from_this();  // a settle callback may remove the picker
  auto& s = columns_[c];
  const int n = rowCount(s);
  // An empty column still claims the touch, so it does not reach what lies below.
  if (n == 0) return true;
  const float rowH = options_.rowHeight, H = pickerHeight();
  switch (e.phase) {
    case TouchPhase::Began:
      // The callback is dropped without being called, so a caller of scrollToRow() cannot count on
      // done.
      s.done = nullptr;  // a finger interrupts a turn by code
      // step() moves only Settling columns, so this also halts a running turn where it is.
      s.motion = Motion::Tracking;
      s.dragStartPos = s.pos;
      s.fingerRef = e.y;
      s.tracker.reset(e.time, e.y);
      updateFrames();
      return true;
    case TouchPhase::Moved: {
      if (s.motion == Motion::Tracking) {
        float dx = e.x - e.xStart, dy = e.y - e.yStart;
        if (dx * dx + dy * dy <= ScrollView::kDragSlop * ScrollView::kDragSlop) return true;
        s.motion = Motion::Dragging;
        // The drag is measured from here rather than from the first contact, so the wheel does not
        // jump by the slop distance.
        s.dragStartPos = s.pos;
        s.fingerRef = e.y;
        s.tracker.reset(e.time, e.y);
      }
      if (s.motion != Motion::Dragging) return true;
      s.tracker.add(e.time, e.y);
      // A finger moving down lowers pos: from 3, with rows 40 high, 20 units down gives 2.5.
      // Beyond either end, rubberBand() works in units of length, hence the conversions to and
      // from rows.
      float raw = s.dragStartPos - (e.y - s.fingerRef) / rowH;
      float last = float(n - 1);
      if (raw < 0) raw = -rubberBand(-raw * rowH, H) / rowH;
      else if (raw > last) raw = last + rubberBand((raw - last) * rowH, H) / rowH;
      s.pos = raw;
      layoutColumn(c);
      return true;
    }
    case TouchPhase::Ended:
    case TouchPhase::Cancelled: {
      if (s.motion == Motion::Dragging) {
        s.tracker.add(e.time, e.y);
        float v = -s.tracker.velocity(e.time) / rowH;  // rows per ms
        // The throw is rounded to a whole row within the list: at 4.3 with 0.01 rows per ms, 4.3 +
        // 2.6 = 6.9 settles on 7.
        float target = std::clamp(std::round(s.pos + v * kSpinTau), 0.f, float(n - 1));
        float dist = std::fabs(target - s.pos) * rowH;
        // False for no speed, or when rounding or an end of the list sends the wheel against its
        // motion. The time then comes from the distance alone: 10 units give 180 + 20 = 200 ms.
        bool towards = (target - s.pos) * v > 0;
        double ms = towards ? EasedMove::durationFor(dist, std::fabs(v) * rowH, kMinSettleMs, kMaxSettleMs)
                            : std::clamp(kMinSettleMs + dist * 2.0, kMinSettleMs, 450.0);
        settleTo(c, target, ms, nullptr);
      } else if (s.motion == Motion::Tracking) {
        // A touch that never became a drag: a cancelled one goes to the nearest row, which matters
        // if it stopped the wheel between rows.
        float target = std::clamp(std::round(s.pos), 0.f, float(n - 1));
        if (e.phase == TouchPhase::Ended) {
          // A tap above or below the band brings that row into it.
          auto inv = contentTransform().inverse();
          if (inv) {
            float ly = inv->apply({e.x, e.y}).y;
            // With rows 40 high, a tap 80 below the middle at pos 3 gives row index 5.
            target = std::clamp(std::round(s.pos + (ly - H / 2) / rowH), 0.f, float(n - 1));
          }
        }
        // Already on the row, so nothing turns and onSettle is not called.
        if (target == s.pos) {
          s.motion = Motion::Idle;
          updateFrames();
        } else {
          // Two rows take 150 + 180 = 330 ms; the time stops growing at 450 ms.
          settleTo(c, target, std::clamp(150.0 + 90.0 * std::fabs(target - s.pos), 150.0, 450.0), nullptr);
        }
      }
      return true;
    }
  }
  return true;
}

// A row out of range goes to the nearest end. For an unknown or empty column, or a removed picker,
// nothing happens and done is not called.
void PickerWheel::scrollToRow(int column, int row, double ms, std::function<void()> done) {
  if (!col(column) || removed()) return;
  size_t c = size_t(column - 1);
  int n = rowCount(columns_[c]);
  if (n == 0) return;
  settleTo(c, float(std::clamp(row, 1, n) - 1), ms, std::move(done));
}

void PickerWheel::settleTo(size_t c, float target, double ms, std::function<void()> done) {
  auto& s = columns_[c];
  // A new turn replaces the callback of an unfinished one, which is then not called.
  s.done = std::move(done);
  // Without a duration the row is reached at once, and the callbacks run before this call returns.
  if (ms <= 0) {
    s.pos = target;
    arrived(c);
    return;
  }
  s.move = EasedMove{s.pos, target, rt_->now(), ms};
  s.motion = Motion::Settling;
  updateFrames();
}

void PickerWheel::arrived(size_t c) {
  // Keeps the picker alive through the callbacks, which may remove it from its parent.
  auto keep = shared_from_this();
  auto& s = columns_[c];
  s.pos = std::round(s.pos);
  // The column is at rest before the callbacks run, so value() already gives them the new row.
  s.motion = Motion::Idle;
  layoutColumn(c);
  updateFrames();
  // Taken out of the column first, because done may start another turn that stores its own
  // callback there.
  auto done = std::move(s.done);
  s.done = nullptr;
  if (done) done();
  if (removed()) return;
  // Called through a copy, since removing the picker inside the callback clears options_.onSettle.
  if (auto settle = options_.onSettle) settle(int(c) + 1, selectedRow(int(c) + 1));
}

void PickerWheel::step(double t) {
  // removed() is tested again for each column, as the arrival of one may have removed the picker.
  for (size_t c = 0; c < columns_.size() && !removed(); ++c) {
    auto& s = columns_[c];
    if (s.motion != Motion::Settling) continue;
    s.pos = s.move.position(t);
    if (s.move.done(t)) {
      s.pos = s.move.to;
      arrived(c);
    } else {
      layoutColumn(c);
    }
  }
}

void PickerWheel::updateFrames() {
  bool settling = std::any_of(columns_.begin(), columns_.end(), [](auto& s) { return s.motion == Motion::Settling; });
  // Frames run only while some column settles; a drag is drawn by its touch events.
  // shared_from_this() needs an existing shared owner, so this must not be called from the
  // constructor.
  if (settling && !removed()) frames_.start(*rt_, shared_from_this(), [this](double t) { step(t); });
  else if (!settling) frames_.stop();
}

}  // namespace trillora
