// The desktop app: the real window, the audio device, the app.
#include <cstdio>

#include "app/aboutoptions.h"
#include "app/launch.h"
#include "platform/http/http_client.h"
#include "platform/sdl/desktop.h"
#include "startup/app.h"

using namespace trillora;

// Parses the command line, lets answerAboutOptions end the run early with its own exit code, then
// builds the desktop, the HTTP client and the app, and returns the result of the desktop's loop.
// Bad arguments give 2, a window that fails to open gives 1.
int main(int argc, char** argv) {
  const std::filesystem::path binaryDir = Desktop::binaryDir();
  LaunchOptions opt = parseLaunchOptions(argc, argv, binaryDir);
  if (auto answered = answerAboutOptions(opt, parseLaunchOptions(1, argv, binaryDir), stdout)) return *answered;
  if (!opt.error.empty() || !opt.rest.empty()) {
    std::fprintf(stderr, "trillora: %s\nTry 'trillora --help' for more information.\n",
                 opt.error.empty() ? ("unknown argument " + opt.rest.front()).c_str() : opt.error.c_str());
    return 2;
  }
  Desktop desktop({.width = opt.windowWidth,
                   .height = opt.windowHeight,
                   .assetsDir = opt.assetsDir,
                   .quitAfterFirstFrame = opt.quitAfterFirstFrame,
                   .documentsDir = opt.dataDir,
                   .targetStore = opt.settings.get("store")});
  if (!desktop.ok()) {
    std::fprintf(stderr, "trillora: cannot open a window: %s\n", desktop.error().c_str());
    return 1;
  }
  // Built between desktop and app: locals are destroyed in reverse order, so the app goes first,
  // while the runtime and the services it points to still exist.
  HttpClient http(desktop.runtime());
  App app(desktop.runtime(), {opt.dataDir, opt.assetsDir}, opt.settings,
          {.sound = &desktop.sound(),
           .native = &desktop.native(),
           .http = &http,
           .recorder = &desktop.recorder(),
           .capture = &desktop.capture()});
  app.start();
  return desktop.run();
}
