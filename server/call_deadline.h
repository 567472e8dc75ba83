// The time by which the database calls made on this thread must be done:
// the answer of the request they serve is due then, so a call started late
// (after the request waited for a thread) gets only what is left. Calls on
// a thread that sets none keep their own deadline alone.
#pragma once

#include <chrono>

namespace trillora {

class CallDeadline {
 public:
  using Clock = std::chrono::steady_clock;

  explicit CallDeadline(Clock::time_point due) : outer_(current_) { current_ = std::min(due, outer_); }
  ~CallDeadline() { current_ = outer_; }
  CallDeadline(const CallDeadline&) = delete;
  CallDeadline& operator=(const CallDeadline&) = delete;

  static Clock::time_point current() { return current_; }

 private:
  static inline thread_local Clock::time_point current_ = Clock::time_point::max();
  Clock::time_point outer_;
};

}  // namespace trillora
