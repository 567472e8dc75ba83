#include "platform/timer.h"

#include <algorithm>
#include <limits>

namespace trillora {

Timers::Timer* Timers::lookup(TimerHandle h) {
  if (!h || h.slot >= timers_.size()) return nullptr;
  Timer& t = timers_[h.slot];
  return t.live && t.generation == h.generation ? &t : nullptr;
}

const Timers::Timer* Timers::lookup(TimerHandle h) const { return const_cast<Timers*>(this)->lookup(h); }

TimerHandle Timers::performWithDelay(double now, double periodMs, Callback cb, int iterations, bool quiet) {
  uint32_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    slot = uint32_t(timers_.size());
    timers_.emplace_back();
  }
  Timer& t = timers_[slot];
  t.live = true;
  t.paused = false;
  t.quiet = quiet;
  t.start = now;
  t.period = std::max(0.0, periodMs);
  t.iterations = iterations <= 0 ? 0 : iterations;
  t.fired = 0;
  t.cb = std::move(cb);
  ++live_;
  schedule(slot);
  return {slot, t.generation};
}

void Timers::schedule(uint32_t slot) {
  Timer& t = timers_[slot];
  heap_.push_back({t.nextDue(), seq_++, slot, t.generation});
  std::push_heap(heap_.begin(), heap_.end(), std::greater<>());
}

void Timers::cancel(TimerHandle& h) {
  if (Timer* t = lookup(h)) {
    t->live = false;
    t->cb = nullptr;
    ++t->generation;
    if (t->generation == 0) t->generation = 1;
    free_.push_back(h.slot);
    --live_;
  }
  h = {};
}

void Timers::cancelAll() {
  for (uint32_t i = 0; i < timers_.size(); ++i) {
    TimerHandle h{i, timers_[i].generation};
    cancel(h);
  }
  heap_.clear();
}

void Timers::pause(TimerHandle h, double now) {
  if (Timer* t = lookup(h); t && !t->paused) {
    t->paused = true;
    t->pausedAt = now;
  }
}

void Timers::resume(TimerHandle h, double now) {
  if (Timer* t = lookup(h); t && t->paused) {
    t->paused = false;
    t->start += now - t->pausedAt;  // the remaining time carries over
    schedule(h.slot);
  }
}

bool Timers::active(TimerHandle h) const { return lookup(h) != nullptr; }

void Timers::popStale() const {
  while (!heap_.empty()) {
    const Due& d = heap_.front();
    const Timer& t = timers_[d.slot];
    if (t.live && !t.paused && t.generation == d.generation && t.nextDue() == d.due) return;
    std::pop_heap(heap_.begin(), heap_.end(), std::greater<>());
    heap_.pop_back();
  }
}

double Timers::nextDue() const {
  popStale();
  return heap_.empty() ? std::numeric_limits<double>::infinity() : heap_.front().due;
}

bool Timers::fireDue(double t, const std::function<void(double)>& setNow) {
  bool loud = false;
  const double limit = t + kDueTolerance;  // 30 × (100 / 3) is a rounding error past 1000
  while (true) {
    popStale();
    if (heap_.empty() || heap_.front().due > limit) return loud;
    // Take everything due at once and sort it: far cheaper than popping the
    // heap entry by entry when many timers are due together.
    auto split = std::partition(heap_.begin(), heap_.end(), [&](const Due& d) { return d.due > limit; });
    batch_.assign(split, heap_.end());
    heap_.erase(split, heap_.end());
    std::make_heap(heap_.begin(), heap_.end(), std::greater<>());
    std::sort(batch_.begin(), batch_.end(), [](const Due& a, const Due& b) { return b > a; });
    size_t i = 0;
    for (; i < batch_.size(); ++i) {
      const Due d = batch_[i];
      // A timer started by a callback may be due before the rest of the batch.
      if (!heap_.empty() && d > heap_.front()) break;
      Timer& tm = timers_[d.slot];
      if (!tm.live || tm.paused || tm.generation != d.generation || tm.nextDue() != d.due) continue;
      tm.fired++;
      TimerEvent ev{tm.fired, d.due, {d.slot, d.generation}};
      bool last = tm.iterations != 0 && tm.fired >= tm.iterations;
      loud = loud || !tm.quiet;
      Callback cb = last ? std::move(tm.cb) : tm.cb;
      if (last) {
        TimerHandle h{d.slot, d.generation};
        cancel(h);
      } else {
        schedule(d.slot);
      }
      if (setNow) setNow(d.due);
      if (cb) cb(ev);
    }
    for (; i < batch_.size(); ++i) {
      heap_.push_back(batch_[i]);
      std::push_heap(heap_.begin(), heap_.end(), std::greater<>());
    }
  }
}

}  // namespace trillora
