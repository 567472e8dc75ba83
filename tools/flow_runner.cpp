/*
 * Turns a flow's text into actions on a whole app built on the headless host. runFile hands the
 * text to runText, which splits each line into words, has runCommand carry it out and stops at the
 * first failure. Waits and gestures advance the host's clock. Log records gather in events_, which
 * the check on played samples reads back. An empty optional means success from a command, but
 * unusable input from the parsing helpers.
 */
#include "tools/flow_runner.h"

#include "tools/flow_checks.h"
#include "tools/flow_native.h"
#include "tools/flow_practice.h"
#include "tools/flow_widgets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>

namespace trillora {

// A quote opens a quoted word only at the word's start, so ab"c d" splits into ab"c and d". Inside
// quotes a backslash keeps whatever character follows it, and "" gives an empty word rather than
// none. A quote left open returns nothing, so half a line is never run.
std::optional<std::vector<std::string>> splitFlowLine(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    // The cast matters for UTF-8 text: isspace is undefined for the negative values a plain char
    // can hold.
    if (std::isspace(static_cast<unsigned char>(line[i]))) { ++i; continue; }
    std::string w;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '\\' && i < line.size()) { w += line[i++]; continue; }
        if (c == '"') { closed = true; break; }
        w += c;
      }
      if (!closed) return std::nullopt;
    } else {
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) w += line[i++];
    }
    words.push_back(w);
  }
  return words;
}

FlowRunner::FlowRunner(FlowOptions options) : options_(std::move(options)) {
  if (!options_.logFile.empty()) log_.open(options_.logFile, std::ios::trunc);
  host_ = std::make_unique<HeadlessHost>(options_.launch.windowWidth, options_.launch.windowHeight,
                                         options_.launch.assetsDir, options_.audioOut);
  Runtime& rt = host_->runtime();
  // The sink goes in before the display record is written and before the app is built, so the size
  // and what the app logs at start-up both land in events_.
  rt.log().setSink([this](const nlohmann::json& j) { record(j); });
  rt.log().write({{"ev", "display"}, {"width", int(rt.contentWidth())}, {"height", int(rt.contentHeight())}});
  native_ = std::make_unique<HeadlessNative>(rt, HeadlessNativeOptions{.targetStore = options_.launch.settings.get("store")});
  http_ = std::make_unique<HttpClient>(rt);
  // The microphone hears the --mic file (or silence), on the virtual clock,
  // as a recorder and as a stream.
  recorder_ = std::make_unique<FileRecorder>(options_.micFile.string(), [&rt] { return rt.now(); });
  capture_ = std::make_unique<FileCapture>(options_.micFile.string(), [&rt] { return rt.now(); });
  app_ = std::make_unique<App>(rt, AppPaths{options_.launch.dataDir, options_.launch.assetsDir},
                               options_.launch.settings,
                               AppServices{.sound = &host_->sound(), .native = native_.get(), .http = http_.get(),
                                           .recorder = recorder_.get(), .capture = capture_.get()});
  app_->start();
  // A later verb of the same name replaces an earlier one in verbs_. runCommand tries its built-in
  // verbs first, so a registered verb can't take over one of those.
  addWidgetFlowVerbs(*this);
  addNativeFlowVerbs(*this, *native_);
  addPracticeFlowVerbs(*this);
  addCheckFlowVerbs(*this);
  if (options_.checkRedraws) host_->checkRedraws(true);
}

FlowRunner::~FlowRunner() {
  // The app goes first because it was given pointers to the services, and the host last because
  // the others use its runtime. Doing this by hand also keeps events_ and log_ alive meanwhile:
  // they are declared after app_, so by default they would die before it, while the sink could
  // still call record.
  app_.reset();
  recorder_.reset();
  capture_.reset();
  http_.reset();
  native_.reset();
  host_.reset();
}

void FlowRunner::wait(double ms) {
  double left = ms;
  while (left > 0) {
    // Slices of at most 10 ms give pending requests a chance to answer all through the wait, not
    // just at its start: wait 25 runs as 10, 10 and 5.
    double step = std::min(left, 10.0);
    if (http_ && http_->pending() > 0) http_->waitForActivity(20);
    host_->advance(step);
    left -= step;
  }
}

