// The real host's microphone: SDL's default capture device, drained into the
// file by poll() on the main thread. With no microphone it writes silence of
// the recorded length, so the file is there as the app expects.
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

}  // namespace trillora
