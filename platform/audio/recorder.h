// The microphone recorder: start writing the microphone to a file, stop to
// finish it. WAV, or AIFF for a name ending ".aif"; 16-bit at the recorder's
// own default rate and channel count (44.1 kHz mono).
//
//  - SdlRecorder (real host): SDL's default capture device, drained into the
//    file by poll() on the main thread. With no microphone it writes silence
//    of the recorded length, so the file is there as the app expects.
//  - FileRecorder (headless host): the flow driver's `--mic FILE` stands in for
//    the microphone; stop() writes as much of it as the recording lasted on the
//    app clock, and silence for the rest.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/audio/audio_file_writer.h"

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

class SdlRecorder final : public Recorder {
 public:
  SdlRecorder() = default;
  ~SdlRecorder() override;
  bool start(const std::string& path) override;
  void stop() override;
  bool recording() const override { return writer_.isOpen(); }
  void poll() override;
  bool hasMicrophone() const { return device_ != 0; }

 private:
  void drain();
  AudioFileWriter writer_;
  bool sdlAudio_ = false;
  uint32_t device_ = 0;
  double startedMs_ = 0;
};

class FileRecorder final : public Recorder {
 public:
  // micFile may be empty (silence); appClock in ms.
  FileRecorder(std::string micFile, std::function<double()> appClock)
      : micFile_(std::move(micFile)), clock_(std::move(appClock)) {}
  ~FileRecorder() override { stop(); }
  bool start(const std::string& path) override;
  void stop() override;
  bool recording() const override { return writer_.isOpen(); }

 private:
  std::string micFile_;
  std::function<double()> clock_;
  AudioFileWriter writer_;
  double startedMs_ = 0;
};

}  // namespace trillora
