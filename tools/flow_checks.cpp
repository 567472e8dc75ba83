/*
 * Gives a flow runner extra verbs that open a scene and check which samples played, the state of a
 * channel, the files in the store and whether the screen is kept awake. Each verb is a lambda that
 * returns nullopt on success or a message, for wrong arguments as well as for a failed check. The
 * lambdas hold a bare pointer to the runner, so it must outlive them at the same address.
 */
#include "tools/flow_checks.h"

#include <fnmatch.h>

#include <cmath>
#include <memory>

#include "app/transitions.h"
#include "platform/audio/sound.h"
#include "platform/native/native.h"

namespace trillora {

namespace {


// The floor test refuses fractions, so 2.5 gives nullopt instead of being cut to channel 2.
std::optional<int> channelNumber(const std::string& s) {
  auto v = flowNumber(s);
  if (!v || *v != std::floor(*v) || *v < 1 || *v > 32) return std::nullopt;
  return int(*v);
}

std::string list(const std::vector<double>& times) {
  std::string out;
  for (double t : times) {
    if (!out.empty()) out += ' ';
    out += std::to_string(std::lround(t));
  }
  return out.empty() ? "none" : out;
}

}  // namespace

void addCheckFlowVerbs(FlowRunner& runner) {
  // Shared by "mark" and "assert plays", whose lambdas outlive this call. It starts at 0, so
  // without a mark the whole event log counts.
  auto mark = std::make_shared<size_t>(0);
  FlowRunner* r = &runner;

  runner.addVerb("open", [r](const std::vector<std::string>& a) -> std::optional<std::string> {
    if (a.size() != 1) return "open wants a SCENE";
    Scenes& scenes = r->rt().scenes();
    if (!scenes.has(a[0])) return "no screen " + a[0];
    settleLibraries(r->app().mydata(), r->app().store());  // as a move from a screen would
    scenes.gotoScene(a[0], transition::open);
    return std::nullopt;
  });

  runner.addVerb("mark", [r, mark](const std::vector<std::string>& a) -> std::optional<std::string> {
    if (!a.empty()) return "mark takes nothing";
    *mark = r->events().size();
    return std::nullopt;
  });

  // With no times given, this passes only if the sample has not played since the mark.
  runner.addVerb("assert plays", [r, mark](const std::vector<std::string>& a) -> std::optional<std::string> {
    if (a.empty()) return "assert plays wants \"SAMPLE\" and its times";
    std::vector<double> want;
    for (size_t i = 1; i < a.size(); ++i) {
      auto t = flowNumber(a[i]);
      if (!t) return "assert plays wants times in ms, not \"" + a[i] + "\"";
      want.push_back(*t);
    }
    std::vector<double> got;
    const auto& events = r->events();
    for (size_t i = *mark; i < events.size(); ++i)
      if (events[i].value("ev", "") == "play" && events[i].value("sample", "") == a[0])
        got.push_back(events[i].value("due", 0.0));
    // Times count from the first matching play: dues of 1200, 1450 and 1700 become 0, 250 and 500,
    // so a script's list starts with 0.
    const double first = got.empty() ? 0 : got.front();
    for (double& t : got) t -= first;
    bool same = got.size() == want.size();
    // Checking same first keeps want[i] in range when the counts differ. Each time may be off by 1
    // ms.
    for (size_t i = 0; same && i < got.size(); ++i) same = std::fabs(got[i] - want[i]) <= 1;
    if (!same) return a[0] + " played at " + list(got) + ", not " + list(want);
    return std::nullopt;
  });

  runner.addVerb("assert silent", [r](const std::vector<std::string>& a) -> std::optional<std::string> {
    auto ch = a.size() == 1 ? channelNumber(a[0]) : std::nullopt;
    if (!ch) return "assert silent wants a CHANNEL from 1 to 32";
    Sound* sound = r->app().context().sound;
    if (sound && sound->isPlaying(*ch)) return "channel " + a[0] + " is playing";
    return std::nullopt;
  });

  runner.addVerb("assert rate", [r](const std::vector<std::string>& a) -> std::optional<std::string> {
    auto ch = a.size() == 2 ? channelNumber(a[0]) : std::nullopt;
    auto want = a.size() == 2 ? flowNumber(a[1]) : std::nullopt;
    if (!ch || !want) return "assert rate wants CHANNEL VALUE";
    Sound* sound = r->app().context().sound;
    // Without a sound object the rate reads as 1.
    const double got = sound ? sound->rate(*ch) : 1.0;
    if (std::fabs(got - *want) > 0.0005) return "channel " + a[0] + " plays at rate " + std::to_string(got);
    return std::nullopt;
  });

  runner.addVerb("assert files", [r](const std::vector<std::string>& a) -> std::optional<std::string> {
    auto want = a.size() == 2 ? flowNumber(a[1]) : std::nullopt;
    if (!want || *want < 0) return "assert files wants \"PATTERN\" N";
    int got = 0;
    // With ec, a directory that cannot be opened counts as 0 files instead of throwing. FNM_PERIOD
    // keeps "*" from matching names that begin with a dot.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(r->app().store().dir(), ec))
      if (fnmatch(a[0].c_str(), e.path().filename().string().c_str(), FNM_PERIOD) == 0) ++got;
    if (got != int(*want)) return std::to_string(got) + " files match \"" + a[0] + "\", not " + a[1];
    return std::nullopt;
  });

  runner.addVerb("assert awake", [r](const std::vector<std::string>& a) -> std::optional<std::string> {
    if (a.size() != 1 || (a[0] != "on" && a[0] != "off")) return "assert awake wants on or off";
    Native* native = r->app().context().native;
    // Without a native object the screen counts as off.
    const bool on = native && native->keepAwake();
    if (on != (a[0] == "on")) return std::string("the screen is ") + (on ? "kept awake" : "allowed to sleep");
    return std::nullopt;
  });
}

}  // namespace trillora
