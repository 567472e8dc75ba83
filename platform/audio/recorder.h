// The microphone recorder: prepare a file, start writing the microphone to
// it, stop to finish it. WAV, or AIFF for a name ending ".aif"; 16-bit at the
// recorder's own default rate and channel count (44.1 kHz mono).
//
// Preparing makes the file and readies the microphone; starting only opens
// the tap, so a recording begins on time even where opening a device is slow.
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
  // Makes the file and readies the microphone, not recording yet; a recording
  // made before is finished first. False when the file cannot be created.
  virtual bool prepare(const std::string& path) = 0;
  // Starts writing what the microphone hears; nothing without a prepared file.
  virtual void start() = 0;
  // Finishes the file (a file prepared but never started stays empty);
  // harmless when nothing was prepared.
  virtual void stop() = 0;
  // A file is open: prepared, perhaps recording.
  virtual bool prepared() const = 0;
  virtual bool recording() const = 0;
  // Main-loop tick.
  virtual void poll() {}
};

}  // namespace trillora
