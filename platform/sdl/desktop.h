// The desktop app's devices as its main sees them: the real window and its
// loop (SdlHost), the native parts, and the microphone as a recording and as
// a stream. No SDL in sight: above platform/sdl nothing includes SDL, and the
// build keeps it so.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/audio/capture_stream.h"
#include "platform/audio/recorder.h"
#include "platform/audio/sound.h"
#include "platform/native/native.h"
#include "platform/runtime.h"

namespace trillora {

struct DesktopOptions {
  int width = 450, height = 800;  // the window's size in pixels
  std::filesystem::path assetsDir;
  std::string title = "Trillora";
  bool quitAfterFirstFrame = false;  // a start-up check (see SdlHostOptions)
  std::filesystem::path documentsDir;
  std::string targetStore;
};

class Desktop {
 public:
  // The running binary's folder, or the working directory when the system
  // cannot tell.
  static std::filesystem::path binaryDir();

  explicit Desktop(DesktopOptions options);
  ~Desktop();

  // False when no window could be made; error() says why.
  bool ok() const;
  std::string error() const { return error_; }

  // Valid while ok().
  Runtime& runtime();
  Sound& sound();
  Native& native();
  Recorder& recorder();
  CaptureStream& capture();
  // Runs the loop until the window closes; the process's exit status.
  int run();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
  std::string error_;
};

}  // namespace trillora
