// Finger gestures for the widget tests, one touch event per frame as a real
// finger gives them, on the headless host's virtual clock.
#pragma once

#include "platform/headless/headless_host.h"

namespace trillora::testing {

// A drag from (x1, y1) to (x2, y2) over ms, lifted at once (a fling when fast)
// or after resting holdMs (no fling).
void drag(HeadlessHost& host, int id, float x1, float y1, float x2, float y2, double ms, double holdMs = 0);
void tap(HeadlessHost& host, int id, float x, float y, double ms = 50);
// Advances frame by frame until done() or maxMs; returns the time it took.
double advanceUntil(HeadlessHost& host, const std::function<bool()>& done, double maxMs = 10000);

}  // namespace trillora::testing
