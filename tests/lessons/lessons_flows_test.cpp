// The lesson flows of flows/, each from a first run on fresh documents.
#include "tests/lessons/lessons_fixture.h"

using namespace trillora;
using namespace trillora::testing;

TEST_F(LessonsTest, TheLessonFlowsPass) {
  runFlows(TRILLORA_FLOWS_DIR, "lessons_", [this] {
    FlowOptions o = options(450, 800);
    o.shotsDir = TRILLORA_SHOTS_DIR;
    start(o);
  });
}
