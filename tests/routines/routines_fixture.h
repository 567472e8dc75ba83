// The whole app in the headless host, opened on the routine list for a
// returning singer (BASS unless a test says otherwise) on a documents
// directory of the test's own, with helpers that write custom routines and
// read back what the screens stored.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "catalogue/hashes.h"
#include "catalogue/routines.h"
#include "catalogue/voices.h"
#include "catalogue/scales.h"
#include "practice/sceneswype.h"
#include "screens/routinedetails.h"
#include "screens/sceneoptalt.h"
#include "screens/sceneroutines.h"
#include "screens/scenetranspose.h"
#include "tests/support/app_fixture.h"

namespace trillora::testing {

// The window sizes of the content heights every screen is laid out for.
struct WindowSize {
  int w, h;
  int contentHeight;
};
inline const std::vector<WindowSize>& layoutSizes() {
  static const std::vector<WindowSize> sizes{{600, 800, 480}, {360, 640, 640}, {1080, 2400, 736}};
  return sizes;
}

// One step of a stored routine, its scale named as a preset or given by hash.
struct Step {
  std::string scale;  // a preset's name, or a 32-digit hash
  int tempo;
  int startnote;
  std::string sound;
};

inline std::string scaleHashOf(const std::string& scale) {
  if (const ScaleRecord* p = presetScaleNamed(scale)) return p->hash;
  return scale;
}

inline RoutineRecord routineOf(const std::string& name, const std::vector<Step>& steps) {
  RoutineRecord r;
  r.name = name;
  for (const Step& s : steps) {
    r.scales.push_back(scaleHashOf(s.scale));
    r.tempos.push_back(s.tempo);
    r.startnotes.push_back(s.startnote);
    r.sounds.push_back(s.sound);
  }
  return r;
}

// A routine record as customroutines.json holds it, with its own hash.
inline nlohmann::json storedRoutine(const std::string& name, const std::vector<Step>& steps) {
  RoutineRecord r = routineOf(name, steps);
  r.hash = routineHash(r);
  return toJson(r);
}

struct Profile {
  int voice = 1;  // BASS
  std::string gender = "male";
  bool routinesHelpSeen = true;
  bool editorHelpSeen = true;
};

inline std::string profileJson(const Profile& p) {
  nlohmann::json j{{"voice", p.voice},         {"gender", p.gender},  {"saveformat", "1.4"},
                   {"appversion", "2.1.0"},    {"splashhelp", "notnil"}, {"swypehelp", "notnil"},
                   {"seconds", 0},             {"lowest", 0},          {"highest", 0},
                   {"ratecount", 0}};
  if (p.routinesHelpSeen) j["routineshelp"] = "notnil";
  if (p.editorHelpSeen) j["createroutinehelp"] = "notnil";
  return j.dump();
}

class RoutinesTest : public AppFixture {
 protected:
  // The documents a launch starts with; custom routines and usage only when given.
  Profile profile;
  nlohmann::json customRoutines = nullptr;
  nlohmann::json customScales = nullptr;
  nlohmann::json usage = nullptr;

  // Launches on the home screen and opens the routine list.
  FlowRunner& open(int w = 360, int h = 640) {
    writeFile("singerdata.json", profileJson(profile));
    if (!customRoutines.is_null()) writeFile("customroutines.json", customRoutines.dump());
    if (!customScales.is_null()) writeFile("customscales.json", customScales.dump());
    if (!usage.is_null()) writeFile("routineusage.json", usage.dump());
    start(options(w, h));
    run("wait 600\nassert scene scenesplash\ntap \"ROUTINES\"\nwait 400\nassert scene sceneroutines");
    return *app;
  }
  void wait(double ms) { app->wait(ms); }
  void tap(const std::string& text) { run("tap \"" + text + "\""); }

  SceneRoutines& list() { return scene<SceneRoutines>("sceneroutines"); }
  SceneOptAlt& editor() { return scene<SceneOptAlt>("sceneoptalt"); }
  SceneTranspose& transposer() { return scene<SceneTranspose>("scenetranspose"); }
  RoutineDetails& panel() { return list().details(); }
  std::string current() { return app->rt().scenes().current(); }
  const AlertSpec* alert() { return app->native().alerts().top(); }
  void answer(const std::string& button) { run("answer \"" + button + "\""); }

