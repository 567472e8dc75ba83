// Main-thread cost of the practice sequencer's one step: the note played (its
// command posted to the mixer) and the screen told what to show. The audio
// is mixed between steps, outside the measured time, as the audio thread
// would. That untimed work is most of an iteration, so the iterations are
// counted out rather than grown until the timed part adds up.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "practice/sceneswype.h"
#include "practice_rig.h"
#include "tools/flow_runner.h"

namespace trillora {
namespace {

void BM_StepNote(benchmark::State& state) {
  const auto assets = testing::makeClickAssets("bench");
  {
    testing::PracticeRig rig(assets);
    rig.practise({testing::presetEntry("Endurance")}, 30, 160);
    const double step = rig.sequencer->stepMs();
    for (auto _ : state) {
      const auto begin = std::chrono::steady_clock::now();
      rig.sequencer->stepNote();
      const auto end = std::chrono::steady_clock::now();
      state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
      rig.advance(step);  // the mix of that step, and its channel freed later
      rig.events.clear();
    }
  }
  std::filesystem::remove_all(assets);
}
BENCHMARK(BM_StepNote)
    ->UseManualTime()
    ->Iterations(3000)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// The same step on the practice screen of the whole app: the note played and
// everything the screen does for it (the dot lit and popped, the one before
// put back, the note name set and flashed). Drawing the frame is the
// renderer's, outside the measured time.
void BM_StepNoteOnScreen(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path docs = fs::temp_directory_path() / ("trillora-swype-bench-" + std::to_string(::getpid()));
  fs::remove_all(docs);
  fs::create_directories(docs);
  std::ofstream(docs / "singerdata.json")
      << R"({"voice":3,"gender":"male","saveformat":"1.4","appversion":"2.1.0","splashhelp":"notnil","swypehelp":"notnil"})";
  {
    FlowOptions o;
    o.launch.dataDir = docs;
    o.launch.assetsDir = TRILLORA_BENCH_ASSETS;
    FlowRunner app(o);
    if (auto err = app.runText("wait 600\npractise scale \"Endurance\" 30 160\nwait 400\nassert scene sceneswype", "bench")) {
      state.SkipWithError(err->c_str());
      return;
    }
    auto* screen = dynamic_cast<SceneSwype*>(app.rt().scenes().find("sceneswype"));
    Sequencer& seq = screen->sequencer();
    seq.stopPractice();
    const double step = seq.stepMs();
    for (auto _ : state) {
      const auto begin = std::chrono::steady_clock::now();
      seq.stepNote();
      const auto end = std::chrono::steady_clock::now();
      state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
      app.host().advance(step);  // tweens, frames and the mix of that step
    }
  }
  fs::remove_all(docs);
}
BENCHMARK(BM_StepNoteOnScreen)
    ->UseManualTime()
    ->Iterations(1500)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace trillora
