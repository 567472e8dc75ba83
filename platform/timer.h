// Timers on the app clock: one-shot, n times or forever, with fractional periods.
// Firing k of a timer is due at start + k × period exactly (no drift however
// late the loop runs), and its callback is told k and that nominal due time.
// Cancelling is idempotent and allowed from inside the timer's own callback.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace trillora {

struct TimerHandle {
  uint32_t slot = 0;
  uint32_t generation = 0;  // 0 = no timer
  explicit operator bool() const { return generation != 0; }
  bool operator==(const TimerHandle&) const = default;
};

struct TimerEvent {
  int count = 0;       // 1 for the first firing
  double due = 0;      // nominal due time, app clock ms
  TimerHandle source;
};

class Timers {
 public:
  using Callback = std::function<void(const TimerEvent&)>;

  // iterations: 1 = once, n = n times, 0 or negative = forever. A quiet timer
  // does not by itself make the screen redraw (its callback says so when it
  // changes what shows): background polls must not cost frames.
  TimerHandle performWithDelay(double now, double periodMs, Callback cb, int iterations = 1, bool quiet = false);
  void cancel(TimerHandle& h);  // also clears the handle
  void cancelAll();
  void pause(TimerHandle h, double now);
  void resume(TimerHandle h, double now);
  bool active(TimerHandle h) const;

  // The earliest due time, or +infinity when no timer runs.
  double nextDue() const;
  // Fires every timer whose next firing is due at or before t, in due order.
  // setNow is told each firing's due time before its callback runs.
  // Returns whether a timer that is not quiet fired.
  bool fireDue(double t, const std::function<void(double)>& setNow);
  size_t count() const { return live_; }
  static constexpr double kDueTolerance = 1e-6;  // ms

 private:
  struct Timer {
    uint32_t generation = 1;
    bool live = false, paused = false, quiet = false;
    double start = 0, period = 0, pausedAt = 0;
    int iterations = 1, fired = 0;
    Callback cb;
    double nextDue() const { return start + (fired + 1) * period; }
  };
  struct Due {
    double due;
    uint64_t seq;
    uint32_t slot, generation;
    bool operator>(const Due& o) const { return due != o.due ? due > o.due : seq > o.seq; }
  };
  Timer* lookup(TimerHandle h);
  const Timer* lookup(TimerHandle h) const;
  void schedule(uint32_t slot);
  void popStale() const;
  void takeDue(double limit);
  void orderBatch();
  bool groupByDue();
  void retire(uint32_t slot);

  std::vector<Timer> timers_;
  std::vector<uint32_t> free_;
  mutable std::vector<Due> heap_;
  std::vector<Due> batch_;     // the firings due in one step
  std::vector<uint32_t> order_;  // batch_ indices in firing order
  // Scratch for ordering a big batch, kept to avoid allocating per step.
  std::vector<uint16_t> groupOf_;  // each batch entry's bucket
  std::vector<uint32_t> bySeq_;    // batch entries by sequence number
  struct DueGroup { uint64_t key; uint32_t count, start; };
  std::vector<DueGroup> groups_;
  std::vector<uint32_t> groupOrder_;
  std::vector<int32_t> groupTable_;  // open addressing: a due time's key to its group, -1 when free
  uint64_t seq_ = 0;
  size_t live_ = 0;
};

}  // namespace trillora
