// A few threads that do the requests' database work, so the event threads
// never wait on the database: cached downloads, the pages and the health
// check go on being answered by them while the database is slow or away.
//
// The number of threads bounds what is asked of the database at once; what
// comes beyond waits in a bounded queue, and past that is refused at once.
// A task that has waited too long can be given up by its owner before a
// thread takes it: whoever moves it out of Queued first owns it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace trillora {

class DatabaseTask {
 public:
  // `due`: when the answer is owed; the work's database calls end by then.
  DatabaseTask(std::function<void()> work, std::chrono::steady_clock::time_point due)
      : work_(std::move(work)), due_(due) {}

  // The owner gives up on a task no thread has started; false when one has
  // (its work will finish and report as usual).
  bool abandon() {
    State queued = State::Queued;
    return state_.compare_exchange_strong(queued, State::Abandoned);
  }

 private:
  friend class DatabaseWorkers;
  enum class State { Queued, Running, Abandoned };
  std::atomic<State> state_{State::Queued};
  std::function<void()> work_;
  std::chrono::steady_clock::time_point due_;
};

class DatabaseWorkers {
 public:
  DatabaseWorkers(int threads, std::size_t maxQueued);
  ~DatabaseWorkers();  // finishes the tasks running; the queued ones are dropped
  DatabaseWorkers(const DatabaseWorkers&) = delete;
  DatabaseWorkers& operator=(const DatabaseWorkers&) = delete;

  // False when the queue is full: the caller answers at once instead.
  bool submit(std::shared_ptr<DatabaseTask> task);

 private:
  void run();

  std::size_t maxQueued_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<DatabaseTask>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace trillora
