// Registers every screen under its name with the scene manager.
#pragma once

#include "app/context.h"

namespace trillora {

void registerScreens(AppContext& ctx);

}  // namespace trillora
