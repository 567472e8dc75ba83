// Runs flows: plain-text scripts that drive the whole app in the headless host,
// one command a line (see flows/README.md), writing an event log of JSON lines.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "startup/app.h"
#include "app/launch.h"
#include "platform/headless/file_capture.h"
#include "platform/headless/headless_host.h"
#include "platform/http/http_client.h"
#include "platform/headless/file_recorder.h"
#include "platform/headless/headless_native.h"

namespace trillora {

// A flow line's number: the whole argument, finite; absent otherwise.
std::optional<double> flowNumber(const std::string& text);

struct FlowOptions {
  LaunchOptions launch;
  std::filesystem::path shotsDir;
  std::filesystem::path logFile;
  std::filesystem::path audioOut;
  std::filesystem::path micFile;
  // Fails the flow at the line where the screen changed while the runtime
  // said nothing needed drawing (a redraw a real screen would miss).
  bool checkRedraws = false;
};

class FlowRunner {
 public:
  explicit FlowRunner(FlowOptions options);
  ~FlowRunner();

  // Runs a flow's text; on failure returns "FLOW:LINE: message".
  std::optional<std::string> runText(const std::string& text, const std::string& flowName);
  std::optional<std::string> runFile(const std::filesystem::path& flow);
  // One command; on failure the message without its location.
  std::optional<std::string> runCommand(const std::vector<std::string>& words);

  HeadlessHost& host() { return *host_; }
  App& app() { return *app_; }
  HeadlessNative& native() { return *native_; }
  // The microphone stream: the --mic file in virtual time.
  FileCapture& capture() { return *capture_; }
  // Advances the virtual clock; while a request is out, also gives the real
  // network time to answer, so a flow sees answers as a phone would.
  void wait(double ms);
  Runtime& rt() { return host_->runtime(); }
  // Every log record written so far.
  const std::vector<nlohmann::json>& events() const { return events_; }

  // Verbs that later parts of the app provide (alerts, text fields, pickers…).
  using Verb = std::function<std::optional<std::string>(const std::vector<std::string>& args)>;
  void addVerb(const std::string& name, Verb v) { verbs_[name] = std::move(v); }

  // The tap, drag and key gestures that the verbs use.
  void tapAt(float x, float y);
  void drag(float x1, float y1, float x2, float y2, double ms);
  void pressKey(const std::string& name);
  // The visible text objects, top-most first.
  std::vector<std::shared_ptr<Text>> visibleTexts();
  std::shared_ptr<Text> findVisibleText(const std::string& text);

 private:
  // The first redraw the host noted missing since the last call, said as a failure.
  std::optional<std::string> missedRedraw();
  size_t redrawsReported_ = 0;
  void record(const nlohmann::json& j);
  // assert played "SAMPLE" [at MS [±TOL]]: by the plays' due times.
  std::optional<std::string> assertPlayed(const std::vector<std::string>& args);
  static constexpr double kPlayedTolerance = 0.5;  // ms: a grid of fractional steps, written in whole ms
  void writeDump();

  FlowOptions options_;
  std::unique_ptr<HeadlessHost> host_;
  std::unique_ptr<HeadlessNative> native_;
  std::unique_ptr<HttpClient> http_;
  std::unique_ptr<FileRecorder> recorder_;
  std::unique_ptr<FileCapture> capture_;
  std::unique_ptr<App> app_;
  std::ofstream log_;
  std::vector<nlohmann::json> events_;
  std::map<std::string, Verb> verbs_;
  int nextTouchId_ = 100;
};

// Splits a flow line into words; "quoted text" is one word (\" and \\ escape).
std::optional<std::vector<std::string>> splitFlowLine(const std::string& line);

}  // namespace trillora
