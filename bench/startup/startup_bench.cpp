// What a singer waits for at launch: from the start to the first frame drawn
// of the screen the app routes to (the terms for a first run, home for a
// returning singer), for a first run, a returning singer, and a singer with
// 20 000 custom scales and 20 000 custom routines (half of them without a
// hash, as an older version stored them), on the first launch on those files
// (which mends and saves them back) and on later ones. Twice:
//  - the real host (SdlHost + App, as main does it) on the video driver of
//    the environment: SDL's dummy driver unless SDL_VIDEODRIVER says
//    otherwise (x11 under Xvfb: bench/startup/startup_window.sh measures whole
//    processes there);
//  - the headless host painting every frame as the window does: the time is
//    the real time spent, its virtual clock stepped a frame at a time.
// And the resident memory once the home screen shows and the piano has loaded.
// Run it after building the content (the assets folder must be complete).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

#include "library_fixture.h"
#include "platform/headless/headless_host.h"
#include "platform/headless/headless_native.h"
#include "platform/http/http_client.h"
#include "platform/sdl/sdl_host.h"
#include "platform/sdl/sdl_native.h"
#include "startup/app.h"

namespace trillora {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kReturningSinger =
    R"({"voice":3,"gender":"male","seconds":12,"lowest":20,"highest":40,"saveformat":"1.4","appversion":"2.1.0","ratecount":2})";

double residentMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;  // kB
  return 0;
}

// The documents of one case: `stored` as it is before the launches; with
// `fresh`, every launch gets a new copy of it (a first launch on those files),
// else the launches share one folder (the warm-up launch mends it).
struct Documents {
  bench::DocumentsDir stored, used;
  bool fresh = false;
  void prepare() const {
    if (!fresh) return;
    fs::remove_all(used.path());
    fs::create_directories(used.path());
    fs::copy(stored.path(), used.path(), fs::copy_options::recursive);
  }
};

Documents* documentsFor(const std::string& which) {
  auto* d = new Documents;  // kept for the whole run
  if (which == "first run") {
    d->fresh = true;
  } else if (which == "returning singer") {
    std::ofstream(d->stored.path() / "singerdata.json") << kReturningSinger;
  } else {
    bench::fillWithASingersWork(d->stored.path(), 20000, 20000);
    d->fresh = which.find("first launch") != std::string::npos;
  }
  if (!d->fresh) fs::copy(d->stored.path(), d->used.path(), fs::copy_options::recursive);
  return d;
}

// One launch as main does it, run on the host's own loop until done() holds
// (asked on every tick). False when no window could be made.
struct WindowLaunch {
  explicit WindowLaunch(const fs::path& docs) : docs_(docs) {}
  fs::path docs_;
  Clock::time_point began = Clock::now();
  SdlHost host{SdlHostOptions{450, 800, TRILLORA_BENCH_ASSETS, "Trillora"}};
  Settings settings;
  std::unique_ptr<SdlNative> native;
  std::unique_ptr<HttpClient> http;
  std::unique_ptr<App> app;

  bool runUntil(const std::function<bool()>& done) {
    if (!host.ok()) return false;
    native = std::make_unique<SdlNative>(host, SdlNativeOptions{docs_, settings.get("store")});
    http = std::make_unique<HttpClient>(host.runtime());
    app = std::make_unique<App>(host.runtime(), AppPaths{docs_, TRILLORA_BENCH_ASSETS}, settings,
                                AppServices{&host.sound(), native.get(), http.get()});
    app->start();
    host.runtime().addPollHook([this, done] {
      if (done()) {
        host.requestQuit();
        return;
      }
      // Keeps the loop from sleeping between ticks, so the moment is seen at once.
      SDL_Event wake{};
      wake.type = SDL_USEREVENT;
      SDL_PushEvent(&wake);
    });
    host.run();
    return true;
  }
};

// Whether a frame of the routed screen has been drawn: a screen is current
// and a frame was drawn after it became so.
struct RoutedFrame {
  long framesAtRoute = -1;
  bool operator()(Runtime& rt, long framesDrawn) {
    if (rt.scenes().current().empty()) return false;
    if (framesAtRoute < 0) framesAtRoute = framesDrawn;
    return framesDrawn > framesAtRoute;
  }
};

void windowFirstFrame(benchmark::State& state, const Documents* docs) {
  for (auto _ : state) {
    docs->prepare();
    WindowLaunch launch(docs->used.path());
    RoutedFrame routed;
    Clock::time_point drawn;
    const bool ok = launch.runUntil([&] {
      if (!routed(launch.host.runtime(), launch.host.framesDrawn())) return false;
      drawn = Clock::now();
      return true;
    });
    if (!ok) {
      state.SkipWithError("no window: SDL's video driver is missing");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(drawn - launch.began).count());
  }
}

void headlessFirstFrame(benchmark::State& state, const Documents* docs) {
  for (auto _ : state) {
    docs->prepare();
    const Clock::time_point began = Clock::now();
    HeadlessHost host(450, 800, TRILLORA_BENCH_ASSETS);
    host.paintFrames(true);
    HeadlessNative native(host.runtime());
    Settings settings;
    HttpClient http(host.runtime());
    App app(host.runtime(), AppPaths{docs->used.path(), TRILLORA_BENCH_ASSETS}, settings,
            AppServices{&host.sound(), &native, &http});
    app.start();
    RoutedFrame routed;
    while (!routed(host.runtime(), host.framesDrawn())) host.advance(Runtime::kFrameMs);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - began).count());
  }
}

void BM_ResidentMemoryAtHomeScreen(benchmark::State& state, const Documents* docs) {
  double mb = 0;
  for (auto _ : state) {
    WindowLaunch launch(docs->used.path());
    Clock::time_point home;
    const bool ok = launch.runUntil([&] {
      auto& scenes = launch.host.runtime().scenes();
      if (scenes.current() != "scenesplash" || scenes.transitioning() || launch.host.sound().loadsPending()) return false;
      home = Clock::now();
      return true;
    });
    if (!ok) {
      state.SkipWithError("no window: SDL's video driver is missing");
      return;
    }
    mb = residentMb();
    state.SetIterationTime(std::chrono::duration<double>(home - launch.began).count());
  }
  state.counters["VmRSS_MB"] = mb;
}

}  // namespace
}  // namespace trillora

int main(int argc, char** argv) {
  using namespace trillora;
  setenv("SDL_VIDEODRIVER", "dummy", 0);  // the caller's choice (offscreen, x11) wins
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const char* cases[] = {"first run", "returning singer", "20000+20000 records, first launch",
                         "20000+20000 records, later launches"};
  // First, in a fresh process, so the figure is the app's and not what
  // earlier launches left behind.
  benchmark::RegisterBenchmark("ResidentMemoryAtHomeScreen/returning singer", BM_ResidentMemoryAtHomeScreen,
                               documentsFor("returning singer"))
      ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
  for (const char* c : cases) {
    const Documents* docs = documentsFor(c);
    benchmark::RegisterBenchmark((std::string("RoutedFirstFrame/window/") + c).c_str(), windowFirstFrame, docs)
        ->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("RoutedFirstFrame/headless/") + c).c_str(), headlessFirstFrame, docs)
        ->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
