// The routine flows (flows/routines_*.flow), each from a first run on fresh
// documents, in this suite too, so that the sanitizer build runs the whole
// journey through the routine screens.
#include "tests/routines/routines_fixture.h"

using namespace trillora;
using namespace trillora::testing;

TEST_F(RoutinesTest, TheRoutineFlowsPass) {
  runFlows(TRILLORA_FLOWS_DIR, "routines_", [this] { start(options(450, 800)); });
}
