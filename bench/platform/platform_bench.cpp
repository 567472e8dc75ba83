// Frame and timer costs of the platform core.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "platform/headless/headless_host.h"

using namespace trillora;

// One frame of 500 mixed display objects — a full-screen gradient backdrop,
// then rectangles, rounded rectangles with strokes, circles, gradients, short
// lines and labels of 6 to 40 units, as a busy screen has them — drawn by the
// software renderer at 1080 × 1920 pixels (scale 3).
static void busyScreen(Runtime& rt) {
  auto bg = newRect(rt.stage(), 180, 320, 360, 640);
  bg->fill = Paint::gradient(Color::hex(0x0b1a3a), Color::hex(0x050c1f));
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> x(10, 350), y(10, 630), s(6, 40);
  for (int i = 0; i < 499; ++i) {
    switch (i % 6) {
      case 0: newRect(rt.stage(), x(rng), y(rng), s(rng), s(rng))->setFillColor(Color::hex(0x3355aa, 0.8f)); break;
      case 1: {
        auto r = newRoundedRect(rt.stage(), x(rng), y(rng), s(rng) * 2, s(rng), 6);
        r->setFillColor(Color::hex(0x1d2f5c));
        r->setStrokeColor(Color::hex(0xf2c14e));
        r->strokeWidth = 2;
        break;
      }
      case 2: newCircle(rt.stage(), x(rng), y(rng), s(rng) / 2)->setFillColor(Color::hex(0x6fa8ff)); break;
      case 3: newRect(rt.stage(), x(rng), y(rng), s(rng), s(rng))->fill =
                  Paint::gradient(Color::hex(0xf2c14e), Color::hex(0x8a5a00)); break;
      case 4: {
        float x0 = x(rng), y0 = y(rng);
        newLine(rt.stage(), x0, y0, x0 + s(rng), y0 + s(rng) - 20)->strokeWidth = 2;
        break;
      }
      case 5: rt.newText(rt.stage(), "Note " + std::to_string(i), x(rng), y(rng), "TrilloraFont", 14); break;
    }
  }
}

static void BM_SoftwareFrame500Objects(benchmark::State& state) {
  HeadlessHost host(1080, 1920, TRILLORA_BENCH_ASSETS);
  busyScreen(host.runtime());
  host.render();  // text textures are made once and then reused
  for (auto _ : state) host.render();
}
BENCHMARK(BM_SoftwareFrame500Objects)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

// The same frame drawn by a canvas limited to a number of threads (argument):
// 1 is what a machine with one free core gets.
static void BM_SoftwareFrame500ObjectsThreads(benchmark::State& state) {
  HeadlessHost host(1080, 1920, TRILLORA_BENCH_ASSETS);
  busyScreen(host.runtime());
  std::vector<uint32_t> out(size_t(1080) * 1920);
  SoftwareCanvas canvas({out.data(), 1080, 1920, 1080 * 4}, int(state.range(0)));
  Renderer renderer(canvas, host.fonts(), host.assetsDir());
  renderer.draw(host.runtime().stage(), host.runtime().display());
  for (auto _ : state) renderer.draw(host.runtime().stage(), host.runtime().display());
}
BENCHMARK(BM_SoftwareFrame500ObjectsThreads)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

// 10 000 timers all due at once, dispatched in one step of the clock.
static void BM_Dispatch10000DueTimers(benchmark::State& state) {
  long fired = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Timers timers;
    for (int i = 0; i < 10000; ++i)
      timers.performWithDelay(0, 1 + (i % 100) * 0.01, [&fired](const TimerEvent&) { ++fired; });
    state.ResumeTiming();
    timers.fireDue(10, nullptr);
  }
  benchmark::DoNotOptimize(fired);
}
BENCHMARK(BM_Dispatch10000DueTimers)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

// A five-second run of a screen where nothing moves: frames drawn after the first.
static void BM_IdleScreenFiveSeconds(benchmark::State& state) {
  long extra = 0;
  for (auto _ : state) {
    HeadlessHost host(1080, 1920, TRILLORA_BENCH_ASSETS);
    Runtime& rt = host.runtime();
    newRect(rt.stage(), 180, 320, 360, 640);
    rt.newText(rt.stage(), "Nothing moves", 180, 320, "TrilloraFont", 20);
    host.advance(20);
    long first = host.framesDrawn();
    host.advance(5000);
    extra = host.framesDrawn() - first;
  }
  state.counters["frames_after_first"] = double(extra);
}
BENCHMARK(BM_IdleScreenFiveSeconds)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
