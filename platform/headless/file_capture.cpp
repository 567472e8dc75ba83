/*
 * Plays a sound file as a microphone stream paced by the app clock. The constructor mixes the file
 * down to a mono buffer, open() picks the buffer boundary the stream begins on, and read() first
 * pumps the blocks the clock has passed into the ring, then pops one chunk. The ring exists only
 * while the stream is open, and both counters are set afresh at each successful open().
 */
#include "platform/headless/file_capture.h"

#include <cmath>

#include "platform/audio/sample.h"

namespace trillora {

FileCapture::FileCapture(std::string micFile, std::function<double()> appClock)
    : micFile_(std::move(micFile)), clock_(std::move(appClock)), block_(kBufferFrames) {
  if (micFile_.empty()) return;
  if (auto mic = loadSampleFile(micFile_, kRate)) {
    fileRead_ = true;
    mic_.resize(static_cast<size_t>(mic->frames));
    // Stereo is averaged: the sum over 65536 is the mean over 32768, so 16384 and 0 give 0.25.
    for (int64_t i = 0; i < mic->frames; ++i)
      mic_[static_cast<size_t>(i)] = mic->channels == 2 ? (mic->pcm[size_t(2 * i)] + mic->pcm[size_t(2 * i + 1)]) / 65536.0f
                                                        : mic->pcm[size_t(i)] / 32768.0f;
  }
}

FileCapture::~FileCapture() = default;

CaptureStream::Status FileCapture::open() {
  close();
  if (!fileRead_) return Status::NoDevice;
  if (refused_) return Status::Refused;
  // A device runs in whole buffers: the first one heard after now.
  const auto now = static_cast<int64_t>(std::ceil(clock_() * kRate / 1000.0 - 1e-6));
  // Rounds up to a whole buffer: at 10.5 ms now is 504 and the start is 960, while 480 stays 480.
  startFrame_ = (now + kBufferFrames - 1) / kBufferFrames * kBufferFrames;
  handedOver_ = 0;
  ring_ = std::make_unique<CaptureRing>();
  open_ = true;
  return Status::Listening;
}

void FileCapture::close() {
  open_ = false;
  ring_.reset();
}

void FileCapture::pump() {
  if (!open_) return;
  const double heardUpTo = clock_() * kRate / 1000.0 + 1e-6;  // file frames heard by now
  while (static_cast<double>(startFrame_ + handedOver_ + kBufferFrames) <= heardUpTo) {
    const int64_t from = startFrame_ + handedOver_;
    for (int i = 0; i < kBufferFrames; ++i) {
      const int64_t f = from + i;
      block_[size_t(i)] = f < static_cast<int64_t>(mic_.size()) ? mic_[size_t(f)] : 0.f;
    }
    ring_->push(block_.data(), kBufferFrames, handedOver_, (from + kBufferFrames) * 1000.0 / kRate);
    handedOver_ += kBufferFrames;
  }
}

bool FileCapture::read(CaptureChunk& chunk) {
  if (!open_) return false;
  pump();
  return ring_->pop(chunk);
}

double FileCapture::heardAt(int64_t frame) const { return (startFrame_ + frame) * 1000.0 / kRate; }

}  // namespace trillora
