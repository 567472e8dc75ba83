#include "platform/widgets/widget_driver.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/widgets/scroll_view.h"

namespace trillora {

std::shared_ptr<PickerWheel> topPickerWheel(Runtime& rt) {
  float W = rt.contentWidth(), H = rt.contentHeight();
  std::shared_ptr<PickerWheel> found;
  std::function<void(const DisplayPtr&)> walk = [&](const DisplayPtr& o) {
    if (found || o->removed() || !o->isVisible || o->alpha <= 0 || !o->isGroup()) return;
    if (auto p = std::dynamic_pointer_cast<PickerWheel>(o)) {
      auto b = p->contentBounds();
      if (b.xMax > 0 && b.xMin < W && b.yMax > 0 && b.yMin < H) found = p;
      return;
    }
    auto& kids = static_cast<Group&>(*o).children();
    for (auto it = kids.rbegin(); it != kids.rend() && !found; ++it) walk(*it);
  };
  walk(rt.stage().shared_from_this());
  return found;
}

namespace {

// The host's clock moved on by `ms`, as the headless host's advance does.
void advance(Host& host, double ms) {
  Runtime& rt = host.runtime();
  rt.advanceTo(rt.hostTime() + ms);
  rt.poll();
}

void touch(Host& host, int id, TouchPhase phase, float x, float y) {
  host.runtime().touch(id, phase, x, y, host.runtime().hostTime());
}

// Lets the column come to rest (a settle never lasts more than a few seconds).
void waitForRest(Host& host, PickerWheel& picker, int column) {
  for (int i = 0; i < 400 && picker.moving(column); ++i) advance(host, Runtime::kFrameMs);
}

void tap(Host& host, int id, Point p) {
  touch(host, id, TouchPhase::Began, p.x, p.y);
  advance(host, 50);
  touch(host, id, TouchPhase::Ended, p.x, p.y);
}

// A drag that moves the column by exactly `rows` rows and lets go at rest.
void slowDrag(Host& host, int id, PickerWheel& picker, int column, int rows) {
  auto b = picker.columnBounds(column);
  float cx = (b.xMin + b.xMax) / 2;
  float dir = rows > 0 ? -1.f : 1.f;  // a finger moving up brings later rows in
  float y0 = rows > 0 ? b.yMax - 3 : b.yMin + 3;
  // The first move passes the drag distance; the column follows from there.
  float ref = y0 + dir * (ScrollView::kDragSlop + 1);
  float y1 = ref + dir * float(std::abs(rows)) * picker.rowHeight();
  touch(host, id, TouchPhase::Began, cx, y0);
  advance(host, Runtime::kFrameMs);
  touch(host, id, TouchPhase::Moved, cx, ref);
  const int steps = 12;
  for (int i = 1; i <= steps; ++i) {
    advance(host, Runtime::kFrameMs);
    touch(host, id, TouchPhase::Moved, cx, ref + (y1 - ref) * float(i) / steps);
  }
  advance(host, 120);  // rest before lifting: no fling
  touch(host, id, TouchPhase::Ended, cx, y1);
}

}  // namespace

std::optional<std::string> turnPickerTo(Host& host, PickerWheel& picker, int column, int row, int& touchId) {
  if (column < 1 || column > picker.numColumns())
    return "the picker has " + std::to_string(picker.numColumns()) + " columns, not " + std::to_string(column);
  int n = picker.numRows(column);
  if (row < 1 || row > n) return "column " + std::to_string(column) + " has rows 1 to " + std::to_string(n);
  Runtime& rt = host.runtime();
  for (int i = 0; i < 100 && rt.scenes().transitioning(); ++i) advance(host, Runtime::kFrameMs);
  int visible = std::max(1, int(std::lround(picker.pickerHeight() / picker.rowHeight())));
  int half = visible / 2;  // rows above and below the band that a tap can reach
  for (int attempt = 0; attempt < 200 && !picker.removed(); ++attempt) {
    waitForRest(host, picker, column);
    int at = picker.selectedRow(column);
    if (picker.value(column) == row) return std::nullopt;
    int delta = row - at;
    if (std::abs(delta) <= half) {
      tap(host, touchId++, picker.rowCenter(column, row));
    } else {
      int chunk = std::clamp(delta, -std::max(1, visible - 1), std::max(1, visible - 1));
      slowDrag(host, touchId++, picker, column, chunk);
    }
  }
  waitForRest(host, picker, column);
  if (picker.value(column) == row) return std::nullopt;
  return "column " + std::to_string(column) + " stopped on row " + std::to_string(picker.selectedRow(column)) +
         ", not " + std::to_string(row);
}

}  // namespace trillora
