// The command line both binaries share: --window WxH, --data-dir DIR,
// --set key=value (repeatable), --settings FILE, --assets DIR, and the
// desktop's --quit-after-first-frame.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/settings.h"

namespace trillora {

struct LaunchOptions {
  int windowWidth = 450, windowHeight = 800;
  std::filesystem::path dataDir;    // the documents directory
  std::filesystem::path assetsDir;  // generated content
  Settings settings;
  // Quit cleanly once the first screen's first frame is drawn: proves a
  // fresh build starts (scripts/test runs scripts/run with it).
  bool quitAfterFirstFrame = false;
  std::vector<std::string> rest;    // arguments this parser does not know
  std::string error;                // set when the command line is wrong
};

// Parses argv; defaults: the data dir under $XDG_DATA_HOME (or
// ~/.local/share)/trillora, the assets from $TRILLORA_ASSETS or else found
// from the binary's folder (findAssetsDir).
LaunchOptions parseLaunchOptions(int argc, char** argv, const std::filesystem::path& binaryDir);
bool parseWindowSize(const std::string& text, int& w, int& h);
std::filesystem::path defaultDataDir();

}  // namespace trillora
