/*
 * Passes jobs from decode() to run() through a queue that, like the stop flag, is touched only
 * under the mutex.
 */
#include "platform/audio/background_decoder.h"

namespace trillora {

BackgroundDecoder::~BackgroundDecoder() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock, so the worker cannot miss it between testing its condition and sleeping.
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void BackgroundDecoder::decode(std::string path, std::shared_ptr<PendingSample> into) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back({std::move(path), std::move(into)});
  }
  if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  wake_.notify_one();
}

void BackgroundDecoder::run() {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Runs unlocked, so decode() can queue more meanwhile.
    job.into->publish(loadSampleFile(job.path, rate_));
  }
}

}  // namespace trillora
