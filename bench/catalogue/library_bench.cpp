// The catalogue at the sizes a devoted singer's library reaches:
//  - opening SCALES (the scale practice picker built and its first frame
//    drawn) with 0, 2 000 and 20 000 custom scales, in the headless host;
//  - the heap held per custom scale and per custom routine once start-up
//    has built the library (counters "bytes_per_scale", "bytes_per_routine").
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "catalogue/catalogue.h"
#include "library_fixture.h"
#include "tools/flow_runner.h"

namespace trillora {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void BM_OpenScales(benchmark::State& state) {
  const int customScales = int(state.range(0));
  const bench::DocumentsDir docs;
  bench::fillWithASingersWork(docs.path(), customScales, 0);
  FlowOptions o;
  o.launch.dataDir = docs.path();
  o.launch.assetsDir = TRILLORA_BENCH_ASSETS;
  FlowRunner app(o);
  if (auto err = app.runText("wait 600\nassert scene scenesplash", "bench")) {
    state.SkipWithError(err->c_str());
    return;
  }
  for (auto _ : state) {
    const auto begin = Clock::now();
    auto err = app.runText("tap \"SCALES\"", "bench");
    app.host().render();
    const auto end = Clock::now();
    if (err) {
      state.SkipWithError(err->c_str());
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
    // Back home, the picker discarded so the next tap builds it again.
    state.PauseTiming();
    if (auto back = app.runText("wait 600\nassert scene sceneopt\nback\nwait 600\nassert scene scenesplash", "bench")) {
      state.SkipWithError(back->c_str());
      return;
    }
    app.rt().scenes().removeScene("sceneopt");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenScales)->Arg(0)->Arg(2000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond);

std::size_t heapInUse() { return mallinfo2().uordblks; }

// Start-up's catalogue, with the heap measured before and after.
std::size_t catalogueHeap(const fs::path& dir, Catalogue& d) {
  JsonStore store(dir);
  auto singer = loadSingerdata(store);
  const std::size_t before = heapInUse();
  d.scalelibrary.load(store);
  buildVoiceAndSoundTables(d);
  buildNoteTables(d);
  generatepresets(d, store, singer ? &*singer : nullptr);
  return heapInUse() - before;
}

void BM_HeapPerCustomRecord(benchmark::State& state) {
  constexpr int kRecords = 20000;
  const bench::DocumentsDir none, scales, routines;
  bench::fillWithASingersWork(none.path(), 0, 0);
  bench::fillWithASingersWork(scales.path(), kRecords, 0);
  bench::fillWithASingersWork(routines.path(), 1, kRecords);
  double perScale = 0, perRoutine = 0;
  for (auto _ : state) {
    Catalogue base, withScales, withRoutines;
    const double b = double(catalogueHeap(none.path(), base));
    perScale = (double(catalogueHeap(scales.path(), withScales)) - b) / kRecords;
    perRoutine = (double(catalogueHeap(routines.path(), withRoutines)) - b) / kRecords;
  }
  state.counters["bytes_per_scale"] = perScale;
  state.counters["bytes_per_routine"] = perRoutine;
}
BENCHMARK(BM_HeapPerCustomRecord)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace trillora

BENCHMARK_MAIN();
