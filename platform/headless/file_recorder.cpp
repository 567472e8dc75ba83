/*
 * Makes the recording after the fact: start() only notes the clock, and stop() turns the elapsed
 * time into a frame count and writes that many frames, the file's first and silence after them.
 */
#include "platform/headless/file_recorder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/audio/sample.h"

namespace trillora {

bool FileRecorder::prepare(const std::string& path) {
  // Finishes a recording still under way, so its frames reach the old path before the writer opens
  // the new one.
  stop();
  return writer_.open(path, kRate, kChannels);
}

void FileRecorder::start() {
  if (!prepared() || started_) return;
  started_ = true;
  startedMs_ = clock_();
}

void FileRecorder::stop() {
  if (!prepared()) return;
  if (started_) {
    long wanted = std::max(0L, std::lround((clock_() - startedMs_) * kRate / 1000.0));
    if (!micFile_.empty()) {
      if (auto mic = loadSampleFile(micFile_, kRate)) {
        const long n = static_cast<long>(std::min<int64_t>(wanted, mic->frames));
        std::vector<float> mono(static_cast<size_t>(n));
        for (long i = 0; i < n; ++i) {
          mono[i] = mic->channels == 2 ? (mic->pcm[2 * i] + mic->pcm[2 * i + 1]) / 65536.0f : mic->pcm[i] / 32768.0f;
        }
        writer_.write(mono.data(), n);
        wanted -= n;
      }
    }
    writer_.writeSilence(wanted);
  }
  started_ = false;
  writer_.close();
}

}  // namespace trillora