  int presets() { return libraryPresetCount(mydata()); }
  // The counters file for the presets of the profile's voice and `customs`
  // custom routines, all 0 but those given (position → count).
  nlohmann::json usageWith(int customs, std::vector<std::pair<int, int>> counts) {
    std::vector<int> u(size_t(presetsFor(profile.voice) + customs), 0);
    for (auto [r, n] : counts) u[size_t(r - 1)] = n;
    return u;
  }
  const std::vector<int>& counters() { return mydata().routinelibrary.routineusage(); }
  const RoutineRecord& customRoutine(int c) { return (*mydata().routinelibrary.customroutines())[size_t(c - 1)]; }
  static int presetsFor(int voice) { return int(presetRoutines(presetVoiceTypes()[size_t(voice - 1)]).size()); }
  // Home and back to the kept list, as a screen that hands it something does.
  void leaveAndCome(RoutineListArgs args) {
    app->rt().scenes().gotoScene("scenesplash");
    wait(300);
    Screen::moveTo(app->app().context(), scene::sceneroutines, std::move(args));
    wait(300);
  }
  const std::vector<RoutineRecord>& routines() { return libraryRoutines(mydata()); }

  // Taps the centre of a button as a finger would.
  void tapButton(const Button& b) {
    const auto box = b.contentBounds();
    app->tapAt((box.xMin + box.xMax) / 2, (box.yMin + box.yMax) / 2);
  }
  // The list's row: scrolled into view, then its icon or trash tapped.
  void tapRowIcon(int r) {
    list().list().scrollToRow(r);
    wait(50);
    Button* b = list().rowIcon(r);
    ASSERT_TRUE(b) << "row " << r << " is not drawn";
    tapButton(*b);
    wait(400);
  }
  void tapRowTrash(int r) {
    list().list().scrollToRow(r);
    wait(50);
    Button* b = list().rowTrash(r);
    ASSERT_TRUE(b) << "row " << r << " is not drawn";
    tapButton(*b);
    wait(100);
  }
  // Whether row r stands wholly inside the list's frame.
  bool rowInView(int r) {
    TableView& t = list().list();
    const float top = t.rowTop(r) - t.scrollY();
    return top >= -0.5f && top + t.rowHeightOf(r) <= t.scrollView().frameHeight() + 0.5f;
  }

  // The editor: turns the picker's columns and adds the step with a sound.
  void addStep(int scaleRow, int tempoRow, int baseRow, const std::string& sound) {
    run("pick 1 " + std::to_string(scaleRow) + "\npick 2 " + std::to_string(tempoRow) + "\npick 3 " +
        std::to_string(baseRow) + "\nwait 150");
    tap("ADD TO");
    wait(300);
    chooseSound(sound);
    wait(300);
    tap("tap again to confirm");
    wait(1100);
  }
  // A first tap on a sound's row of the sound dialog (scrolled into view).
  void chooseSound(const std::string& sound) {
    const auto& sounds = mydata().sounds;
    const int row = int(std::find(sounds.begin(), sounds.end(), sound) - sounds.begin()) + 1;
    editor().soundList().scrollToRow(row);
    wait(50);
    tap(sound);
  }

  // The stored custom routines and counters.
  nlohmann::json storedRoutines() { return readJson("customroutines.json"); }
  nlohmann::json storedUsage() { return readJson("routineusage.json"); }
  std::string fileBytes(const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Every stored routine's hash is the digest of its content, and the
  // counters are one per routine, in memory and on file.
  void expectLibraryConsistent() {
    const MyData& d = mydata();
    EXPECT_EQ(counters().size(), routines().size());
    const auto stored = storedRoutines();
    if (stored.is_array()) {
      for (const auto& j : stored) {
        auto r = routineFromJson(j);
        ASSERT_TRUE(r && r->hash) << j.dump();
        EXPECT_EQ(*r->hash, routineHash(*r)) << r->name;
      }
      const auto custom = d.routinelibrary.customroutines();
      EXPECT_EQ(stored.size(), custom ? custom->size() : 0);
    }
    const auto u = storedUsage();
    if (u.is_array()) {
      EXPECT_EQ(u.size(), routines().size());
    }
  }
};

}  // namespace trillora::testing
