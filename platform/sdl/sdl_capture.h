// The real host's microphone as a stream: SDL's default capture device,
// mono float at 48 kHz (SDL converts), 512-frame buffers or what the device
// gives. Its callback runs on SDL's capture thread and does nothing but stamp
// the block with the steady clock and copy it into the ring.
//
// Time: the block stamps go through a delay-locked loop (CallbackClock), so
// the map from stream frames to the steady clock is smooth; the app clock is
// tied to the steady clock when a time is asked for. A block handed over at
// time T was heard up to T.
//
// No capture device (or SDL's audio cannot start): open() says so and
// nothing else happens. A desktop has no permission to refuse.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/audio/callback_clock.h"
#include "platform/audio/capture_stream.h"

namespace trillora {

class SdlCapture final : public CaptureStream {
 public:
  static constexpr int kWantedBufferFrames = 512;

  // appClock: the app clock in ms, read on the main thread only.
  explicit SdlCapture(std::function<double()> appClock);
  ~SdlCapture() override;

  Status open() override;
  void close() override;
  bool isOpen() const override { return device_ != 0; }
  int bufferFrames() const override { return bufferFrames_; }
  bool read(CaptureChunk& chunk) override;
  double heardAt(int64_t frame) const override;

 private:
  static void callback(void* self, unsigned char* stream, int bytes);

  std::function<double()> appClock_;
  bool sdlAudio_ = false;
  uint32_t device_ = 0;
  int bufferFrames_ = kWantedBufferFrames;
  std::unique_ptr<CaptureRing> ring_;
  int64_t captured_ = 0;  // capture thread: frames pushed so far
  // Main thread: the clock learnt from the stamps of the blocks read.
  CaptureBlockClock clock_{kRate};
};

}  // namespace trillora
