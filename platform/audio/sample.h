// Decoded sample data and the loader that makes it. A sample is decoded once,
// converted once to the mixer's output rate and kept as interleaved 16-bit
// frames (mono or stereo): half the memory of float (the 88 piano samples
// take 24 MB instead of 48), and the mixer converts while it reads. Anything
// that cannot be decoded gives no sample at all, which the mixer treats as
// silence; nothing here throws or reports.
#pragma once

#include <atomic>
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
// missing, empty, corrupt or holds no frames. Integer files already at the
// output rate (the app's own content) are read straight into their 16-bit
// frames in one pass; anything else goes through float and rate conversion.
std::shared_ptr<const SampleData> loadSampleFile(const std::string& path, int outputRate);
std::shared_ptr<const SampleData> loadSampleBytes(const void* bytes, size_t size, int outputRate);

// A sample being decoded on another thread. The decoding thread publishes it
// once; from then on the main thread and the audio thread read it without
// locks (state() acquires what publish() released).
class PendingSample {
 public:
  enum class State : uint8_t { Loading, Ready, Failed };

  State state() const { return state_.load(std::memory_order_acquire); }
  // Non-null only once Ready; stays valid as long as this object lives.
  const SampleData* data() const { return state() == State::Ready ? data_.get() : nullptr; }
  // Main thread, once settled: the decoded data to keep (nullptr when Failed).
  std::shared_ptr<const SampleData> shared() const { return state() == State::Loading ? nullptr : data_; }

  // Blocks until published (never on the audio thread).
  void wait() const { state_.wait(State::Loading, std::memory_order_acquire); }

  // The decoding thread, exactly once.
  void publish(std::shared_ptr<const SampleData> data) {
    const bool ok = data != nullptr;
    data_ = std::move(data);
    state_.store(ok ? State::Ready : State::Failed, std::memory_order_release);
    state_.notify_all();
  }

 private:
  std::shared_ptr<const SampleData> data_;
  std::atomic<State> state_{State::Loading};
};

}  // namespace trillora
