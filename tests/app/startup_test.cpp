#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tools/flow_runner.h"

using namespace trillora;
namespace fs = std::filesystem;

namespace {

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("trillora-startup-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  void writeFile(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  std::string readFile(const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::unique_ptr<FlowRunner> launch(int w = 450, int h = 800) {
    FlowOptions o;
    o.launch.dataDir = dir;
    o.launch.assetsDir = TRILLORA_TEST_ASSETS;
    o.launch.windowWidth = w;
    o.launch.windowHeight = h;
    return std::make_unique<FlowRunner>(o);
  }
  static std::vector<nlohmann::json> eventsOf(FlowRunner& r, const std::string& ev) {
    std::vector<nlohmann::json> out;
    for (auto& e : r.events())
      if (e.value("ev", "") == ev) out.push_back(e);
    return out;
  }
  fs::path dir;
};

const char* kProfile14 =
    R"({"voice":3,"gender":"male","seconds":12,"lowest":20,"highest":40,"saveformat":"1.4","appversion":"2.0.0","ratecount":2})";

}  // namespace

TEST_F(StartupTest, AFirstRunFadesIntoTheTermsScreen) {
  auto app = launch();
  app->host().advance(100);
  EXPECT_EQ(app->rt().scenes().current(), "scenedisclaimer");
  auto scenes = eventsOf(*app, "scene");
  ASSERT_EQ(scenes.size(), 1u);
  EXPECT_EQ(scenes[0]["effect"], "fade");
  EXPECT_EQ(scenes[0]["ms"], 400);
  EXPECT_EQ(scenes[0]["t"], 20);  // the routing step, 20 ms after start-up
  EXPECT_TRUE(eventsOf(*app, "play").empty());
  EXPECT_FALSE(app->app().mydata().showwhatsnew);
  EXPECT_TRUE(eventsOf(*app, "save").empty());  // nothing written on a first run before setup
}

TEST_F(StartupTest, AReturningSingerOfAnOlderVersionIsUpdatedGreetedAndSentHome) {
  writeFile("singerdata.json", kProfile14);
  auto app = launch();
  // Saved with the new version during start-up, before any screen shows.
  auto saved = nlohmann::json::parse(readFile("singerdata.json"));
  EXPECT_EQ(saved["appversion"], "2.1.0");
  EXPECT_EQ(saved["ratecount"], 2);
  EXPECT_TRUE(app->app().mydata().showwhatsnew);
  app->host().advance(100);
  EXPECT_EQ(app->rt().scenes().current(), "scenesplash");
  auto scenes = eventsOf(*app, "scene");
  ASSERT_EQ(scenes.size(), 1u);
  EXPECT_EQ(scenes[0]["effect"], "zoomInOutFade");
  EXPECT_EQ(scenes[0]["ms"], 200);
  auto saves = eventsOf(*app, "save");
  ASSERT_FALSE(saves.empty());
  EXPECT_EQ(saves[0]["file"], "singerdata.json");
  EXPECT_LT(saves[0]["t"].get<double>(), scenes[0]["t"].get<double>());
  auto plays = eventsOf(*app, "play");
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0]["sample"], "sound/intro/chorus.wav");
  // The routine library was built for the singer's voice type.
  EXPECT_FALSE(app->app().mydata().routines.empty());
  EXPECT_EQ(app->app().mydata().routineusage.size(), app->app().mydata().routines.size());
}

TEST_F(StartupTest, AProfileOfAnotherFormatGoesThroughTheFirstRunWithoutChorus) {
  writeFile("singerdata.json",
            R"({"voice":2,"gender":"female","saveformat":"1.3","appversion":"2.0.0","ratecount":5})");
  auto app = launch();
  app->host().advance(500);
  EXPECT_EQ(app->rt().scenes().current(), "scenedisclaimer");
  EXPECT_TRUE(eventsOf(*app, "play").empty());
  EXPECT_TRUE(app->app().mydata().showwhatsnew);  // the update is still announced after setup
}

TEST_F(StartupTest, BrokenStoredFilesNeverStopStartUp) {
  struct Case { const char* name; std::string singer, scales, routines, usage; } cases[] = {
      {"empty", "", "", "", ""},
      {"half written", R"({"voice":3,"gender":"ma)", R"([{"name":"a","pattern":[0,2)", R"([{"na)", "[0,"},
      {"wrong shapes", "[1,2,3]", R"({"name":"x"})", "42", R"({"a":1})"},
      {"bad values", R"({"voice":9,"gender":"male","saveformat":"1.4"})", "[null]", "[[]]", R"(["x"])"},
      {"binary", std::string("\0\xff\xfe{", 4), std::string(3000, '['), "\x89PNG", "\xef\xbb\xbf[1]"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    writeFile("singerdata.json", c.singer);
    writeFile("customscales.json", c.scales);
    writeFile("customroutines.json", c.routines);
    writeFile("routineusage.json", c.usage);
    auto app = launch();
    app->host().advance(600);
    EXPECT_EQ(app->rt().scenes().current(), "scenedisclaimer");
    EXPECT_EQ(app->app().mydata().allscales.size(), 19u);  // the presets are always there
  }
}

TEST_F(StartupTest, TheContentHeightIsLoggedFirstForEachWindow) {
  struct Case { int w, h, height; } cases[] = {{1000, 2000, 662}, {1000, 1999, 719}, {1080, 1920, 640}, {1080, 2400, 736}};
  for (auto& c : cases) {
    auto app = launch(c.w, c.h);
    ASSERT_FALSE(app->events().empty());
    auto& first = app->events().front();
    EXPECT_EQ(first["ev"], "display");
    EXPECT_EQ(first["width"], 360);
    EXPECT_EQ(first["height"], c.height) << c.w << "x" << c.h;
  }
}

TEST_F(StartupTest, TheBackKeyAtTheRootIsAlwaysConsumed) {
  auto app = launch();
  app->host().advance(600);
  EXPECT_TRUE(app->rt().key({"back", KeyEvent::Phase::Up}));
  EXPECT_TRUE(app->rt().key({"left", KeyEvent::Phase::Up}));
  EXPECT_EQ(app->rt().scenes().current(), "scenedisclaimer");
}
