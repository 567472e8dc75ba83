// Decoded sample data and the loader that makes it. A sample is decoded once,
// converted once to the mixer's output rate and kept as interleaved 16-bit
// frames (mono or stereo): half the memory of float, and the mixer converts
// while it reads. Anything that cannot be decoded gives no sample at all,
// which the mixer treats as silence; nothing here throws or reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace trillora {

struct SampleData {
  int channels = 1;             // 1 or 2
  int64_t frames = 0;           // always > 0 for a loaded sample
  std::vector<int16_t> pcm;     // frames × channels, interleaved
};

// Longest sample the loader keeps; longer files are cut there, so that a file
// whose header claims an absurd length cannot exhaust memory.
constexpr int64_t kMaxSampleSeconds = 300;
constexpr int64_t kMaxSampleFrames = int64_t{1} << 24;

// WAV, AIFF, FLAC and whatever else libsndfile reads. nullptr when the file is
// missing, empty, corrupt or holds no frames.
std::shared_ptr<const SampleData> loadSampleFile(const std::string& path, int outputRate);
std::shared_ptr<const SampleData> loadSampleBytes(const void* bytes, size_t size, int outputRate);

}  // namespace trillora
