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
    // The file plays from the start of the run on the app clock: a take
    // begun at t hears the file's frames from t on, as the stream does.
    const long from = std::max(0L, std::lround(startedMs_ * kRate / 1000.0));
    long wanted = std::max(0L, std::lround(clock_() * kRate / 1000.0) - from);
    if (!micFile_.empty()) {
      if (auto mic = loadSampleFile(micFile_, kRate)) {
        const long n = static_cast<long>(std::clamp<int64_t>(mic->frames - from, 0, wanted));
        std::vector<float> mono(static_cast<size_t>(n));
        for (long i = 0; i < n; ++i) {
          const long f = from + i;
          mono[size_t(i)] = mic->channels == 2 ? (mic->pcm[size_t(2 * f)] + mic->pcm[size_t(2 * f + 1)]) / 65536.0f
                                               : mic->pcm[size_t(f)] / 32768.0f;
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
