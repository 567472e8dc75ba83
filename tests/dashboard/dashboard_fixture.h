// The whole app in the headless host with a returning singer on the home
// screen, one tap from the dashboard: for the dashboard, support and the
// singing-basics lessons reached through it.
#pragma once

#include <string>
#include <vector>

#include "platform/audio/sound.h"
#include "screens/sceneintro.h"
#include "screens/scenetutorial.h"
#include "tests/support/app_fixture.h"

namespace trillora::testing {

struct Singer {
  int voice = 2;  // BARITONE
  std::string gender = "male";
  int seconds = 0, lowest = 0, highest = 0;
};

inline std::string profileJson(const Singer& s) {
  return R"({"voice":)" + std::to_string(s.voice) + R"(,"gender":")" + s.gender + R"(","seconds":)" +
         std::to_string(s.seconds) + R"(,"lowest":)" + std::to_string(s.lowest) + R"(,"highest":)" +
         std::to_string(s.highest) +
         R"(,"saveformat":"1.4","appversion":"2.1.0","ratecount":0,"splashhelp":"notnil","swypehelp":"notnil"})";
}

class DashboardFixture : public AppFixture {
 protected:
  // A returning singer lands on the home screen; the welcome chorus is
  // stopped so only the lessons' sounds count.
  FlowRunner& launch(const Singer& singer = {}, int w = 450, int h = 800) {
    writeFile("singerdata.json", profileJson(singer));
    start(options(w, h));
    run("wait 600\nassert scene scenesplash");
    sound().stopAll();
    return *app;
  }
  void openDashboard() { run("tap \"DASHBOARD\"\nwait 300\nassert scene sceneintro"); }

  Sound& sound() { return app->host().sound(); }
  size_t mark() { return app->events().size(); }
  // The scene changes since event `from`: name, effect and time.
  std::vector<std::string> movesSince(size_t from) {
    std::vector<std::string> out;
    for (auto& e : eventsOf("scene", from))
      out.push_back(e["name"].get<std::string>() + " " + e["effect"].get<std::string>() + " " +
                    e["ms"].dump());
    return out;
  }
  std::vector<std::string> playedSince(size_t from) {
    std::vector<std::string> out;
    for (auto& e : eventsOf("play", from)) out.push_back(e["sample"]);
    return out;
  }
  int channelsPlaying() {
    int n = 0;
    for (int c = 1; c <= 32; ++c) n += sound().isPlaying(c) ? 1 : 0;
    return n;
  }
};

}  // namespace trillora::testing
