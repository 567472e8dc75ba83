/*
 * Fills the practice screen's arguments from the shared catalogue, for free practice or for a
 * routine. Both copy the names and patterns into the result, so later catalogue changes don't
 * reach a running practice.
 */
#include "app/handoffs.h"

#include <algorithm>

#include "app/mydata.h"
#include "catalogue/notes.h"
#include "catalogue/scales.h"

namespace trillora {

PracticeArgs freePracticeArgs(const MyData& d, int whichscale, int chosenKey, double stepMs) {
  PracticeArgs a;
  const auto& all = d.scalelibrary.allscales();
  a.scales.reserve(all.size());
  for (const ScaleRecord& s : all) a.scales.push_back({s.name, s.pattern, s.hash, {}, {}, {}});
  // The inner max keeps the clamp's bounds in order for an empty library (1 to 1, not 1 to 0); the
  // next lines then fall back to an empty pattern.
  a.whichscale = std::clamp(whichscale, 1, std::max(1, int(a.scales.size())));
  const std::vector<int> none;
  const auto& pattern = a.scales.empty() ? none : a.scales[size_t(a.whichscale - 1)].pattern;
  a.startnote = fittedStartKey(chosenKey, pattern);
  a.resetnote = chosenKey;  // never lowered: other scales start there
  a.tempo = stepMs;
  return a;
}

std::optional<PracticeArgs> routinePracticeArgs(const MyData& d, int n) {
  const auto& routines = d.routinelibrary.routines();
  if (n < 1 || n > int(routines.size())) return std::nullopt;
  const RoutineRecord& r = routines[size_t(n - 1)];
  if (r.steps() == 0) return std::nullopt;
  PracticeArgs a;
  for (size_t i = 0; i < r.steps(); ++i) {
    // Steps name their scale by hash, so the position is looked up afresh here.
    const ScaleRecord& s = d.scalelibrary.at(d.scalelibrary.indexByHash(r.scales[i]));
    a.scales.push_back(PracticeEntry{s.name, s.pattern, {}, r.startnotes[i], r.tempos[i], r.sounds[i]});
  }
  a.whichscale = 1;
  a.startnote = r.startnotes[0];
  // Entries keep the routine's own tempo value; the contract's `tempo` is in milliseconds per
  // step, hence the conversion.
  a.tempo = stepMsForTempo(r.tempos[0]);
  a.justcreatedaroutine = n;
  return a;
}

}  // namespace trillora