void FlowRunner::record(const nlohmann::json& j) {
  // Kept whether or not there is a log file, since assertPlayed searches this list.
  events_.push_back(j);
  if (log_) {
    // Names cut by bytes may end inside a character: never let that stop the log.
    log_ << j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    log_.flush();
  }
}

std::vector<std::shared_ptr<Text>> FlowRunner::visibleTexts() {
  std::vector<std::shared_ptr<Text>> out;
  float W = rt().contentWidth(), H = rt().contentHeight();
  std::function<void(const DisplayPtr&)> walk = [&](const DisplayPtr& o) {
    if (!o->isVisible || o->alpha <= 0) return;
    if (o->isGroup()) {
      // Later children are drawn over earlier ones, so walking backwards puts the top-most text
      // first.
      auto& kids = static_cast<Group&>(*o).children();
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) walk(*it);
      return;
    }
    if (std::string(o->kind()) != "text") return;
    auto b = o->contentBounds();
    float cx = (b.xMin + b.xMax) / 2, cy = (b.yMin + b.yMax) / 2;
    // Judged by the centre: a text from x = -30 to 10 has its centre at -10 and is left out,
    // though part of it shows. Texts covered by other objects still count.
    if (cx < 0 || cx > W || cy < 0 || cy > H) return;  // off screen
    out.push_back(std::static_pointer_cast<Text>(o));
  };
  walk(rt().stage().shared_from_this());
  return out;
}

std::shared_ptr<Text> FlowRunner::findVisibleText(const std::string& text) {
  for (auto& t : visibleTexts())
    if (t->text() == text) return t;
  return nullptr;
}

void FlowRunner::tapAt(float x, float y) {
  int id = nextTouchId_++;
  host_->touch(id, TouchPhase::Began, x, y);
  host_->advance(50);
  host_->touch(id, TouchPhase::Ended, x, y);
}

void FlowRunner::drag(float x1, float y1, float x2, float y2, double ms) {
  int id = nextTouchId_++;
  host_->touch(id, TouchPhase::Began, x1, y1);
  // Aims at one step a frame, with at least one so that a drag of 0 ms still ends. The last step
  // sends Ended in place of a move: with 3 steps the finger moves to 1/3 and 2/3 of the way and
  // lifts at the end point.
  int steps = std::max(1, int(std::ceil(ms / Runtime::kFrameMs)));
  for (int i = 1; i <= steps; ++i) {
    host_->advance(ms / steps);
    float k = float(i) / float(steps);
    host_->touch(id, i == steps ? TouchPhase::Ended : TouchPhase::Moved, x1 + (x2 - x1) * k, y1 + (y2 - y1) * k);
  }
}

void FlowRunner::pressKey(const std::string& name) {
  rt().key({name, KeyEvent::Phase::Down});
  rt().key({name, KeyEvent::Phase::Up});
}

void FlowRunner::writeDump() {
  nlohmann::json texts = nlohmann::json::array();
  for (auto& t : visibleTexts()) {
    auto b = t->contentBounds();
    texts.push_back({{"text", t->text()}, {"x", std::lround((b.xMin + b.xMax) / 2)}, {"y", std::lround((b.yMin + b.yMax) / 2)}});
  }
  // The table as the screens see it: with the libraries start-up loads taken.
  settleLibraries(app_->mydata(), app_->store());
  rt().log().write({{"ev", "dump"}, {"scene", rt().scenes().current()}, {"texts", texts}, {"mydata", toJson(app_->mydata())}});
}

std::optional<double> flowNumber(const std::string& s) {
  try {
    size_t used = 0;
    double v = std::stod(s, &used);
    // stod reads just the start of "12ms" and accepts "inf" and "nan", so both the used length and
    // finiteness are checked.
    if (used != s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
  } catch (...) {
    return std::nullopt;
  }
}

namespace {
// "±TOL" or "+-TOL".
std::optional<double> tolerance(const std::string& s) {
  // The ± sign takes two bytes in UTF-8, so the sign is cut off by its own size. "+-2" gives 2,
  // while "+--2" is refused as negative.
  for (const std::string sign : {"\u00b1", "+-"})
    if (s.rfind(sign, 0) == 0) {
      auto v = flowNumber(s.substr(sign.size()));
      if (v && *v >= 0) return v;
    }
  return std::nullopt;
}

std::string listOf(const std::vector<double>& times) {
  std::string out;
  for (double t : times) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%.10g", out.empty() ? "" : ", ", std::round(t * 1000) / 1000);
    out += buf;
  }
  return out;
}

}  // namespace

