// What the screen suites share: the whole app in the headless host on a
// documents directory of the test's own, with the test assets, and the
// helpers that drive it and read what it wrote. A suite derives its fixture
// from AppFixture and adds its own launch, stand-in screens and readers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/flow_runner.h"

namespace trillora::testing {

namespace fs = std::filesystem;

// The *.flow files of `folder` whose names start with `prefix`, in name order.
inline std::vector<fs::path> flowsIn(const fs::path& folder, const std::string& prefix) {
  std::vector<fs::path> flows;
  for (auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".flow" && e.path().filename().string().rfind(prefix, 0) == 0)
      flows.push_back(e.path());
  std::sort(flows.begin(), flows.end());
  return flows;
}

class AppFixture : public ::testing::Test {
 protected:
  // `documents`: a sub-folder of the test's folder to hold the documents, for
  // a suite that keeps other files (assets, shots) beside them; by default the
  // test's folder is the documents directory.
  explicit AppFixture(fs::path documents = {}) : documents_(std::move(documents)) {}

  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    root = fs::temp_directory_path() /
           ("trillora-" + std::string(test->test_suite_name()) + "-" + std::to_string(::getpid()) + "-" + test->name());
    dir = documents_.empty() ? root : root / documents_;
    fs::remove_all(root);
    fs::create_directories(dir);
  }
  void TearDown() override {
    app.reset();
    fs::remove_all(root);
  }

  // Closes the app and empties the documents directory, for the next case.
  void freshDocuments() {
    app.reset();
    fs::remove_all(dir);
    fs::create_directories(dir);
  }

  // This test's documents and the test assets, the window left at its default.
  FlowOptions options() const {
    FlowOptions o;
    o.launch.dataDir = dir;
    o.launch.assetsDir = TRILLORA_TEST_ASSETS;
    return o;
  }
  FlowOptions options(int w, int h) const {
    FlowOptions o = options();
    o.launch.windowWidth = w;
    o.launch.windowHeight = h;
    return o;
  }
  // Starts the app, closing the one before.
  FlowRunner& start(const FlowOptions& o) {
    app.reset();
    app = std::make_unique<FlowRunner>(o);
    return *app;
  }

  // Runs flow lines; a failing line fails the test with its message.
  void run(const std::string& lines) {
    auto err = app->runText(lines, "inline");
    ASSERT_FALSE(err) << *err;
  }
  // Runs every flow of `folder` whose name starts with `prefix`, in name
  // order, each on fresh documents with an app that `launch` starts.
  void runFlows(const fs::path& folder, const std::string& prefix, const std::function<void()>& launch) {
    const auto flows = flowsIn(folder, prefix);
    ASSERT_FALSE(flows.empty()) << "no " << prefix << "*.flow in " << folder;
    for (auto& flow : flows) {
      SCOPED_TRACE(flow.filename().string());
      freshDocuments();
      launch();
      auto err = app->runFile(flow);
      EXPECT_FALSE(err) << *err;
    }
  }

  void writeFile(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  // The stored JSON file; a discarded value when it is missing or broken.
  nlohmann::json readJson(const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    return nlohmann::json::parse(in, nullptr, false);
  }
  bool exists(const std::string& name) { return fs::exists(dir / name); }

  // The log records of one kind, from record number `from` on.
  std::vector<nlohmann::json> eventsOf(const std::string& ev, size_t from = 0) {
    std::vector<nlohmann::json> out;
    const auto& all = app->events();
    for (size_t i = from; i < all.size(); ++i)
      if (all[i].value("ev", "") == ev) out.push_back(all[i]);
    return out;
  }
  template <class S>
  S& scene(const std::string& name) {
    auto* s = dynamic_cast<S*>(app->rt().scenes().find(name));
    if (!s) throw std::runtime_error("no screen " + name);
    return *s;
  }
  MyData& mydata() { return app->app().mydata(); }

  fs::path root;  // the test's own folder, removed after it
  fs::path dir;   // the documents directory
  std::unique_ptr<FlowRunner> app;

 private:
  fs::path documents_;
};

}  // namespace trillora::testing
