// The first-run flows, run on the first-run and home screens the app registers.
#include "tests/firstrun/firstrun_fixture.h"

using namespace trillora;
using namespace trillora::testing;

TEST_F(AppTest, TheFirstRunFlowsPass) {
  runFlows(TRILLORA_FLOWS_DIR, "firstrun_", [this] { launch({}, 450, 800); });
}