std::optional<std::string> FlowRunner::assertPlayed(const std::vector<std::string>& a) {
  constexpr const char* usage = "assert played wants \"SAMPLE\" [at MS [\u00b1TOL]]";
  if (a.empty() || a.size() == 2 || a.size() > 4) return usage;
  std::optional<double> at, tol = kPlayedTolerance;
  if (a.size() >= 3) {
    at = flowNumber(a[2]);
    if (a[1] != "at" || !at) return usage;
  }
  // A bad tolerance empties tol but returns at once, so *tol further down holds a value, this one
  // or the default.
  if (a.size() == 4 && !(tol = tolerance(a[3]))) return usage;
  std::vector<double> times;
  // Searches the whole run so far, not just the last command. The due time is preferred, with the
  // record's t as fallback.
  for (const auto& e : events_)
    if (e.value("ev", "") == "play" && e.value("sample", "") == a[0]) times.push_back(e.value("due", e.value("t", 0.0)));
  if (times.empty()) return "\"" + a[0] + "\" was never played";
  if (!at) return std::nullopt;
  // One play in range is enough. With the default tolerance of 0.5, a play due at 500.5 meets "at
  // 500"; the tiny slack keeps rounding error from failing a play right on the edge.
  for (double t : times)
    if (std::fabs(t - *at) <= *tol + 1e-9) return std::nullopt;
  // The few nearest plays say what went wrong.
  constexpr size_t kShown = 6;
  if (times.size() > kShown) {
    std::partial_sort(times.begin(), times.begin() + kShown, times.end(),
                      [&](double x, double y) { return std::fabs(x - *at) < std::fabs(y - *at); });
    times.resize(kShown);
    std::sort(times.begin(), times.end());
  }
  return "\"" + a[0] + "\" was not played at " + a[2] + (a.size() == 4 ? " " + a[3] : "") + " (it was at " +
         listOf(times) + ")";
}

