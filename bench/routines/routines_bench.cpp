// The routine list with a long library: building the screen (its rows are
// drawn on demand, so only the visible ones exist) and drawing its first
// frame with the headless host's software renderer, for a singer with 500
// custom routines of three steps each. The goal is one frame: under 16 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "catalogue/hashes.h"
#include "catalogue/scales.h"
#include "tools/flow_runner.h"

namespace trillora {
namespace {

namespace fs = std::filesystem;

fs::path documentsWithRoutines(int count) {
  const fs::path docs = fs::temp_directory_path() / ("trillora-routines-bench-" + std::to_string(::getpid()));
  fs::remove_all(docs);
  fs::create_directories(docs);
  std::ofstream(docs / "singerdata.json")
      << R"({"voice":1,"gender":"male","saveformat":"1.4","appversion":"2.1.0","splashhelp":"notnil",)"
         R"("routineshelp":"notnil","swypehelp":"notnil"})";
  nlohmann::json routines = nlohmann::json::array();
  const char* scales[] = {"Foundation", "Flexibility", "Connection"};
  for (int i = 0; i < count; ++i) {
    RoutineRecord r;
    r.name = "routine " + std::to_string(i + 1);
    for (int s = 0; s < 3; ++s) {
      r.scales.push_back(presetScaleNamed(scales[s])->hash);
      r.tempos.push_back(200 + 20 * s);
      r.startnotes.push_back(16 + s);
      r.sounds.push_back("lah");
    }
    r.hash = routineHash(r);
    routines.push_back(toJson(r));
  }
  std::ofstream(docs / "customroutines.json") << routines.dump();
  return docs;
}

void BM_RoutineListBuildAndFirstDraw(benchmark::State& state) {
  const fs::path docs = documentsWithRoutines(int(state.range(0)));
  {
    FlowOptions o;
    o.launch.dataDir = docs;
    o.launch.assetsDir = TRILLORA_BENCH_ASSETS;
    FlowRunner app(o);
    if (auto err = app.runText("wait 600\nassert scene scenesplash", "bench")) {
      state.SkipWithError(err->c_str());
      return;
    }
    Scenes& scenes = app.rt().scenes();
    for (auto _ : state) {
      const auto begin = std::chrono::steady_clock::now();
      scenes.gotoScene("sceneroutines");
      app.host().render();
      const auto end = std::chrono::steady_clock::now();
      state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
      if (scenes.current() != "sceneroutines") {
        state.SkipWithError("the routine list did not open");
        break;
      }
      // Home again, the list discarded so that the next one is built afresh.
      scenes.gotoScene("scenesplash");
      scenes.removeScene("sceneroutines");
      app.host().advance(50);
    }
    state.counters["routines"] = double(app.app().mydata().routinelibrary.size());
  }
  fs::remove_all(docs);
}
BENCHMARK(BM_RoutineListBuildAndFirstDraw)->Arg(500)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace trillora
