// The sound reference's flows, from a first run through the home screen and
// the dashboard (a stand-in with its "SOUND REFERENCE" button).
#include "tests/soundref/soundref_fixture.h"

#include <algorithm>

using namespace trillora;
using namespace trillora::testing;

TEST_F(SoundRefTest, TheSoundReferenceFlowsPass) {
  std::vector<fs::path> flows;
  for (auto& e : fs::directory_iterator(TRILLORA_FLOWS_DIR))
    if (e.path().extension() == ".flow" && e.path().filename().string().rfind("soundref_", 0) == 0)
      flows.push_back(e.path());
  std::sort(flows.begin(), flows.end());
  ASSERT_FALSE(flows.empty());
  for (auto& flow : flows) {
    SCOPED_TRACE(flow.filename().string());
    fs::remove_all(dir / "docs");
    fs::create_directories(dir / "docs");
    launch("", 450, 800, {}, TRILLORA_SHOTS_DIR);
    auto err = app->runFile(flow);
    EXPECT_FALSE(err) << *err;
    app.reset();
  }
}
