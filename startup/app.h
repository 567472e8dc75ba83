// The app: start-up, the app-wide key and system handlers, and the routing to
// the first screen.
#pragma once

#include <filesystem>
#include <memory>

#include "app/context.h"
#include "app/version.h"
#include "app/toast.h"
#include "app/volumewarning.h"

namespace trillora {

struct AppPaths {
  std::filesystem::path documentsDir;
  std::filesystem::path assetsDir;
};

// The host's services the app runs on.
struct AppServices {
  Sound* sound = nullptr;  // null: no audio at all
  Native* native = nullptr;
  HttpClient* http = nullptr;
  Recorder* recorder = nullptr;  // null: no microphone
  CaptureStream* capture = nullptr;  // null: no microphone stream
};

class App {
 public:
  static constexpr const char* kAppVersion = trillora::kAppVersion;
  static constexpr const char* kSaveFormat = trillora::kSaveFormat;

  App(Runtime& rt, AppPaths paths, Settings settings, AppServices services);
  ~App();

  // The start-up sequence; the routing step follows 20 ms later.
  void start();
  AppContext& context() { return ctx_; }
  MyData& mydata() { return mydata_; }
  VolumeWarning* volumeWarning() { return warning_.get(); }
  JsonStore& store() { return store_; }

 private:
  void installHandlers();
  void loadProfile();
  void playWelcomeChorus();
  void loadPianoSamples();
  bool profileIsCurrent() const;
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
  std::unique_ptr<VolumeWarning> warning_;
  TimerHandle routing_;
  TimerHandle settling_;
};

}  // namespace trillora
