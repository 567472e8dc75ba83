#include "tools/flow_practice.h"

#include <algorithm>
#include <cmath>

#include "catalogue/scales.h"

namespace trillora {

namespace {

std::optional<int> wholeNumber(const std::string& s) {
  try {
    size_t used = 0;
    int v = std::stoi(s, &used);
    if (used != s.size()) return std::nullopt;
    return v;
  } catch (...) {
    return std::nullopt;
  }
}

double stepMs(double bpm) { return 1000 / (bpm / 60); }

// As the scale picker does: the whole library, without sounds, the start key
// lowered so that the scale's top note stays on the keyboard.
std::optional<std::string> practiseScale(MyData& d, const std::string& name, int key, int bpm) {
  auto it = std::find_if(d.allscales.begin(), d.allscales.end(), [&](const ScaleRecord& s) { return s.name == name; });
  if (it == d.allscales.end()) return "no scale \"" + name + "\"";
  if (key < kLowestKey || key > kHighestKey || bpm < kMinTempo || bpm > kMaxTempo) return "key or tempo out of range";
  d.scales.clear();
  for (const ScaleRecord& s : d.allscales) d.scales.push_back(PracticeEntry{s.name, s.pattern, s.hash, {}, {}, {}});
  d.whichscale = static_cast<int>(it - d.allscales.begin()) + 1;
  d.resetnote = key;
  d.startnote = std::min(key, kHighestKey - highestOffset(it->pattern));
  d.tempo = stepMs(bpm);
  return std::nullopt;
}

// As the routine list does: one entry per step.
std::optional<std::string> practiseRoutine(MyData& d, int n) {
  if (n < 1 || n > static_cast<int>(d.routines.size())) return "no routine " + std::to_string(n);
  const RoutineRecord& r = d.routines[size_t(n - 1)];
  if (r.steps() == 0) return "routine " + std::to_string(n) + " has no steps";
  d.scales.clear();
  for (size_t i = 0; i < r.steps(); ++i) {
    const ScaleRecord& s = d.allscales[size_t(scaleIndexByHash(d, r.scales[i]) - 1)];
    d.scales.push_back(PracticeEntry{s.name, s.pattern, {}, r.startnotes[i], r.tempos[i], r.sounds[i]});
  }
  d.whichscale = 1;
  d.startnote = r.startnotes[0];
  d.tempo = stepMs(r.tempos[0]);
  d.resetnote.reset();
  d.justcreatedaroutine = n;
  return std::nullopt;
}

}  // namespace

void addPracticeFlowVerbs(FlowRunner& runner) {
  runner.addVerb("practise", [&runner](const std::vector<std::string>& a) -> std::optional<std::string> {
    MyData& d = runner.app().mydata();
    std::optional<std::string> err;
    if (a.size() == 4 && a[0] == "scale") {
      auto key = wholeNumber(a[2]), bpm = wholeNumber(a[3]);
      if (!key || !bpm) return "practise scale wants \"NAME\" KEY BPM";
      err = practiseScale(d, a[1], *key, *bpm);
    } else if (a.size() == 2 && a[0] == "routine") {
      auto n = wholeNumber(a[1]);
      if (!n) return "practise routine wants N";
      err = practiseRoutine(d, *n);
    } else {
      return "practise wants scale \"NAME\" KEY BPM or routine N";
    }
    if (err) return err;
    runner.rt().scenes().gotoScene("sceneswype", {Effect::Fade, 200});
    return std::nullopt;
  });
}

}  // namespace trillora
