// Main-thread cost of the practice sequencer's one step: the note played (its
// command posted to the mixer) and the screen told what to show. The audio
// is mixed between steps, outside the measured time, as the audio thread
// would.
#include <benchmark/benchmark.h>

#include <chrono>

#include "practice_rig.h"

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
BENCHMARK(BM_StepNote)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace trillora
