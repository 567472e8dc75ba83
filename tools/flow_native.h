// The flow verbs of the native parts:
//   type "TEXT"       types into the focused text field, one keystroke a character
//   submit            the Return key on the focused text field
//   answer "BUTTON"   taps the button of the alert on screen by its label
//   mute on|off       sets the fake device's mute switch
//   assert alert "TITLE"   the alert on screen has this title
#pragma once

#include "platform/headless/headless_native.h"
#include "tools/flow_runner.h"

namespace trillora {

void addNativeFlowVerbs(FlowRunner& runner, HeadlessNative& native);

}  // namespace trillora
