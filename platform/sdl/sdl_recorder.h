// The real host's microphone: SDL's default capture device as a Recorder.
//
// The device is opened, paused, when a recording is prepared, and unpaused
// when it starts. It queues what it hears (no callback, so nothing to lock);
// poll() on the main thread moves the queue into the file, and stop() takes
// the rest. Float mono at Recorder::kRate: SDL converts from whatever the
// hardware gives.
//
// No microphone, or a device that refuses to open: the file is still made and
// holds silence as long as the recording lasted, so the app finds what it
// expects. Nothing is shown to the user.
#pragma once

#include <cstdint>
#include <string>

#include "platform/audio/audio_file_writer.h"
#include "platform/audio/recorder.h"

namespace trillora {

class SdlRecorder final : public Recorder {
 public:
  SdlRecorder() = default;
  ~SdlRecorder() override;
  SdlRecorder(const SdlRecorder&) = delete;
  SdlRecorder& operator=(const SdlRecorder&) = delete;

  bool prepare(const std::string& path) override;
  void start() override;
  void stop() override;
  bool prepared() const override { return writer_.isOpen(); }
  bool recording() const override { return started_; }
  void poll() override;
  // A capture device opened for the prepared file.
  bool hasMicrophone() const { return device_ != 0; }

 private:
  void drain();
  void closeDevice();

  AudioFileWriter writer_;
  bool sdlAudio_ = false;
  uint32_t device_ = 0;
  bool started_ = false;
  double startedMs_ = 0;
};

}  // namespace trillora
