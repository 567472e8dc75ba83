// The lessons with an exercise in the whole app: a returning singer of a
// chosen voice type on the home screen, the lesson opened as the lesson menu
// opens it (a fade of 200 ms), and readers of what it played and shows.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "platform/audio/sound.h"
#include "screens/scenebasicsbreath.h"
#include "screens/scenebasicspitch.h"
#include "screens/scenebasicspitchovrly.h"
#include "tests/support/app_fixture.h"

namespace trillora::testing {

inline std::string profileFor(int voice, const std::string& gender) {
  return R"({"voice":)" + std::to_string(voice) + R"(,"gender":")" + gender +
         R"(","saveformat":"1.4","appversion":"2.1.0","ratecount":0,"splashhelp":"notnil"})";
}

class ExerciseTest : public AppFixture {
 protected:
  ExerciseTest() : AppFixture("docs") {}

  // A returning singer (voice type 1..7) on the home screen, then the lesson.
  FlowRunner& open(const std::string& lesson, int voice = 3, const std::string& gender = "male", int w = 360,
                   int h = 640, fs::path mic = {}, fs::path audioOut = {}) {
    writeFile("singerdata.json", profileFor(voice, gender));
    FlowOptions o = options(w, h);
    o.shotsDir = TRILLORA_SHOTS_DIR;
    o.micFile = mic;
    o.audioOut = audioOut;
    start(o);
    // The welcome chorus has died away before the lesson begins.
    run("wait 3000\nassert scene scenesplash\nopen " + lesson + "\nwait 400\nassert scene " + lesson);
    return *app;
  }

  SceneBasicsBreath& breath() { return scene<SceneBasicsBreath>("scenebasicsbreath"); }
  SceneBasicsPitch& pitch() { return scene<SceneBasicsPitch>("scenebasicspitch"); }
  SceneBasicsPitchOvrly& demo() { return scene<SceneBasicsPitchOvrly>("scenebasicspitchovrly"); }
  Sound& sound() { return *app->app().context().sound; }
  double now() { return app->rt().now(); }
  void waitUntil(double t) {
    if (t > now()) run("wait " + std::to_string(t - now()));
  }
  void tapOn(const DisplayObject& o) {
    auto b = o.contentBounds();
    app->tapAt((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
  }

  struct Play {
    std::string sample;
    int channel;
    double due;
  };
  // The plays logged from record number `from` on.
  std::vector<Play> playsSince(size_t from) {
    std::vector<Play> out;
    for (auto& e : eventsOf("play", from)) out.push_back({e["sample"], e["channel"], e["due"]});
    return out;
  }
  // The due times of one sample's plays, counted from `origin`.
  std::vector<double> timesOf(const std::vector<Play>& plays, const std::string& sample, double origin) {
    std::vector<double> out;
    for (auto& p : plays)
      if (p.sample == sample) out.push_back(std::round(p.due - origin));
    return out;
  }
  size_t mark() { return app->events().size(); }
  static float textBottom(const LessonTextBox& box) { return box.view->y + box.view->frameHeight(); }
};

}  // namespace trillora::testing
