// The desktop app: the real window, the audio device, the app.
#include <SDL.h>

#include <cstdio>

#include "app/aboutoptions.h"
#include "startup/app.h"
#include "app/launch.h"
#include "platform/sdl/sdl_recorder.h"
#include "platform/http/http_client.h"
#include "platform/sdl/sdl_capture.h"
#include "platform/sdl/sdl_native.h"
#include "platform/sdl/sdl_host.h"

using namespace trillora;

int main(int argc, char** argv) {
  char* base = SDL_GetBasePath();
  std::filesystem::path binaryDir = base ? std::filesystem::path(base) : std::filesystem::current_path();
  SDL_free(base);
  // SDL's base path ends in a separator: its parent_path is the binary's folder.
  LaunchOptions opt = parseLaunchOptions(argc, argv, binaryDir.parent_path());
  if (auto answered = answerAboutOptions(opt, parseLaunchOptions(1, argv, binaryDir.parent_path()), stdout))
    return *answered;
  if (!opt.error.empty() || !opt.rest.empty()) {
    std::fprintf(stderr, "trillora: %s\nTry 'trillora --help' for more information.\n",
                 opt.error.empty() ? ("unknown argument " + opt.rest.front()).c_str() : opt.error.c_str());
    return 2;
  }
  SdlHostOptions host{opt.windowWidth, opt.windowHeight, opt.assetsDir, "Trillora", opt.quitAfterFirstFrame};
  SdlHost sdl(host);
  if (!sdl.ok()) {
    std::fprintf(stderr, "trillora: cannot open a window: %s\n", SDL_GetError());
    return 1;
  }
  SdlNative native(sdl, {opt.dataDir, opt.settings.get("store")});
  HttpClient http(sdl.runtime());
  // The microphone: drained into its file on every tick of the loop.
  SdlRecorder recorder;
  sdl.runtime().addPollHook([&recorder] { recorder.poll(); });
  // The microphone as a stream, opened only while the practice screen listens.
  SdlCapture capture([&sdl] { return sdl.clock(); });
  App app(sdl.runtime(), {opt.dataDir, opt.assetsDir}, opt.settings,
          {.sound = &sdl.sound(), .native = &native, .http = &http, .recorder = &recorder, .capture = &capture});
  app.start();
  return sdl.run();
}
