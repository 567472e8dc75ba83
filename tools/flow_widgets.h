// The flow verbs that work the widgets:
//   pick COLUMN ROW — turns a column of the picker wheel on screen (the
//   top-most visible one) to a row, by touches, and waits until it rests
//   there. Columns and rows count from 1. Logged as {"ev":"pick",...}.
#pragma once

#include "tools/flow_runner.h"

namespace trillora {

void addWidgetFlowVerbs(FlowRunner& runner);

}  // namespace trillora
