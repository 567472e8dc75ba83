/*
 * Each thread loops in run(), taking tasks first in, first out from one queue. mutex_ guards the
 * queue and the stop flag, while a task's own atomic state settles whether a thread runs it or its
 * owner abandons it.
 */
#include "database_workers.h"

#include "call_deadline.h"

#include <algorithm>

namespace trillora {

DatabaseWorkers::DatabaseWorkers(int threads, std::size_t maxQueued) : maxQueued_(maxQueued) {
  for (int i = 0; i < std::max(1, threads); ++i) threads_.emplace_back([this] { run(); });
}

DatabaseWorkers::~DatabaseWorkers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

bool DatabaseWorkers::submit(std::shared_ptr<DatabaseTask> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || queue_.size() >= maxQueued_) return false;
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
  return true;
}

void DatabaseWorkers::run() {
  for (;;) {
    std::shared_ptr<DatabaseTask> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    auto queued = DatabaseTask::State::Queued;
    // An abandoned task keeps its place in the queue, and counts towards maxQueued_, until a
    // thread pops it and skips it here.
    if (!task->state_.compare_exchange_strong(queued, DatabaseTask::State::Running)) continue;  // given up
    const CallDeadline due(task->due_);
    task->work_();
  }
}

}  // namespace trillora
