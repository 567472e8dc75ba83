// The headless host's microphone as a stream: the flow driver's `--mic FILE`,
// heard in virtual time from the start of the run (the file's frame i is
// heard at app time i / 48 ms; after its end, silence). Blocks of one capture
// buffer are handed over as the app clock passes their last frame, through
// the same ring the real capture thread uses; there is no thread here, the
// clock is the app's.
//
// Without a file there is no capture device; refuse() stands in for a
// singer who said no to the microphone.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/capture_stream.h"

namespace trillora {

class FileCapture final : public CaptureStream {
 public:
  static constexpr int kBufferFrames = 480;  // 10 ms, as a phone's capture buffer

  // micFile may be empty (no capture device); appClock in ms.
  FileCapture(std::string micFile, std::function<double()> appClock);
  ~FileCapture() override;

  Status open() override;
  void close() override;
  bool isOpen() const override { return open_; }
  int bufferFrames() const override { return kBufferFrames; }
  bool read(CaptureChunk& chunk) override;
  double heardAt(int64_t frame) const override;

  // Hands over every block heard by now (the host's poll hook; read() does it too).
  void pump();
  // The answer the next open() gets when the device is there.
  void refuse(bool refused) { refused_ = refused; }
  bool hasFile() const { return !mic_.empty() || fileRead_; }

 private:
  std::string micFile_;
  std::function<double()> clock_;
  std::vector<float> mic_;  // mono, 48 kHz
  bool fileRead_ = false;
  bool refused_ = false;
  bool open_ = false;
  int64_t startFrame_ = 0;  // the file frame the stream's frame 0 is
  int64_t handedOver_ = 0;  // stream frames pushed so far
  std::unique_ptr<CaptureRing> ring_;
  std::vector<float> block_;
};

}  // namespace trillora
