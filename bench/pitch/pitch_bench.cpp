// Live pitch on the main thread:
//  - the pitch tracker over one second of 48 kHz singing (the app's sung
//    samples, baritone and mezzo): the time per second of audio;
//  - one frame of the practice screen listening: the frame's captured audio
//    read and tracked, the note judged, the trace, its lane and the needle
//    updated; and the same with what changed painted by our rasteriser (the
//    host without a GPU; with one, painting is the GPU's).
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "platform/headless/file_capture.h"
#include "platform/headless/headless_host.h"
#include "platform/renderer.h"
#include "platform/software_canvas.h"
#include "practice/livepitch.h"
#include "practice/livepitchview.h"
#include "practice/pitchtracker.h"

namespace trillora {
namespace {

namespace fs = std::filesystem;
constexpr int kRate = 48000;

// A sung sample, or a tone of six harmonics where the assets are missing.
std::vector<float> singing(const std::string& name, double fallbackHz) {
  const fs::path path = fs::path(TRILLORA_BENCH_ASSETS) / "sound" / name;
  SF_INFO info{};
  if (SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info); f && info.channels == 1 && info.samplerate == kRate) {
    std::vector<float> x(static_cast<size_t>(info.frames));
    sf_readf_float(f, x.data(), info.frames);
    sf_close(f);
    return x;
  }
  std::vector<float> x(3 * kRate);
  for (size_t i = 0; i < x.size(); ++i)
    for (int k = 1; k <= 6; ++k) x[i] += static_cast<float>(0.2 / k * std::sin(2 * std::numbers::pi * k * fallbackHz * i / kRate));
  return x;
}

void BM_PitchAnalysisOfOneSecond(benchmark::State& state) {
  const auto voice = singing(state.range(0) ? "male/ah.wav" : "female/ee.wav", state.range(0) ? 130.8 : 261.6);
  // One second from the middle of the held note.
  std::vector<float> second(voice.begin() + kRate / 2, voice.begin() + kRate / 2 + kRate);
  PitchTracker tracker;
  std::vector<PitchReading> out;
  out.reserve(256);
  for (auto _ : state) {
    // Fed as the capture stream hands it over, ten milliseconds at a time.
    for (int at = 0; at < kRate; at += 480) tracker.process(second.data() + at, 480, out);
    benchmark::DoNotOptimize(out.data());
    out.clear();
  }
  state.counters["voiced"] = 0;
  tracker.process(second.data(), kRate, out);
  int voiced = 0;
  for (const auto& r : out) voiced += r.voiced;
  state.counters["voiced"] = voiced / double(out.size());
}
BENCHMARK(BM_PitchAnalysisOfOneSecond)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The practice screen's listening parts on the headless host, a note sounding
// every 375 ms of a nine-step pattern, the microphone hearing singing, the
// echo canceller taking the output out of it.
struct ListeningScreen {
  fs::path mic = fs::temp_directory_path() / ("trillora-pitch-bench-" + std::to_string(::getpid()) + ".wav");
  HeadlessHost host{360, 640, TRILLORA_BENCH_ASSETS};
  // Painting what changed, as the host without a GPU does.
  std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(360) * 640);
  SoftwareCanvas canvas{{pixels.data(), 360, 640, 360 * 4}};
  Renderer renderer{canvas, host.fonts(), host.assetsDir()};
  double painted = 0;
  std::unique_ptr<FileCapture> capture;
  std::unique_ptr<LivePitch> live;
  std::unique_ptr<LivePitchView> view;
  double nextNote = 0;
  int step = 0;
  std::vector<SampleId> piano;

  ListeningScreen() {
    // A minute of the baritone, over and over.
    const auto voice = singing("male/ah.wav", 130.8);
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(mic.c_str(), SFM_WRITE, &info);
    for (int i = 0; i < 24; ++i) sf_writef_float(f, voice.data(), static_cast<sf_count_t>(voice.size()));
    sf_close(f);
    Runtime& rt = host.runtime();
    // The practice screen's backdrop, PREVIEW bar and state panel under the parts.
    auto bg = newRect(rt.stage(), 180, 320, 360, 640);
    bg->fill = Paint::gradient(Color::hex(0x0b1a3a), Color::hex(0x050c1f));
    newRoundedRect(rt.stage(), 180, 97, 324, 75, 12)->setFillColor(Color::hex(0x1754ad, 0.5f));
    newRoundedRect(rt.stage(), 180, 267, 331, 230, 24)->setFillColor(Color::hex(0x1a3366, 0.125f));
    capture = std::make_unique<FileCapture>(mic.string(), [&rt] { return rt.now(); });
    // With the echo canceller on the host's output, as the practice screen has it.
    live = std::make_unique<LivePitch>(*capture, rt.log(), 20, &host.sound());
    view = std::make_unique<LivePitchView>(rt, ScreenClock(rt, "bench"), 360, 640, LivePitchView::Hooks{});
    view->buildPanelParts(rt.stage());
    view->buildTrace(rt.stage());
    view->buildSettings(rt.stage());
    LivePitchView::Pattern p;
    p.spacing = 360 / (1.75f * 9);
    p.semitone = 2.34f;
    for (int i = 1; i <= 9; ++i) p.dots.push_back(Point{90 + i * p.spacing, 119 - 2.34f * float(i % 5)});
    view->setPattern(p);
    for (int key = 28; key < 33; ++key) piano.push_back(host.sound().load("sound/" + std::to_string(key) + ".wav"));
    live->start();
    view->setListening(true);
    renderer.draw(rt.stage(), rt.display());
  }
  ~ListeningScreen() { fs::remove(mic); }

  // The clock one frame on, and the notes the sequencer would sound by then.
  void nextFrame() {
    host.advance(Runtime::kFrameMs);
    const double now = host.runtime().now();
    while (nextNote <= now) {
      if (step % 9 == 0) live->repetitionStarted(nextNote);
      live->noteSounded(step % 9 + 1, 28 + step % 5, nextNote, 375);
      host.sound().play(piano[size_t(step % 5)], {.due = nextNote});
      if (step % 9 == 8) live->repetitionEnded();
      ++step;
      nextNote += 375;
    }
  }
  void listen() {
    live->update();
    view->show(*live, host.runtime().now());
  }
  void paint() {
    for (const PixelRect& r : renderer.drawChanges(host.runtime().stage(), host.runtime().display()))
      painted += double(r.w) * r.h;
  }
};

void BM_ListeningFrame(benchmark::State& state) {
  const bool painted = state.range(0) != 0;
  ListeningScreen screen;
  for (int i = 0; i < 120; ++i) {  // two seconds in: a trace and a needle up
    screen.nextFrame();
    screen.listen();
  }
  for (auto _ : state) {
    screen.nextFrame();
    const auto begin = std::chrono::steady_clock::now();
    screen.listen();
    if (painted) screen.paint();
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
  }
  state.counters["trace_points"] = screen.view->tracePoints();
  if (painted) state.counters["painted_share"] = screen.painted / (double(state.iterations()) * 360 * 640);
}
BENCHMARK(BM_ListeningFrame)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(3000)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace trillora
