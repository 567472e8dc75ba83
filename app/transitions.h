// The app's screen changes, named by what they mean, so every screen moves
// the same way for the same reason.
#pragma once

#include "platform/scene.h"

namespace trillora::transition {

// Back to where the singer came from: the screen slides in from the left.
inline constexpr Transition back{Effect::SlideFromLeft, 200};
// On to a screen further in.
inline constexpr Transition open{Effect::Fade, 200};
// An overlay coming or going, and the first screen of a launch.
inline constexpr Transition slowFade{Effect::Fade, 400};
// On to the next stage of the first run (the set-up, the splash screen).
inline constexpr Transition stage{Effect::ZoomInOutFade, 200};

}  // namespace trillora::transition
