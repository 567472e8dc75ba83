// The whole app in the headless host with the first-run and home screens in
// place, on a documents directory of the test's own.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "screens/scenedisclaimer.h"
#include "screens/scenesetup.h"
#include "screens/scenesplash.h"
#include "tools/flow_runner.h"

namespace trillora::testing {

namespace fs = std::filesystem;

// Before the routing step (20 ms after start-up) runs.
inline void addFirstRunScreens(FlowRunner& r) {
  AppContext& ctx = r.app().context();
  auto& scenes = r.rt().scenes();
  scenes.add("scenedisclaimer", [&ctx] { return std::make_unique<SceneDisclaimer>(ctx); });
  scenes.add("scenesetup", [&ctx] { return std::make_unique<SceneSetup>(ctx); });
  scenes.add("scenesplash", [&ctx] { return std::make_unique<SceneSplash>(ctx); });
}

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("trillora-firstrun-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    app.reset();
    fs::remove_all(dir);
  }

  FlowRunner& launch(std::vector<std::string> settings = {}, int w = 360, int h = 640) {
    FlowOptions o;
    o.launch.dataDir = dir;
    o.launch.assetsDir = TRILLORA_TEST_ASSETS;
    o.launch.windowWidth = w;
    o.launch.windowHeight = h;
    for (auto& s : settings) o.launch.settings.set(s);
    app = std::make_unique<FlowRunner>(o);
    addFirstRunScreens(*app);
    return *app;
  }
  // Runs flow lines; a failing line fails the test with its message.
  void run(const std::string& lines) {
    auto err = app->runText(lines, "inline");
    ASSERT_FALSE(err) << *err;
  }

  void writeFile(const std::string& name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; }
  nlohmann::json readJson(const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    return nlohmann::json::parse(in, nullptr, false);
  }
  bool exists(const std::string& name) { return fs::exists(dir / name); }
  std::vector<nlohmann::json> eventsOf(const std::string& ev) {
    std::vector<nlohmann::json> out;
    for (auto& e : app->events())
      if (e.value("ev", "") == ev) out.push_back(e);
    return out;
  }
  template <class S>
  S& scene(const std::string& name) {
    auto* s = dynamic_cast<S*>(app->rt().scenes().find(name));
    if (!s) throw std::runtime_error("no screen " + name);
    return *s;
  }

  fs::path dir;
  std::unique_ptr<FlowRunner> app;
};

}  // namespace trillora::testing
