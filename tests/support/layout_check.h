// The layout every screen keeps at every window size, checked on the whole
// stage (screens, overlays, alerts, toasts) as it is drawn now:
//  - every visible text stands whole on the screen, and no clip cuts it
//    across (a scroll view or a picker may hide rows above and below: they
//    scroll);
//  - nothing drawn above a visible text covers any of its ink, except the
//    frame of the scroll view or picker the text scrolls in (shades, band);
//  - no visible button lies over another.
// Text under a layer that covers the whole screen (a modal dimmer, a panel)
// is out of sight and not checked. Texts are measured by their ink, line by
// line, not by their wrap width.
#pragma once

#include <string>
#include <vector>

#include "platform/runtime.h"

namespace trillora::testing {

// One sentence per fault, naming the texts or buttons involved; empty when
// the stage is tidy.
std::vector<std::string> layoutFaults(Runtime& rt);

}  // namespace trillora::testing
