// The picker flows, on the screens the app registers.
#include "tests/picker/picker_fixture.h"

using namespace trillora;
using namespace trillora::testing;

TEST_F(PickerTest, ThePickerFlowsPass) {
  runFlows(TRILLORA_FLOWS_DIR, "picker_", [this] { start(options(450, 800)); });
}
