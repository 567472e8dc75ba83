// The sound reference's flows, from a first run through the home screen and
// the dashboard (a stand-in with its "SOUND REFERENCE" button).
#include "tests/soundref/soundref_fixture.h"

using namespace trillora;
using namespace trillora::testing;

TEST_F(SoundRefTest, TheSoundReferenceFlowsPass) {
  runFlows(TRILLORA_FLOWS_DIR, "soundref_", [this] { launch("", 450, 800, {}, TRILLORA_SHOTS_DIR); });
}
