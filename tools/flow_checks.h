// Flow verbs that open a screen by its name and check what the app did with
// sound, files and the screen's keep-awake:
//   open SCENE                      a fade of 200 ms to the screen (as a menu opens it)
//   mark                            later checks look at what happened from here on
//   assert plays "SAMPLE" MS...     the plays of SAMPLE since the mark were due at
//                                   these times, counted from the first of them (±1 ms)
//   assert silent CHANNEL           nothing plays on the channel now
//   assert rate CHANNEL VALUE       the channel's playback rate (±0.0005)
//   assert files "PATTERN" N        N files of the documents directory match the
//                                   pattern (* and ? as in a shell)
//   assert awake on|off             the screen is kept from sleeping, or not
#pragma once

#include "tools/flow_runner.h"

namespace trillora {

void addCheckFlowVerbs(FlowRunner& runner);

}  // namespace trillora
