/*
 * Plays drags and taps on a headless host by sending touches and advancing its clock between them,
 * and runs the host until a condition holds.
 */
#include "gestures.h"

#include <cmath>

namespace trillora::testing {

void drag(HeadlessHost& host, int id, float x1, float y1, float x2, float y2, double ms, double holdMs) {
  host.touch(id, TouchPhase::Began, x1, y1);
  // Rounding up keeps each step within one frame, and the minimum of one gives even a 0 ms drag a
  // move to its end point.
  int steps = std::max(1, int(std::ceil(ms / Runtime::kFrameMs)));
  for (int i = 1; i <= steps; ++i) {
    host.advance(ms / steps);
    float k = float(i) / float(steps);
    host.touch(id, TouchPhase::Moved, x1 + (x2 - x1) * k, y1 + (y2 - y1) * k);
  }
  if (holdMs > 0) host.advance(holdMs);
  host.touch(id, TouchPhase::Ended, x2, y2);
}

void tap(HeadlessHost& host, int id, float x, float y, double ms) {
  host.touch(id, TouchPhase::Began, x, y);
  host.advance(ms);
  host.touch(id, TouchPhase::Ended, x, y);
}

double advanceUntil(HeadlessHost& host, const std::function<bool()>& done, double maxMs) {
  double start = host.runtime().now();
  while (!done() && host.runtime().now() - start < maxMs) host.advance(Runtime::kFrameMs);
  return host.runtime().now() - start;
}

}  // namespace trillora::testing