std::optional<std::string> FlowRunner::runCommand(const std::vector<std::string>& w) {
  const std::string& verb = w[0];
  auto args = [&](size_t n) { return w.size() == n + 1; };
  // Reads the words without checking how many there are, so callers test the count first, in the
  // same condition.
  auto numbers = [&](size_t from, size_t n, std::vector<double>& out) {
    out.clear();
    for (size_t i = from; i < from + n; ++i) {
      auto v = flowNumber(w[i]);
      if (!v) return false;
      out.push_back(*v);
    }
    return true;
  };
  std::vector<double> v;
  if (verb == "wait") {
    if (!args(1) || !numbers(1, 1, v) || v[0] < 0) return "wait wants a time in ms";
    wait(v[0]);
  } else if (verb == "tap") {
    // Two words must both be numbers, while a single word is taken as text even if it is a number:
    // tap 5 looks for the text "5".
    if (args(2) && numbers(1, 2, v)) {
      tapAt(float(v[0]), float(v[1]));
    } else if (args(1)) {
      auto t = findVisibleText(w[1]);
      if (!t) return "no visible text \"" + w[1] + "\"";
      auto b = t->contentBounds();
      tapAt((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    } else {
      return "tap wants \"TEXT\" or X Y";
    }
  } else if (verb == "drag") {
    if (!(args(4) || args(5)) || !numbers(1, w.size() - 1, v)) return "drag wants X1 Y1 X2 Y2 [MS]";
    drag(float(v[0]), float(v[1]), float(v[2]), float(v[3]), v.size() > 4 ? v[4] : 300);
  } else if (verb == "swipe") {
    if (!args(1)) return "swipe wants up, down, left or right";
    float cx = rt().contentWidth() / 2, cy = rt().contentHeight() / 2, d = 60;
    // The name is the way the finger travels: up starts 60 below the centre and ends 60 above it,
    // 120 units in 150 ms.
    if (w[1] == "up") drag(cx, cy + d, cx, cy - d, 150);
    else if (w[1] == "down") drag(cx, cy - d, cx, cy + d, 150);
    else if (w[1] == "left") drag(cx + d, cy, cx - d, cy, 150);
    else if (w[1] == "right") drag(cx - d, cy, cx + d, cy, 150);
    else return "swipe wants up, down, left or right";
  } else if (verb == "back") {
    if (!args(0)) return "back takes nothing";
    pressKey("back");
  } else if (verb == "key") {
    if (!args(1)) return "key wants a NAME";
    pressKey(w[1]);
  } else if (verb == "shot") {
    if (!args(1)) return "shot wants a NAME";
    std::filesystem::path dir = options_.shotsDir.empty() ? std::filesystem::path("shots") : options_.shotsDir;
    if (!host_->screenshot(dir / (w[1] + ".png"))) return "cannot write screenshot " + w[1];
  } else if (verb == "dump") {
    writeDump();
  } else if (verb == "suspend" || verb == "resume") {
    if (!args(0)) return verb + " takes nothing";
    rt().system(verb == "suspend" ? SystemEvent::Suspend : SystemEvent::Resume);
  } else if (verb == "assert") {
    if (w.size() < 2) return "assert wants what to check";
    const std::string& what = w[1];
    if (what == "scene" && args(2)) {
      if (rt().scenes().current() != w[2]) return "scene is " + rt().scenes().current() + ", not " + w[2];
    } else if (what == "visible" && args(2)) {
      if (!findVisibleText(w[2])) return "\"" + w[2] + "\" is not visible";
    } else if (what == "hidden" && args(2)) {
      if (findVisibleText(w[2])) return "\"" + w[2] + "\" is visible";
    } else if (what == "file" && args(2)) {
      if (!app_->store().exists(w[2])) return "no file " + w[2];
    } else if (what == "nofile" && args(2)) {
      if (app_->store().exists(w[2])) return "file " + w[2] + " exists";
    } else if (what == "played") {
      return assertPlayed(std::vector<std::string>(w.begin() + 2, w.end()));
    } else if (auto it = verbs_.find("assert " + what); it != verbs_.end()) {
      // Registered checks share verbs_ with the plain verbs, under a key that starts with "assert
      // ", and get just the words after the check's name.
      return it->second(std::vector<std::string>(w.begin() + 2, w.end()));
    } else {
      return "unknown assert \"" + what + "\"";
    }
  } else if (auto it = verbs_.find(verb); it != verbs_.end()) {
    return it->second(std::vector<std::string>(w.begin() + 1, w.end()));
  } else {
    return "unknown verb \"" + verb + "\"";
  }
  return std::nullopt;
}

std::optional<std::string> FlowRunner::runText(const std::string& text, const std::string& flowName) {
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto words = splitFlowLine(line);
    if (!words) return flowName + ":" + std::to_string(n) + ": unclosed quote";
    if (words->empty() || (*words)[0][0] == '#') continue;
    if (auto err = runCommand(*words)) return flowName + ":" + std::to_string(n) + ": " + *err;
    // Asked after each command that succeeds, so a missed redraw is reported with the line during
    // which it was noted.
    if (auto missed = missedRedraw()) return flowName + ":" + std::to_string(n) + ": " + *missed;
  }
  return std::nullopt;
}

std::optional<std::string> FlowRunner::missedRedraw() {
  const auto& missed = host_->missedRedraws();
  if (missed.size() == redrawsReported_) return std::nullopt;
  const HeadlessHost::MissedRedraw& m = missed[redrawsReported_];
  // Moves past every miss noted so far: several from one command give one failure, about the
  // first, and a later call doesn't report them again.
  redrawsReported_ = missed.size();
  const std::string shown = rt().scenes().current();
  char where[160];
  std::snprintf(where, sizeof where, "at %.0f ms, pixels %d,%d %dx%d", m.time, m.region.x, m.region.y, m.region.w,
                m.region.h);
  return std::string("the screen changed without asking to be drawn (") + where + ", on " +
         (shown.empty() ? std::string("no screen") : shown) + ")";
}

std::optional<std::string> FlowRunner::runFile(const std::filesystem::path& flow) {
  std::ifstream in(flow);
  if (!in) return flow.string() + ":0: cannot read the flow";
  std::stringstream ss;
  ss << in.rdbuf();
  return runText(ss.str(), flow.string());
}

}  // namespace trillora
