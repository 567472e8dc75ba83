// Drives widgets with touches, the way a finger would: what the flows' `pick`
// verb and the widget tests use. It finds the picker wheel on screen and turns
// a column to a row by taps and slow drags (never a fling), then waits for the
// column to settle. It works on any host whose clock it may move itself
// (the headless host's virtual one): the time between touches passes by
// advancing the host's runtime.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/host.h"
#include "platform/widgets/picker_wheel.h"

namespace trillora {

// The top-most picker wheel that is visible and at least partly on screen.
std::shared_ptr<PickerWheel> topPickerWheel(Runtime& rt);

// Turns `column` of the picker until it rests on `row` (both count from 1).
// Touch ids are taken from `touchId` upwards. Nothing on success, else why not.
std::optional<std::string> turnPickerTo(Host& host, PickerWheel& picker, int column, int row, int& touchId);

}  // namespace trillora
