// Flow verbs that open the practice screen the way its openers do, so a flow
// can practise without going through a picker:
//   practise scale "NAME" KEY BPM   free practice of a scale of the library
//   practise routine N              routine practice of routine N (from 1)
//   microphone allow|refuse         the answer when the app asks for the microphone
// They fill the practice contract in mydata and fade to the practice screen.
#pragma once

#include "tools/flow_runner.h"

namespace trillora {

void addPracticeFlowVerbs(FlowRunner& runner);

}  // namespace trillora
