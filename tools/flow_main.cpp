// trillora-flow FLOW [--data-dir DIR] [--window WxH] [--shots DIR] [--log FILE]
//               [--audio-out FILE] [--mic FILE] [--check-redraws]
//               [--set key=value]...
// Runs a flow in the headless host. Exit status 1 and "FLOW:LINE: message"
// when a command fails.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "tools/flow_runner.h"

using namespace trillora;

int main(int argc, char** argv) {
  std::filesystem::path self = std::filesystem::canonical("/proc/self/exe");
  LaunchOptions launch = parseLaunchOptions(argc, argv, self.parent_path());
  FlowOptions o;
  std::string flow;
  bool dataDirGiven = false;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--data-dir") dataDirGiven = true;
  auto& rest = launch.rest;
  for (size_t i = 0; i < rest.size() && launch.error.empty(); ++i) {
    auto value = [&]() -> std::string {
      if (i + 1 >= rest.size()) { launch.error = rest[i] + " needs a value"; return ""; }
      return rest[++i];
    };
    if (rest[i] == "--shots") o.shotsDir = value();
    else if (rest[i] == "--log") o.logFile = value();
    else if (rest[i] == "--audio-out") o.audioOut = value();
    else if (rest[i] == "--mic") o.micFile = value();
    else if (rest[i] == "--check-redraws") o.checkRedraws = true;
    else if (flow.empty() && rest[i].rfind("--", 0) != 0) flow = rest[i];
    else launch.error = "unknown argument " + rest[i];
  }
  if (!launch.error.empty() || flow.empty()) {
    std::fprintf(stderr, "trillora-flow: %s\nusage: trillora-flow FLOW [--data-dir DIR] [--window WxH] [--shots DIR] "
                 "[--log FILE] [--audio-out FILE] [--mic FILE] [--check-redraws] [--set key=value]\n",
                 launch.error.empty() ? "no flow given" : launch.error.c_str());
    return 2;
  }
  // Without --data-dir a flow runs on a fresh, empty documents directory.
  std::filesystem::path tempDir;
  if (!dataDirGiven) {
    char tmpl[] = "/tmp/trillora-flow-XXXXXX";
    char* d = mkdtemp(tmpl);
    if (!d) {
      std::fprintf(stderr, "trillora-flow: cannot make a temporary documents directory\n");
      return 2;
    }
    launch.dataDir = tempDir = d;
  }
  o.launch = launch;
  std::optional<std::string> err;
  {
    FlowRunner runner(o);
    err = runner.runFile(flow);
  }
  if (!tempDir.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(tempDir, ec);
  }
  if (err) {
    std::fprintf(stderr, "%s\n", err->c_str());
    return 1;
  }
  return 0;
}
