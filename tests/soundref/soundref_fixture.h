// The whole app in the headless host with a returning singer on the home
// screen, the sound reference in place and a stand-in dashboard whose
// "SOUND REFERENCE" button opens it the way the dashboard does.
#pragma once

#include "platform/audio/sound.h"
#include "platform/widgets/button.h"
#include "screens/scenesounds.h"
#include "tests/support/app_fixture.h"

namespace trillora::testing {

// Only the button that leads to the sound reference, and BACK home.
class StandInDashboard : public Scene {
 public:
  explicit StandInDashboard(AppContext& ctx) : ctx_(ctx) {}
  void create() override {
    Runtime& rt = ctx_.rt;
    Button::Options o;
    o.x = rt.contentWidth() / 2;
    o.y = rt.contentHeight() / 2;
    o.width = 240;
    o.label = "SOUND REFERENCE";
    o.onTap = [this] { ctx_.rt.scenes().gotoScene("scenesounds", {Effect::Fade, 200}); };
    Button::create(rt, view(), o);
  }
  void show(Phase p) override {
    if (p != Phase::Did) return;
    key_ = ctx_.rt.addKeyListener([this](const KeyEvent& e) {
      if (e.name != "back" && e.name != "left") return false;
      if (e.phase == KeyEvent::Phase::Up) ctx_.rt.scenes().gotoScene("scenesplash", {Effect::SlideFromLeft, 200});
      return true;
    });
  }
  void hide(Phase p) override {
    if (p == Phase::Will) ctx_.rt.removeKeyListener(key_);
  }

 private:
  AppContext& ctx_;
  int key_ = 0;
};

inline std::string profileOf(const std::string& gender) {
  return R"({"voice":)" + std::string(gender == "female" ? "5" : "3") + R"(,"gender":")" + gender +
         R"(","saveformat":"1.4","appversion":"2.1.0","ratecount":0,"splashhelp":"notnil"})";
}

// The documents sit in the test folder's "docs", beside any assets a test makes.
class SoundRefTest : public AppFixture {
 protected:
  SoundRefTest() : AppFixture("docs") {}

  // Starts the app; with a gender, a returning singer lands on the home screen.
  FlowRunner& launch(const std::string& gender = "male", int w = 360, int h = 640, fs::path assets = {},
                     fs::path shots = {}) {
    if (!gender.empty()) writeFile("singerdata.json", profileOf(gender));
    FlowOptions o = options(w, h);
    if (!assets.empty()) o.launch.assetsDir = assets;
    o.shotsDir = shots;
    start(o);
    AppContext& ctx = app->app().context();
    auto& scenes = app->rt().scenes();
    scenes.add("sceneintro", [&ctx] { return std::make_unique<StandInDashboard>(ctx); });
    scenes.add("scenesounds", [&ctx] { return std::make_unique<SceneSounds>(ctx); });
    if (!gender.empty()) {
      run("wait 600\nassert scene scenesplash");
      sound().stopAll();  // the welcome chorus: only this screen's sounds count here
    }
    return *app;
  }
  // The dashboard, then the sound reference from it.
  void openFromDashboard() {
    run("tap \"DASHBOARD\"\nwait 300\nassert scene sceneintro\ntap \"SOUND REFERENCE\"\nwait 300\n"
        "assert scene scenesounds");
  }
  // As the practice screen does: a fade to the reference, handing it passtosoundref.
  void openFromPractice(const std::optional<std::string>& sound) {
    Screen::moveTo(app->app().context(), scene::scenesounds, SoundRefArgs{sound}, {Effect::Fade, 200});
    run("wait 300\nassert scene scenesounds");
  }

  SceneSounds& sounds() { return scene<SceneSounds>("scenesounds"); }
  Sound& sound() { return app->host().sound(); }
  // The samples played since event number `from`.
  std::vector<std::string> playedSince(size_t from) {
    std::vector<std::string> out;
    for (auto& e : eventsOf("play", from)) out.push_back(e["sample"]);
    return out;
  }
  size_t mark() { return app->events().size(); }
  int channelsPlaying() {
    int n = 0;
    for (int c = 1; c <= 32; ++c) n += sound().isPlaying(c) ? 1 : 0;
    return n;
  }
  // Taps the row of a sound, scrolling it into view first.
  void tapRow(const std::string& name) {
    auto& list = sounds().soundList();
    const auto& names = app->app().mydata().sounds;
    int row = int(std::find(names.begin(), names.end(), name) - names.begin()) + 1;
    ASSERT_LE(row, int(names.size())) << name;
    if (list.rowGroup(row) == nullptr || !app->findVisibleText(name)) {
      list.scrollToRow(row);
      run("wait 50");
    }
    run("tap \"" + name + "\"\nwait 100");
  }
};

}  // namespace trillora::testing
