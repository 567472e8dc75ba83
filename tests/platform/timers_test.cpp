/*
 * Tests the timer queue alone, without a runtime. A small clock stands in for the main loop: it
 * jumps to a given time, fires what has come due, and lets callbacks see the nominal time of their
 * own firing. The tests record those due times and compare them with exact multiples of the
 * period, and they also cover cancelling, pausing, stale handles and the order of large batches.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/timer.h"

using namespace trillora;

namespace {
// Fires everything due up to t, keeping a clock like the runtime does.
struct Clock {
  Timers timers;
  double now = 0;
  void advanceTo(double t) {
    // The setter moves now to a firing's due time before its callback runs, so a timer started in
    // there counts from that time and not from the late t.
    timers.fireDue(t, [this](double v) { now = v; });
    // Firings leave now at the last due time, so it still has to be brought up to t.
    now = t;
  }
};
}  // namespace

TEST(Timers, RepeatingTimerFiresOnItsGridWhateverTheJump) {
  Clock c;
  std::vector<TimerEvent> got;
  const double period = 60000.0 / 140.0;  // 428.571… ms
  c.timers.performWithDelay(c.now, period, [&](const TimerEvent& e) { got.push_back(e); }, 8);
  c.advanceTo(10000);  // one huge jump: every firing still has its own nominal time
  ASSERT_EQ(got.size(), 8u);
  for (int k = 1; k <= 8; ++k) {
    EXPECT_EQ(got[k - 1].count, k);
    // The third firing, for example, is due at 3 × 428.571 = 1285.71, although all eight run
    // within the one jump to 10000.
    EXPECT_DOUBLE_EQ(got[k - 1].due, k * period);  // start + k × period, no accumulated error
  }
  EXPECT_EQ(c.timers.count(), 0u);
}

TEST(Timers, ForeverTimerKeepsPhaseAcrossUnevenSteps) {
  Clock c;
  std::vector<double> dues;
  c.timers.performWithDelay(0, 100.0 / 3.0, [&](const TimerEvent& e) { dues.push_back(e.due); }, 0);
  for (double t : {5.0, 17.0, 250.0, 251.0, 1000.0}) c.advanceTo(t);
  // 1000 / 33.33 gives 30 firings, the last at the very end of the final step, so a timer due at t
  // itself still fires. The steps to 5, 17 and 251 fire nothing.
  ASSERT_EQ(dues.size(), 30u);
  for (size_t k = 0; k < dues.size(); ++k) EXPECT_NEAR(dues[k], (k + 1) * 100.0 / 3.0, 1e-9);
}

TEST(Timers, FiringsOfSeveralTimersRunInDueOrderWithTheClockAtEachDueTime) {
  Clock c;
  std::vector<std::pair<char, double>> order;
  c.timers.performWithDelay(0, 30, [&](const TimerEvent&) { order.push_back({'a', c.now}); }, 3);
  c.timers.performWithDelay(0, 50, [&](const TimerEvent&) { order.push_back({'b', c.now}); }, 2);
  c.advanceTo(200);
  std::vector<std::pair<char, double>> want = {{'a', 30}, {'b', 50}, {'a', 60}, {'a', 90}, {'b', 100}};
  EXPECT_EQ(order, want);
}

TEST(Timers, CancelIsIdempotentAndAllowedInsideItsOwnCallback) {
  Clock c;
  int fired = 0;
  TimerHandle h;
  h = c.timers.performWithDelay(0, 10, [&](const TimerEvent& e) {
    ++fired;
    if (e.count == 3) {
      // cancel clears the handle it is given and the event is const, so a copy is needed.
      TimerHandle self = e.source;
      c.timers.cancel(self);
      c.timers.cancel(self);
    }
  }, 0);
  c.advanceTo(1000);
  EXPECT_EQ(fired, 3);
  c.timers.cancel(h);  // long gone: nothing happens
  EXPECT_FALSE(h);
  EXPECT_EQ(c.timers.count(), 0u);
}

TEST(Timers, AStaleHandleNeverCancelsATimerThatReusedItsSlot) {
  Clock c;
  TimerHandle first = c.timers.performWithDelay(0, 10, [](const TimerEvent&) {});
  // cancel empties first but not this copy, which still names the old timer.
  TimerHandle stale = first;
  c.timers.cancel(first);
  int fired = 0;
  c.timers.performWithDelay(0, 10, [&](const TimerEvent&) { ++fired; });
  c.timers.cancel(stale);
  c.advanceTo(20);
  EXPECT_EQ(fired, 1);
}

TEST(Timers, TimerStartedInACallbackCountsFromTheNominalTime) {
  Clock c;
  double secondDue = 0;
  c.timers.performWithDelay(0, 100, [&](const TimerEvent&) {
    c.timers.performWithDelay(c.now, 100, [&](const TimerEvent& e) { secondDue = e.due; });
  });
  c.advanceTo(137);  // the loop is late, the first timer's due time is 100
  c.advanceTo(500);
  // The callback sees 100 as the time and not 137, so the second timer is due at 200 instead of
  // 237.
  EXPECT_DOUBLE_EQ(secondDue, 200);
}

TEST(Timers, PauseCarriesTheRemainingTimeOver) {
  Clock c;
  double due = 0;
  TimerHandle h = c.timers.performWithDelay(0, 100, [&](const TimerEvent& e) { due = e.due; });
  c.advanceTo(40);
  c.timers.pause(h, c.now);
  c.advanceTo(1000);
  EXPECT_EQ(due, 0);
  c.timers.resume(h, c.now);
  c.advanceTo(2000);
  // Paused at 40, the timer had 60 ms to go; resumed at 1000, it is due at 1060.
  EXPECT_DOUBLE_EQ(due, 1060);
}

// Big batches are ordered by bucketing, small ones and awkward ones by
// sorting: either way firings run by due time, then in the order scheduled.
TEST(Timers, BigBatchesFireByDueTimeThenInTheOrderScheduled) {
  struct Case {
    const char* name;
    int timers;
    int distinctPeriods;  // beyond the bucketing limit: sorted instead
    int iterations;
    bool sparse;  // sequence numbers far apart: sorted instead
  };
  const Case cases[] = {
      {"few due times", 3000, 7, 1, false},
      {"repeating", 500, 3, 4, false},
      {"many due times", 3000, 2500, 1, false},
      {"sparse sequence numbers", 300, 5, 1, true},
      {"small batch", 40, 3, 2, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Clock c;
    std::vector<std::pair<double, int>> fired;
    std::vector<TimerHandle> handles;
    auto start = [&](int id) {
      // The multiplier scatters the periods so that due order differs from starting order. With 7
      // distinct periods, ids 0 to 4 get steps 0, 2, 4, 6 and 1, so id 4 is due before id 1.
      double period = 1 + (id * 7919 % k.distinctPeriods) * 0.013;
      handles.push_back(c.timers.performWithDelay(
          c.now, period, [&fired, id](const TimerEvent& e) { fired.push_back({e.due, id}); }, k.iterations));
    };
    if (k.sparse) {
      start(0);  // scheduled long before the rest of its batch
      // These 5000 use up sequence numbers and are gone by 0.75, while timer 0, due at 1, is still
      // waiting. The rest of the batch therefore gets numbers far above its own.
      for (int i = 0; i < 5000; ++i) c.timers.performWithDelay(c.now, 0.5, [](const TimerEvent&) {});
      c.advanceTo(0.75);
    }
    // Starts after the timers already made, so the sparse case does not start id 0 twice.
    for (int id = int(handles.size()); id < k.timers; ++id) start(id);
    for (int id = 5; id < k.timers; id += 97) c.timers.cancel(handles[size_t(id)]);
    c.advanceTo(1000);
    size_t cancelled = 0;
    for (int id = 5; id < k.timers; id += 97) ++cancelled;
    // Of the 40 timers in the small batch only id 5 is cancelled, which leaves 39 × 2 = 78
    // firings.
    EXPECT_EQ(fired.size(), (size_t(k.timers) - cancelled) * size_t(k.iterations));
    // Pairs compare by due time and then by id. Ids rise in the order scheduled, so this one check
    // covers the tie rule too.
    EXPECT_TRUE(std::is_sorted(fired.begin(), fired.end()));
    for (const auto& f : fired) EXPECT_FALSE(f.second >= 5 && (f.second - 5) % 97 == 0) << "cancelled " << f.second;
  }
}
