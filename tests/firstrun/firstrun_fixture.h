// The whole app in the headless host, on the first-run and home screens the
// app registers, on a documents directory of the test's own.
#pragma once

#include "screens/scenesetup.h"
#include "screens/scenesplash.h"
#include "tests/support/app_fixture.h"

namespace trillora::testing {

class AppTest : public AppFixture {
 protected:
  FlowRunner& launch(std::vector<std::string> settings = {}, int w = 360, int h = 640) {
    FlowOptions o = options(w, h);
    for (auto& s : settings) o.launch.settings.set(s);
    return start(o);
  }
};

}  // namespace trillora::testing
