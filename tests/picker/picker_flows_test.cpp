// The picker flows, on the screens the app registers.
#include "tests/picker/picker_fixture.h"

using namespace trillora;
using namespace trillora::testing;

TEST_F(PickerTest, ThePickerFlowsPass) {
  std::vector<fs::path> flows;
  for (auto& e : fs::directory_iterator(TRILLORA_FLOWS_DIR))
    if (e.path().extension() == ".flow" && e.path().filename().string().rfind("picker_", 0) == 0)
      flows.push_back(e.path());
  std::sort(flows.begin(), flows.end());
  ASSERT_FALSE(flows.empty());
  for (auto& flow : flows) {
    SCOPED_TRACE(flow.filename().string());
    fs::remove_all(dir);
    fs::create_directories(dir);
    FlowOptions o;
    o.launch.dataDir = dir;
    o.launch.assetsDir = TRILLORA_TEST_ASSETS;
    o.launch.windowWidth = 450;
    o.launch.windowHeight = 800;
    app = std::make_unique<FlowRunner>(o);
    auto err = app->runFile(flow);
    EXPECT_FALSE(err) << *err;
  }
}
