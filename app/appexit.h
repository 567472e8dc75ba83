// The exit question of the terms and home screens.
#pragma once

#include "platform/native/native.h"

namespace trillora {

// An alert "Alert" / "Would you like to exit Trillora?" with "YES" and "NO";
// "YES" asks the platform to end the app, "NO" does nothing.
void confirmAppExit(Native& native);

}  // namespace trillora
