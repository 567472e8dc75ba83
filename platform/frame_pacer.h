// When a host draws. At most one frame per display refresh, and a frame only
// when the scene changed since the last one: a wake-up for a timer, an input
// or a sound finds the refresh already drawn, or nothing new to show, and
// leaves it. Painting itself follows what changed (Renderer::drawChanges).
//
// The host calls drawIfDue after every turn of its loop and then sleeps until
// Runtime::nextWakeTime(): while the scene is dirty or animating that is the
// next frame boundary, so a change made between two refreshes is shown at the
// next one.
#pragma once

#include "platform/canvas.h"
#include "platform/renderer.h"
#include "platform/runtime.h"

namespace trillora {

class FramePacer {
 public:
  // refreshMs: the display's refresh period.
  FramePacer(Runtime& rt, Renderer& renderer, Canvas& canvas, double refreshMs = Runtime::kFrameMs);

  // Draws and presents the scene's changes if it may have changed and this
  // refresh (now, on the app clock) has had no frame yet. True when a frame
  // was presented.
  bool drawIfDue(double now);
  // Everything is drawn again at the next frame (the window was exposed).
  void invalidate() { renderer_.invalidate(); rt_.markDirty(); }

  struct Stats {
    long frames = 0;        // presented
    long unchanged = 0;     // looked at, found as they were, not drawn
    double pixels = 0;      // painted, summed over the frames
    double outputPixels = 0;  // the whole output, summed over the frames
  };
  const Stats& stats() const { return stats_; }
  void resetStats() { stats_ = {}; }

 private:
  Runtime& rt_;
  Renderer& renderer_;
  Canvas& canvas_;
  double refreshMs_;
  long long drawnRefresh_ = -1;  // the refresh that had the last frame
  Stats stats_;
};

}  // namespace trillora
