/*
 * Pulls the mix in blocks on the caller's thread and, while a file is open, appends each block to
 * it. rendered_ is the only position kept: renderUntil() turns a time into a target frame and
 * mixes the difference, so a repeated or earlier time adds nothing.
 */
#include "platform/headless/offline_audio_device.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace trillora {

struct OfflineAudioDevice::File {
  SNDFILE* handle = nullptr;
  ~File() {
    if (handle) sf_close(handle);
  }
};

namespace {
constexpr int kBlockFrames = 1024;
}

OfflineAudioDevice::OfflineAudioDevice(int sampleRate, double latencyMs)
    : rate_(sampleRate), latencyMs_(latencyMs), block_(2 * kBlockFrames) {}

OfflineAudioDevice::~OfflineAudioDevice() = default;

bool OfflineAudioDevice::writeTo(const std::string& path) {
  closeFile();
  SF_INFO info{};
  info.samplerate = rate_;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* handle = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!handle) return false;
  file_ = std::make_unique<File>();
  file_->handle = handle;
  return true;
}

void OfflineAudioDevice::closeFile() { file_.reset(); }

// Latency is added here but not in renderUntil(): at 48000 Hz and 20 ms, a time of 10 ms gives
// frame 1440.
int64_t OfflineAudioDevice::frameForAppTime(double appMs) {
  return static_cast<int64_t>(std::llround((appMs + latencyMs_) * rate_ / 1000.0));
}

void OfflineAudioDevice::renderUntil(double appMs) {
  const int64_t target = static_cast<int64_t>(std::llround(appMs * rate_ / 1000.0));
  while (rendered_ < target) {
    const int n = static_cast<int>(std::min<int64_t>(kBlockFrames, target - rendered_));
    // Without a renderer silence is written and still counted, so later sound keeps its place in
    // time.
    if (renderer_) {
      renderer_->render(block_.data(), n);
    } else {
      std::fill(block_.begin(), block_.begin() + 2 * n, 0.0f);
    }
    if (file_) sf_writef_float(file_->handle, block_.data(), n);
    rendered_ += n;
  }
}

}  // namespace trillora
