// The microphone recorder: start writing the microphone to a file, stop to
// finish it. WAV, or AIFF for a name ending ".aif"; 16-bit at the recorder's
// own default rate and channel count (44.1 kHz mono).
//
//  - SdlRecorder (platform/sdl/sdl_recorder.h): SDL's default capture device;
//  - FileRecorder (platform/headless/file_recorder.h): a file stands in for
//    the microphone.
#pragma once

#include <string>

namespace trillora {

class Recorder {
 public:
  static constexpr int kRate = 44100;
  static constexpr int kChannels = 1;

  virtual ~Recorder() = default;
  // False when the file cannot be created; a recording already running is
  // finished first.
  virtual bool start(const std::string& path) = 0;
  virtual void stop() = 0;
  virtual bool recording() const = 0;
  // Main-loop tick.
  virtual void poll() {}
};

}  // namespace trillora
