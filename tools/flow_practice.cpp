#include "tools/flow_practice.h"

#include <algorithm>
#include <cmath>

#include "catalogue/notes.h"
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

// As the scale picker does: the whole library, without sounds, the start key
// lowered so that the scale's top note stays on the keyboard.
std::optional<std::string> practiseScale(MyData& d, const std::string& name, int key, int bpm) {
  const auto& all = d.scalelibrary.allscales();
  auto it = std::find_if(all.begin(), all.end(), [&](const ScaleRecord& s) { return s.name == name; });
  if (it == all.end()) return "no scale \"" + name + "\"";
  if (key < kLowestKey || key > kHighestKey || bpm < kMinTempo || bpm > kMaxTempo) return "key or tempo out of range";
  d.scales.clear();
  for (const ScaleRecord& s : all) d.scales.push_back(PracticeEntry{s.name, s.pattern, s.hash, {}, {}, {}});
  d.whichscale = static_cast<int>(it - all.begin()) + 1;
  d.resetnote = key;
  d.startnote = fittedStartKey(key, it->pattern);
  d.tempo = stepMsForTempo(bpm);
  return std::nullopt;
}

// As the routine list does: one entry per step.
std::optional<std::string> practiseRoutine(MyData& d, int n) {
  const auto& routines = d.routinelibrary.routines();
  if (n < 1 || n > static_cast<int>(routines.size())) return "no routine " + std::to_string(n);
  const RoutineRecord& r = routines[size_t(n - 1)];
  if (r.steps() == 0) return "routine " + std::to_string(n) + " has no steps";
  d.scales.clear();
  for (size_t i = 0; i < r.steps(); ++i) {
    const ScaleRecord& s = d.scalelibrary.at(d.scalelibrary.indexByHash(r.scales[i]));
    d.scales.push_back(PracticeEntry{s.name, s.pattern, {}, r.startnotes[i], r.tempos[i], r.sounds[i]});
  }
  d.whichscale = 1;
  d.startnote = r.startnotes[0];
  d.tempo = stepMsForTempo(r.tempos[0]);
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
