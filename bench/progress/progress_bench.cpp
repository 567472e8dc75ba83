// Opening the progress screen on three years of daily practice: the journal
// read from its file, the plots built and the first frame drawn. Each
// iteration starts from a journal not yet read, as a first visit would.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/screen.h"
#include "catalogue/practicelog.h"
#include "tools/flow_runner.h"

namespace trillora {
namespace {

namespace fs = std::filesystem;

void writeThreeYears(const fs::path& docs) {
  PracticeLog log;
  std::vector<JournalEntry> entries;
  const Day today = localToday();
  for (int back = 3 * 365; back >= 0; --back) {
    JournalEntry e;
    e.date = formatDay(today - std::chrono::days{back});
    e.time = "19:00";
    e.seconds = 600 + back % 300;
    e.kind = back % 2 ? "routine" : "scale";
    e.name = back % 2 ? "BASS day 1" : "Foundation";
    e.lowest = 26 + back % 4;
    e.highest = 48 + back % 6;
    entries.push_back(e);
  }
  log.setEntries(entries);
  log.fold(today);
  JsonStore store(docs);
  log.save(store);
}

void BM_OpenProgressOnThreeYears(benchmark::State& state) {
  const fs::path docs = fs::temp_directory_path() / ("trillora-progress-bench-" + std::to_string(::getpid()));
  fs::remove_all(docs);
  fs::create_directories(docs);
  std::ofstream(docs / "singerdata.json")
      << R"({"voice":3,"gender":"male","saveformat":"1.4","appversion":"2.1.0","splashhelp":"notnil"})";
  writeThreeYears(docs);
  {
    FlowOptions o;
    o.launch.dataDir = docs;
    o.launch.assetsDir = TRILLORA_BENCH_ASSETS;
    o.launch.windowWidth = 360;
    o.launch.windowHeight = 640;
    FlowRunner app(o);
    if (auto err = app.runText("wait 600\nassert scene scenesplash", "bench")) {
      state.SkipWithError(err->c_str());
      return;
    }
    AppContext& ctx = app.app().context();
    for (auto _ : state) {
      ctx.mydata.practicelog.reset();  // read afresh, as on the first visit
      app.rt().scenes().removeScene(std::string(scene::sceneprogress.name));
      const auto begin = std::chrono::steady_clock::now();
      Screen::moveTo(ctx, scene::sceneprogress);
      app.wait(17);  // one frame drawn
      const auto end = std::chrono::steady_clock::now();
      state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
      Screen::moveTo(ctx, scene::scenesplash);
      app.wait(17);
    }
    state.counters["entries"] = double(ctx.mydata.practicelog ? ctx.mydata.practicelog->entries().size() : 0);
  }
  fs::remove_all(docs);
}
BENCHMARK(BM_OpenProgressOnThreeYears)
    ->UseManualTime()
    ->Iterations(30)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace trillora
