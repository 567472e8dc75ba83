/*
 * Adds two verbs to the flow runner: one opens the practice screen, the other sets the reply of
 * the microphone capture. Each checks its words first and returns a message when they don't fit,
 * or nothing on success. The practise verb builds its arguments from the app's data, in a free or
 * a routine form, and both end in the same move to the scene.
 */
#include "tools/flow_practice.h"

#include <algorithm>
#include <cmath>

#include "app/handoffs.h"
#include "app/screen.h"
#include "catalogue/notes.h"
#include "catalogue/scales.h"

namespace trillora {

namespace {

// stoi stops at the first character it can't use, so the used length must cover the whole word:
// "12" gives 12, while "12x" and "3.5" are refused. A word without a number, or one too big for
// int, throws and also comes back empty.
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

}  // namespace

void addPracticeFlowVerbs(FlowRunner& runner) {
  runner.addVerb("practise", [&runner](const std::vector<std::string>& a) -> std::optional<std::string> {
    // The same hand-off the scale practice picker and the routine list make.
    AppContext& ctx = runner.app().context();
    settleLibraries(ctx.mydata, ctx.store);  // as a move from a screen would
    const MyData& d = ctx.mydata;
    PracticeArgs practice;
    if (a.size() == 4 && a[0] == "scale") {
      auto key = wholeNumber(a[2]), bpm = wholeNumber(a[3]);
      if (!key || !bpm) return "practise scale wants \"NAME\" KEY BPM";
      const auto& all = d.scalelibrary.allscales();
      auto it = std::find_if(all.begin(), all.end(), [&](const ScaleRecord& s) { return s.name == a[1]; });
      if (it == all.end()) return "no scale \"" + a[1] + "\"";
      if (*key < kLowestKey || *key > kHighestKey || *bpm < kMinTempo || *bpm > kMaxTempo) return "key or tempo out of range";
      // The offset counts from 0 and the argument from 1, so the third scale gives 2 + 1 = 3. Of
      // scales with equal names the first is taken.
      practice = freePracticeArgs(d, int(it - all.begin()) + 1, *key, stepMsForTempo(*bpm));
    } else if (a.size() == 2 && a[0] == "routine") {
      auto n = wholeNumber(a[1]);
      if (!n) return "practise routine wants N";
      auto routine = routinePracticeArgs(d, *n);
      if (!routine) return "no routine " + a[1] + " with steps";
      practice = std::move(*routine);
    } else {
      return "practise wants scale \"NAME\" KEY BPM or routine N";
    }
    Screen::moveTo(ctx, scene::sceneswype, std::move(practice), transition::open);
    return std::nullopt;
  });
  // The singer's answer when the app asks for the microphone.
  runner.addVerb("microphone", [&runner](const std::vector<std::string>& a) -> std::optional<std::string> {
    if (a.size() != 1 || (a[0] != "allow" && a[0] != "refuse")) return "microphone wants allow or refuse";
    runner.capture().refuse(a[0] == "refuse");
    return std::nullopt;
  });
}

}  // namespace trillora
