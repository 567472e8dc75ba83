// One worker thread that decodes sample files in the order they were asked
// for, so start-up can go on drawing while the piano loads. Each request gets
// a PendingSample that the worker publishes when its file is decoded (or has
// failed). The queue of requests is shared with the main thread only; the
// audio thread never touches this, it only reads published PendingSamples.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/audio/sample.h"

namespace trillora {

class BackgroundDecoder {
 public:
  explicit BackgroundDecoder(int outputRate) : rate_(outputRate) {}
  // Lets the decode under way finish, drops the rest (they stay Loading) and
  // joins the thread.
  ~BackgroundDecoder();
  BackgroundDecoder(const BackgroundDecoder&) = delete;
  BackgroundDecoder& operator=(const BackgroundDecoder&) = delete;

  // Main thread. The thread starts with the first request.
  void decode(std::string path, std::shared_ptr<PendingSample> into);

 private:
  struct Job {
    std::string path;
    std::shared_ptr<PendingSample> into;
  };
  void run();

  int rate_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace trillora
