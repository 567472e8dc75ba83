// What the desktop app answers without opening a window, as desktop programs
// do: --help (-h) and --version (-V).
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "app/launch.h"

namespace trillora {

// The --help text; the defaults it names are those this binary would use.
std::string appHelpText(const LaunchOptions& defaults);
std::string appVersionText();

// When the parsed command line asks for help or the version, writes the
// answer to out and returns the exit status (0); otherwise nothing.
std::optional<int> answerAboutOptions(const LaunchOptions& parsed, const LaunchOptions& defaults, std::FILE* out);

}  // namespace trillora
