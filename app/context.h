// What every screen is given: the platform, the shared table mydata, the
// stored files and the settings. No globals, so tests can run many apps in one
// process.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/mydata.h"
#include "app/settings.h"
#include "catalogue/jsonstore.h"
#include "platform/runtime.h"

namespace trillora {

class CaptureStream;
class HttpClient;
class Native;
class Recorder;
class Sound;
class Toast;

struct AppContext {
  Runtime& rt;
  MyData& mydata;
  JsonStore& store;
  const Settings& settings;
  Sound* sound;  // null when the app runs without audio
  std::filesystem::path assetsDir;
  Toast* toast = nullptr;    // showToast: installed at start-up
  Native* native = nullptr;  // alerts, text fields, links, device facts
  HttpClient* http = nullptr;
  Recorder* recorder = nullptr;  // the microphone; null when there is none
  CaptureStream* capture = nullptr;  // the microphone as a stream; null: none at all
  // What a move hands to the screen it opens, until that screen takes it
  // (see app/screen.h): by scene name.
  std::map<std::string, std::shared_ptr<void>> pendingArgs;
};

}  // namespace trillora
