// The first-run flows, run with the first-run and home screens in place.
#include "tests/firstrun/firstrun_fixture.h"

using namespace trillora;
using namespace trillora::testing;

TEST_F(AppTest, TheFirstRunFlowsPass) {
  std::vector<fs::path> flows;
  for (auto& e : fs::directory_iterator(TRILLORA_FLOWS_DIR))
    if (e.path().extension() == ".flow" && e.path().filename().string().rfind("firstrun_", 0) == 0)
      flows.push_back(e.path());
  std::sort(flows.begin(), flows.end());
  ASSERT_FALSE(flows.empty());
  for (auto& flow : flows) {
    SCOPED_TRACE(flow.filename().string());
    fs::remove_all(dir);
    fs::create_directories(dir);
    launch({}, 450, 800);
    auto err = app->runFile(flow);
    EXPECT_FALSE(err) << *err;
  }
}
