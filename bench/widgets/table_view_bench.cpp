// Frame cost of a 10 000-row table view while it scrolls: one frame of the
// runtime (the glide's step and the rows drawn and dropped on demand), and the
// same frame painted by the headless host's software renderer.
#include <benchmark/benchmark.h>

#include "platform/headless/headless_host.h"
#include "platform/widgets/table_view.h"

using namespace trillora;

namespace {

struct ScrollingList {
  HeadlessHost host{360, 640, "/nonexistent-assets"};
  std::shared_ptr<TableView> table;
  int touchId = 1;

  ScrollingList() {
    Runtime& rt = host.runtime();
    TableView::Options o;
    o.y = 80;
    o.height = 480;
    o.rowHeight = 40;
    o.lineColor = Color::rgb(0.65f, 0.49f, 0, 0.5f);
    o.onRowRender = [&rt](TableView::Row& row) {
      row.group.insert(std::make_shared<Rect>(20, row.height / 2, 16, 16));
      rt.newText(row.group, "routine " + std::to_string(row.index), 40, row.height / 2, "TrilloraFont", 14)
          ->setAnchor(0, 0.5f);
    };
    table = TableView::create(rt, rt.stage(), o);
    for (int i = 1; i <= 10000; ++i)
      table->insertRow({0, Color::rgb(0.09f, 0.33f, 0.68f, float(i % 20 + 1) / 20 / 1.5f), std::nullopt});
  }
  // Keeps the list gliding: a fresh fling whenever it has slowed, from the top
  // again when it nears the end.
  void keepScrolling() {
    if (table->scrollView().moving()) return;
    if (table->firstVisibleRow() > 9000) table->scrollToTop();
    int id = touchId++;
    host.touch(id, TouchPhase::Began, 180, 500);
    for (int i = 1; i <= 4; ++i) {
      host.advance(Runtime::kFrameMs);
      host.touch(id, TouchPhase::Moved, 180, 500 - 80.f * float(i));
    }
    host.touch(id, TouchPhase::Ended, 180, 180);
  }
};

void BM_TableViewScrollFrame(benchmark::State& state) {
  ScrollingList list;
  for (auto _ : state) {
    list.keepScrolling();
    list.host.advance(Runtime::kFrameMs);
  }
  state.counters["rows_drawn"] = list.table->renderedRowCount();
}
BENCHMARK(BM_TableViewScrollFrame)->Unit(benchmark::kMicrosecond);

void BM_TableViewScrollFramePainted(benchmark::State& state) {
  ScrollingList list;
  for (auto _ : state) {
    list.keepScrolling();
    list.host.advance(Runtime::kFrameMs);
    list.host.render();
  }
}
BENCHMARK(BM_TableViewScrollFramePainted)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
