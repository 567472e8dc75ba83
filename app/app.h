// The app: start-up, the app-wide key and system handlers, and the routing to
// the first screen.
#pragma once

#include <filesystem>
#include <memory>

#include "app/context.h"
#include "app/toast.h"

namespace trillora {

struct AppPaths {
  std::filesystem::path documentsDir;
  std::filesystem::path assetsDir;
};

class App {
 public:
  static constexpr const char* kAppVersion = "2.1.0";
  static constexpr const char* kSaveFormat = "1.4";

  App(Runtime& rt, AppPaths paths, Settings settings, Sound* sound);
  ~App();

  // The start-up sequence; the routing step follows 20 ms later.
  void start();
  AppContext& context() { return ctx_; }
  MyData& mydata() { return mydata_; }
  JsonStore& store() { return store_; }

 private:
  void installHandlers();
  void loadProfile();
  void playWelcomeChorus();
  void loadPianoSamples();
  void route();
  bool handleKey(const KeyEvent& e);
  void handleSystemEvent(SystemEvent e);

  Runtime& rt_;
  AppPaths paths_;
  Settings settings_;
  Sound* sound_;
  MyData mydata_;
  JsonStore store_;
  AppContext ctx_;
  Toast toast_;
  TimerHandle routing_;
};

}  // namespace trillora
