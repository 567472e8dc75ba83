#include "platform/timer.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace trillora {

namespace {

// Batches smaller than this are simply sorted.
constexpr size_t kBucketedBatch = 128;
// Bucketing gives up (and sorts) past this many distinct due times.
constexpr size_t kMaxDueGroups = 1024;
constexpr int kGroupTableBits = 11;  // twice kMaxDueGroups slots
static_assert((size_t(1) << kGroupTableBits) >= 2 * kMaxDueGroups && kMaxDueGroups <= 65536);

// An integer that orders like the due time (−0 and +0 alike).
uint64_t dueKey(double due) {
  due += 0.0;
  uint64_t u;
  std::memcpy(&u, &due, sizeof u);
  return (u >> 63) ? ~u : u | (uint64_t(1) << 63);
}

}  // namespace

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
    // Every slot may come back to the free list, often in one step.
    if (free_.capacity() < timers_.capacity()) free_.reserve(timers_.capacity());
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
  if (lookup(h)) retire(h.slot);
  h = {};
}

// Ends a live timer: its slot goes back to the free list under a new generation.
void Timers::retire(uint32_t slot) {
  Timer& t = timers_[slot];
  t.live = false;
  t.cb = nullptr;
  if (++t.generation == 0) t.generation = 1;
  free_.push_back(slot);
  --live_;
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

// Moves every entry due by limit from the heap into the batch.
void Timers::takeDue(double limit) {
  auto split = std::partition(heap_.begin(), heap_.end(), [&](const Due& d) { return d.due > limit; });
  if (split == heap_.begin()) {
    // Everything is due: the heap's buffer becomes the batch, nothing copied.
    batch_.swap(heap_);
    heap_.clear();
    return;
  }
  batch_.assign(split, heap_.end());
  heap_.erase(split, heap_.end());
  std::make_heap(heap_.begin(), heap_.end(), std::greater<>());
}

// Puts the batch in firing order: by due time, then in the order the firings
// were scheduled. A comparison sort would cost most of a step when thousands
// of timers are due together, so a big batch is bucketed instead when it can
// be: such batches have a few distinct due times at most.
void Timers::orderBatch() {
  if (batch_.size() >= kBucketedBatch && groupByDue()) return;
  std::sort(batch_.begin(), batch_.end(), [](const Due& a, const Due& b) { return b > a; });
  order_.resize(batch_.size());
  for (uint32_t i = 0; i < order_.size(); ++i) order_[i] = i;
}

// Orders the batch in linear time: one bucket per distinct due time, filled
// in scheduling order. Sequence numbers are unique, so when they are dense a
// table indexed by them lists the batch in that order without sorting. False
// when they are sparse or the due times too many.
bool Timers::groupByDue() {
  const size_t m = batch_.size();
  uint64_t lo = std::numeric_limits<uint64_t>::max(), hi = 0;
  for (const Due& d : batch_) {
    lo = std::min(lo, d.seq);
    hi = std::max(hi, d.seq);
  }
  if (hi - lo >= 4 * uint64_t(m)) return false;
  constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
  bySeq_.assign(size_t(hi - lo) + 1, kNone);
  constexpr size_t mask = (size_t(1) << kGroupTableBits) - 1;
  groupTable_.assign(mask + 1, -1);
  groups_.clear();
  groupOf_.resize(m);
  for (size_t i = 0; i < m; ++i) {
    const uint64_t key = dueKey(batch_[i].due);
    for (size_t h = size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - kGroupTableBits));; h = (h + 1) & mask) {
      int32_t g = groupTable_[h];
      if (g < 0) {
        if (groups_.size() == kMaxDueGroups) return false;
        g = groupTable_[h] = int32_t(groups_.size());
        groups_.push_back({key, 0, 0});
      }
      if (groups_[size_t(g)].key == key) {
        ++groups_[size_t(g)].count;
        groupOf_[i] = uint16_t(g);
        break;
      }
    }
    bySeq_[size_t(batch_[i].seq - lo)] = uint32_t(i);
  }
  // Buckets laid out in due order (the keys order like the due times).
  groupOrder_.resize(groups_.size());
  for (uint32_t g = 0; g < groupOrder_.size(); ++g) groupOrder_[g] = g;
  std::sort(groupOrder_.begin(), groupOrder_.end(),
            [&](uint32_t a, uint32_t b) { return groups_[a].key < groups_[b].key; });
  uint32_t start = 0;
  for (uint32_t g : groupOrder_) {
    groups_[g].start = start;
    start += groups_[g].count;
  }
  order_.resize(m);
  for (uint32_t i : bySeq_)
    if (i != kNone) order_[groups_[groupOf_[i]].start++] = i;
  return true;
}

bool Timers::fireDue(double t, const std::function<void(double)>& setNow) {
  bool loud = false;
  const double limit = t + kDueTolerance;  // 30 × (100 / 3) is a rounding error past 1000
  while (true) {
    popStale();
    if (heap_.empty() || heap_.front().due > limit) return loud;
    // Take everything due at once and order it: far cheaper than popping the
    // heap entry by entry when many timers are due together.
    takeDue(limit);
    orderBatch();
    const size_t n = order_.size();
    size_t i = 0;
    for (; i < n; ++i) {
      const Due d = batch_[order_[i]];
      // The timers are visited in due order, not in memory order.
      if (i + 8 < n) __builtin_prefetch(&timers_[batch_[order_[i + 8]].slot]);
      // A timer started by a callback may be due before the rest of the batch.
      if (!heap_.empty() && d > heap_.front()) break;
      Timer& tm = timers_[d.slot];
      if (!tm.live || tm.paused || tm.generation != d.generation || tm.nextDue() != d.due) continue;
      tm.fired++;
      const TimerEvent ev{tm.fired, d.due, {d.slot, d.generation}};
      const bool last = tm.iterations != 0 && tm.fired >= tm.iterations;
      loud = loud || !tm.quiet;
      // The callback runs moved out of its timer (not copied), so it may cancel
      // the timer or start others (which may move the timers around); a timer
      // that goes on gets it back afterwards.
      Callback cb = std::move(tm.cb);
      tm.cb = nullptr;
      if (last) retire(d.slot);
      else schedule(d.slot);
      if (setNow) setNow(d.due);
      if (cb) cb(ev);
      if (!last) {
        Timer& after = timers_[d.slot];
        if (after.live && after.generation == d.generation) after.cb = std::move(cb);
      }
    }
    for (; i < n; ++i) {
      heap_.push_back(batch_[order_[i]]);
      std::push_heap(heap_.begin(), heap_.end(), std::greater<>());
    }
  }
}

}  // namespace trillora
