// Launch as the desktop app does it (SdlHost + App, as in main), on SDL's
// dummy video and audio drivers, with the generated assets:
//  - the first frame: from constructing the host to the first frame drawn;
//  - the home screen: a returning singer's profile routes to the splash
//    screen; resident memory (VmRSS) once it shows and the piano has loaded;
//  - both again for a singer with 20 000 custom scales and 20 000 custom
//    routines.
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
#include "startup/app.h"
#include "platform/http/http_client.h"
#include "platform/sdl/sdl_native.h"
#include "platform/sdl/sdl_host.h"

namespace trillora {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A documents folder holding a returning singer's profile (current save format).
fs::path documentsWithProfile() {
  const fs::path dir = fs::temp_directory_path() / ("trillora-bench-startup-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "singerdata.json")
      << R"({"voice":3,"gender":"male","seconds":12,"lowest":20,"highest":40,"saveformat":"1.4","appversion":"2.1.0","ratecount":2})";
  return dir;
}

double residentMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;  // kB
  return 0;
}

// One launch as main does it: the host, the native services, HTTP and the
// app, run until done() holds (checked on every tick of the host's own loop).
// Returns false when no window could be made.
struct Launch {
  explicit Launch(fs::path docs = documents()) : docs_(std::move(docs)) {}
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
  static const fs::path& documents() {
    static const fs::path dir = documentsWithProfile();
    return dir;
  }
};

// 20 000 custom scales and 20 000 custom routines beside the profile.
const bench::DocumentsDir& largeLibrary() {
  static const bench::DocumentsDir dir;
  static const bool filled = (bench::fillWithASingersWork(dir.path(), 20000, 20000), true);
  (void)filled;
  return dir;
}

void firstFrame(benchmark::State& state, const fs::path& docs) {
  for (auto _ : state) {
    Launch launch(docs);
    Clock::time_point drawn;
    const bool ok = launch.runUntil([&] {
      if (launch.host.runtime().framesDrawn() < 1) return false;
      drawn = Clock::now();
      return true;
    });
    if (!ok) {
      state.SkipWithError("no window: SDL's dummy video driver is missing");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(drawn - launch.began).count());
  }
}

void BM_FirstFrameAfterLaunch(benchmark::State& state) { firstFrame(state, Launch::documents()); }
void BM_FirstFrameWithALargeLibrary(benchmark::State& state) { firstFrame(state, largeLibrary().path()); }

void homeScreen(benchmark::State& state, const fs::path& docs) {
  double mb = 0, loadedMs = 0;
  for (auto _ : state) {
    Launch launch(docs);
    Clock::time_point home;
    const bool ok = launch.runUntil([&] {
      auto& scenes = launch.host.runtime().scenes();
      if (scenes.current() != "scenesplash" || scenes.transitioning() || launch.host.sound().loadsPending()) return false;
      home = Clock::now();
      return true;
    });
    if (!ok) {
      state.SkipWithError("no window: SDL's dummy video driver is missing");
      return;
    }
    mb = residentMb();
    loadedMs = std::chrono::duration<double, std::milli>(home - launch.began).count();
    state.SetIterationTime(loadedMs / 1000.0);
  }
  state.counters["VmRSS_MB"] = mb;
}

void BM_ResidentMemoryAtHomeScreen(benchmark::State& state) { homeScreen(state, Launch::documents()); }
void BM_HomeScreenWithALargeLibrary(benchmark::State& state) { homeScreen(state, largeLibrary().path()); }
// First, in a fresh process, so the figure is the app's and not what earlier
// launches left behind.
BENCHMARK(BM_ResidentMemoryAtHomeScreen)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstFrameAfterLaunch)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstFrameWithALargeLibrary)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HomeScreenWithALargeLibrary)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace trillora

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);  // the caller's choice (offscreen, x11) wins
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(trillora::Launch::documents());
  return 0;
}
