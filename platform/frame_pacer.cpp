#include "platform/frame_pacer.h"

#include <cmath>

namespace trillora {

FramePacer::FramePacer(Runtime& rt, Renderer& renderer, Canvas& canvas, double refreshMs)
    : rt_(rt), renderer_(renderer), canvas_(canvas), refreshMs_(refreshMs) {}

bool FramePacer::drawIfDue(double now) {
  if (!rt_.needsDraw()) return false;
  // Frames run on the refresh boundaries; a hair of slack keeps a frame run
  // exactly on one in its own refresh.
  const long long refresh = std::llround(std::floor(now / refreshMs_ + 1e-6));
  if (refresh <= drawnRefresh_) return false;  // shown at the next refresh
  const auto& regions = renderer_.drawChanges(rt_.stage(), rt_.display());
  // Looked at: the runtime need not ask again until something else changes.
  rt_.markDrawn();
  if (regions.empty()) {
    ++stats_.unchanged;
    return false;
  }
  canvas_.presentChanges(regions);
  drawnRefresh_ = refresh;
  ++stats_.frames;
  for (const PixelRect& r : regions) stats_.pixels += double(r.w) * double(r.h);
  stats_.outputPixels += double(canvas_.width()) * double(canvas_.height());
  return true;
}

}  // namespace trillora
