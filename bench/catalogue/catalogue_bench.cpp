// The training catalogue as start-up builds it (profile, scale library, note,
// voice and sound tables, routine library) from a documents directory holding
// 200 custom scales and 100 custom routines, and 20 000 of each. Every save is
// a real atomic save with fsync, as in the app; the scale and the routine
// library are also timed on their own.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "catalogue/catalogue.h"
#include "library_fixture.h"

namespace trillora {
namespace {

void BM_CatalogueAtStartUp(benchmark::State& state) {
  bench::DocumentsDir dir;
  bench::fillWithASingersWork(dir.path(), int(state.range(0)), int(state.range(1)));
  for (auto _ : state) {
    Catalogue d;
    JsonStore store(dir.path());
    auto singerdata = loadSingerdata(store);
    d.scalelibrary.load(store);
    buildVoiceAndSoundTables(d);
    buildNoteTables(d);
    generatepresets(d, store, singerdata ? &*singerdata : nullptr);
    benchmark::DoNotOptimize(d.routinelibrary.routines().data());
  }
}
BENCHMARK(BM_CatalogueAtStartUp)->Args({200, 100})->Args({20000, 20000})->Unit(benchmark::kMillisecond);

void BM_ScaleLibraryLoad(benchmark::State& state) {
  bench::DocumentsDir dir;
  bench::fillWithASingersWork(dir.path(), int(state.range(0)), 0);
  JsonStore store(dir.path());
  for (auto _ : state) {
    ScaleLibrary library;
    library.load(store);
    benchmark::DoNotOptimize(library.allscales().data());
  }
}
BENCHMARK(BM_ScaleLibraryLoad)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_RoutineLibraryGenerate(benchmark::State& state) {
  bench::DocumentsDir dir;
  bench::fillWithASingersWork(dir.path(), 1, int(state.range(0)));
  JsonStore store(dir.path());
  RoutineLibrary warm;
  warm.generatepresets(store, presetVoiceTypes()[2]);  // the hashes filled in once
  for (auto _ : state) {
    RoutineLibrary library;
    library.generatepresets(store, presetVoiceTypes()[2]);
    benchmark::DoNotOptimize(library.routines().data());
  }
}
BENCHMARK(BM_RoutineLibraryGenerate)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace trillora
