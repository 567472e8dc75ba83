// The headless host's microphone: the flow driver's `--mic FILE` stands in
// for it, playing from the start of the run on the app clock (frame i at
// i / 48 ms). stop() writes what it played from start (not prepare) to stop,
// and silence where the file has ended.
#pragma once

#include <functional>
#include <string>

#include "platform/audio/audio_file_writer.h"
#include "platform/audio/recorder.h"

namespace trillora {

class FileRecorder final : public Recorder {
 public:
  // micFile may be empty (silence); appClock in ms.
  FileRecorder(std::string micFile, std::function<double()> appClock)
      : micFile_(std::move(micFile)), clock_(std::move(appClock)) {}
  ~FileRecorder() override { stop(); }
  bool prepare(const std::string& path) override;
  void start() override;
  void stop() override;
  bool prepared() const override { return writer_.isOpen(); }
  bool recording() const override { return started_; }

 private:
  std::string micFile_;
  std::function<double()> clock_;
  AudioFileWriter writer_;
  bool started_ = false;
  double startedMs_ = 0;
};

}  // namespace trillora
