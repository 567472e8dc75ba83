// The "BACK" bar across the foot of a screen: the bottom tenth, a gold rule
// above it. The sound reference, the lessons, the progress screen and the
// sharing center stand on it.
#pragma once

#include <functional>
#include <memory>

#include "platform/runtime.h"
#include "platform/widgets/button.h"

namespace trillora {

std::shared_ptr<Button> buildBackBar(Runtime& rt, Group& parent, std::function<void()> onTap);

}  // namespace trillora
