// The whole app in the headless host, opened on the scale practice picker for
// a returning singer (BASS unless a test says otherwise), on a documents
// directory of the test's own. The practice screen is a bare stand-in here
// that only keeps what the picker hands over.
#pragma once

#include "screens/sceneopt.h"
#include "tests/support/app_fixture.h"

namespace trillora::testing {

inline std::string singerProfile(int voice, bool scalesHelpSeen) {
  return R"({"voice":)" + std::to_string(voice) +
         R"(,"gender":"male","saveformat":"1.4","appversion":"2.1.0","splashhelp":"notnil")" +
         (scalesHelpSeen ? R"(,"scaleshelp":"notnil"})" : "}");
}

// A custom scale record for customscales.json.
inline nlohmann::json customScale(const std::string& name, std::vector<int> pattern, char digit) {
  return {{"name", name}, {"pattern", pattern}, {"hash", std::string(32, digit)}};
}

// Keeps what a move hands the practice screen, and does nothing else.
struct PracticeStandIn : ScreenWith<PracticeArgs> {
  using ScreenWith::ScreenWith;
};

class PickerTest : public AppFixture {
 protected:
  // Launches on the home screen and opens the picker; the entrance is over on return.
  FlowRunner& open(int voice = 1, bool scalesHelpSeen = true, const nlohmann::json& customScales = nullptr,
                   int w = 360, int h = 640) {
    writeFile("singerdata.json", singerProfile(voice, scalesHelpSeen));
    if (!customScales.is_null()) writeFile("customscales.json", customScales.dump());
    start(options(w, h));
    app->rt().scenes().add("sceneswype", [this] { return std::make_unique<PracticeStandIn>(app->app().context()); });
    run("wait 600\nassert scene scenesplash");
    if (beforeOpening) beforeOpening(app->app().mydata());
    run("tap \"SCALES\"\nwait 400\nassert scene sceneopt");
    return *app;
  }
  void wait(double ms) { app->wait(ms); }

  SceneOpt& opt() { return scene<SceneOpt>("sceneopt"); }
  ScalePicker& panel() { return opt().panel(); }
  PickerWheel& wheel() { return panel().wheel(); }
  // Turns a column as a finger would and waits for the redraw.
  void pick(int column, int row) {
    run("pick " + std::to_string(column) + " " + std::to_string(row) + "\nwait 150");
  }
  void tap(const std::string& text) { run("tap \"" + text + "\""); }

  // The piano keys played from `since` on, with their due times.
  struct Note { int key; double due; };
  std::vector<Note> notesSince(double since) {
    std::vector<Note> out;
    for (auto& e : app->events()) {
      if (e.value("ev", "") != "play" || e.value("t", 0.0) < since) continue;
      const std::string s = e.value("sample", "");
      if (s.rfind("sound/", 0) != 0 || s.find('/', 6) != std::string::npos) continue;
      out.push_back({std::stoi(s.substr(6)), e.value("due", 0.0)});
    }
    return out;
  }
  std::vector<int> keysSince(double since) {
    std::vector<int> keys;
    for (auto& n : notesSince(since)) keys.push_back(n.key);
    return keys;
  }
  std::vector<int> litKeys() {
    std::vector<int> keys;
    for (int k = 1; k <= 88; ++k)
      if (panel().keyLook(k) != ScalePicker::KeyLook::Plain) keys.push_back(k);
    return keys;
  }
  const AlertSpec* alert() { return app->native().alerts().top(); }

  // Runs on the home screen, just before the picker is opened.
  std::function<void(MyData&)> beforeOpening;
};

}  // namespace trillora::testing
