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

// A home screen at the desktop window's size (450 × 800): a gradient
// backdrop, a title, five outlined buttons with labels, a few stars, and a
// small label that pulses for as long as the screen shows. Each iteration is
// one frame of the pulse: the label's fade moves on and the frame is drawn,
// whole or only where it changed.
struct PulsingHome {
  HeadlessHost host{450, 800, TRILLORA_BENCH_ASSETS};
  std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(450) * 800);
  SoftwareCanvas canvas{{pixels.data(), 450, 800, 450 * 4}};
  Renderer renderer{canvas, host.fonts(), host.assetsDir()};
  std::shared_ptr<Text> marker;
  int step = 0;
  PulsingHome() {
    Runtime& rt = host.runtime();
    auto bg = newRect(rt.stage(), 180, 320, 360, 640);
    bg->fill = Paint::gradient(Color::hex(0x0b1a3a), Color::hex(0x050c1f));
    rt.newText(rt.stage(), "TRILLORA", 180, 30, "TrilloraFont-Bold", 30, 0, TextAlign::Center);
    const char* labels[] = {"DASHBOARD", "ROUTINES", "SCALES", "CREATE SCALE", "SHARING CENTER"};
    for (int i = 0; i < 5; ++i) {
      auto b = newRoundedRect(rt.stage(), 180, 150 + 86 * float(i), 260, 52, 26);
      b->fill = Paint::gradient(Color::hex(0x2a5cc0), Color::hex(0x1b3f8f));
      b->setStrokeColor(Color::hex(0xf2c14e));
      b->strokeWidth = 2;
      rt.newText(rt.stage(), labels[i], 180, 150 + 86 * float(i), "TrilloraFont-Bold", 18, 0, TextAlign::Center);
    }
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> x(0, 360), y(440, 560);
    for (int i = 0; i < 12; ++i) newCircle(rt.stage(), x(rng), y(rng), 1.2f)->setFillColor(Color::hex(0xffffff, 0.5f));
    marker = rt.newText(rt.stage(), "<NEW", 110, 92, "TrilloraFont-Bold", 18, 0, TextAlign::Center);
    marker->setFillColor(Color::hex(0xf8d26c));
    renderer.drawChanges(rt.stage(), rt.display());
  }
  void pulse() {
    ++step;
    marker->alpha = 0.65f * float(step % 90) / 90;
    marker->x = 122 - 0.24f * float(step % 90);
  }
};

static void BM_PulsingHomeWholeFrames(benchmark::State& state) {
  PulsingHome home;
  for (auto _ : state) {
    home.pulse();
    home.renderer.draw(home.host.runtime().stage(), home.host.runtime().display());
  }
}
BENCHMARK(BM_PulsingHomeWholeFrames)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

static void BM_PulsingHomeChangedRegions(benchmark::State& state) {
  PulsingHome home;
  double painted = 0;
  for (auto _ : state) {
    home.pulse();
    for (const PixelRect& r : home.renderer.drawChanges(home.host.runtime().stage(), home.host.runtime().display()))
      painted += double(r.w) * r.h;
  }
  state.counters["painted_share"] = painted / (double(state.iterations()) * 450 * 800);
}
BENCHMARK(BM_PulsingHomeChangedRegions)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A look at the home screen when nothing changed: the frame written down and
// compared with the last one, nothing painted.
static void BM_PulsingHomeLookWithoutChange(benchmark::State& state) {
  PulsingHome home;
  for (auto _ : state)
    benchmark::DoNotOptimize(home.renderer.drawChanges(home.host.runtime().stage(), home.host.runtime().display()));
}
BENCHMARK(BM_PulsingHomeLookWithoutChange)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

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
