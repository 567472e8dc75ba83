// The microphone as a stream: what a capture device hears, handed from the
// capture side to the main thread in chunks, in order, with where each lies
// in the stream and when it was heard.
//
//  - SdlCapture (platform/sdl/sdl_capture.h): SDL's default capture device;
//    its callback runs on SDL's audio thread and only copies into the ring;
//  - FileCapture (platform/headless/file_capture.h): the flow driver's
//    `--mic FILE`, heard in virtual time from the start of the run.
//
// The two sides meet in a CaptureRing: a lock-free single-producer,
// single-consumer queue of fixed chunks, allocated once, so the capture side
// never allocates, locks or blocks. A ring the main thread left full drops
// what does not fit and counts it; the stream positions show the gap.
//
// Time: the stream's frame 0 is the first frame heard after open().
// heardAt(frame) is the app-clock time at which the microphone heard a frame,
// as far as the device tells; every frame reaches the main thread one capture
// buffer (bufferFrames) after it was heard at most, which is the input
// latency.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "platform/audio/callback_clock.h"
#include "platform/audio/spsc_queue.h"

namespace trillora {

struct CaptureChunk {
  static constexpr int kFrames = 256;
  int64_t firstFrame = 0;  // stream position of data[0]
  // The capture side's clock when the block holding this chunk was handed
  // over, ms (SdlCapture: the steady clock; FileCapture: the app clock).
  double stampMs = 0;
  int32_t frames = 0;
  // Frames of the block the stamp belongs to, and this chunk's place in it.
  int32_t blockFrames = 0;
  int32_t offsetInBlock = 0;
  float data[kFrames];
};

class CaptureRing {
 public:
  // About 2.7 s of 48 kHz audio: far more than a main thread ever falls behind.
  static constexpr size_t kDefaultChunks = 512;

  explicit CaptureRing(size_t chunks = kDefaultChunks) : queue_(chunks) {}

  // Capture side: a block of mono frames, cut into chunks.
  void push(const float* mono, int frames, int64_t firstFrame, double stampMs) {
    CaptureChunk c;
    c.stampMs = stampMs;
    c.blockFrames = frames;
    for (int done = 0; done < frames; done += CaptureChunk::kFrames) {
      c.firstFrame = firstFrame + done;
      c.offsetInBlock = done;
      c.frames = std::min(CaptureChunk::kFrames, frames - done);
      std::copy(mono + done, mono + done + c.frames, c.data);
      if (!queue_.push(c)) dropped_.fetch_add(c.frames, std::memory_order_relaxed);
    }
  }
  // Main thread.
  bool pop(CaptureChunk& out) { return queue_.pop(out); }
  // Frames the capture side could not hand over.
  int64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  SpscQueue<CaptureChunk> queue_;
  std::atomic<int64_t> dropped_{0};
};

// The capture side's clock as the main thread learns it from the chunks it
// reads: each block's stamp through a delay-locked loop (CallbackClock).
class CaptureBlockClock {
 public:
  explicit CaptureBlockClock(int rate) : clock_(rate) {}
  // Every chunk read, in stream order.
  void take(const CaptureChunk& chunk) {
    const int64_t blockStart = chunk.firstFrame - chunk.offsetInBlock;
    if (blockStart == lastBlockStart_) return;
    lastBlockStart_ = blockStart;
    clock_.update(chunk.stampMs, blockStart, chunk.blockFrames);
  }
  bool valid() const { return clock_.valid(); }
  // When stream frame `frame` was heard, on the capture side's clock: the
  // block that starts at the estimate's frame was handed over, its last
  // frame just heard, at the estimate's time.
  double heardAt(int64_t frame, int bufferFrames) const {
    const CallbackClock::Estimate e = clock_.estimate();
    return e.timeMs - static_cast<double>(e.frame + bufferFrames - frame) / e.framesPerMs;
  }

 private:
  CallbackClock clock_;
  int64_t lastBlockStart_ = -1;
};

class CaptureStream {
 public:
  enum class Status { Listening, NoDevice, Refused };
  static constexpr int kRate = 48000;

  virtual ~CaptureStream() = default;

  // Main thread. Opens the default capture device, mono at kRate, and starts
  // it; an open stream is opened anew (its position starts again at 0).
  virtual Status open() = 0;
  // Stops capturing; chunks not read are dropped. Harmless when closed.
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
  // The capture buffer the device runs with, frames.
  virtual int bufferFrames() const = 0;
  double inputLatencyMs() const { return bufferFrames() * 1000.0 / kRate; }

  // Main thread: the next chunk, in stream order; false when none is waiting.
  virtual bool read(CaptureChunk& chunk) = 0;
  // App-clock time at which stream frame `frame` was heard. Main thread,
  // valid for frames already read.
  virtual double heardAt(int64_t frame) const = 0;
};

}  // namespace trillora
