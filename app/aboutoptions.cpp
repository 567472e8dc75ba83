/*
 * Builds the help and version texts and prints one of them when a left-over argument asks for it.
 * The search covers only parsed.rest, where parseLaunchOptions puts the arguments it does not
 * know. The help text takes its sizes, folders and setting keys from defaults, not from parsed, so
 * a value typed beside --help is not shown as a default.
 */
#include "app/aboutoptions.h"

#include <algorithm>

#include "app/version.h"

namespace trillora {

std::string appHelpText(const LaunchOptions& defaults) {
  // The setting keys, wrapped under the option texts.
  const std::string indent(22, ' ');
  std::string keys = indent + "keys:";
  size_t lineStart = 0;
  for (const auto& [key, value] : defaults.settings.all()) {
    if (keys.size() - lineStart + key.size() + 2 > 78) {
      keys += "\n" + indent;
      // Skips the newline but counts the indent, as the first line does.
      lineStart = keys.size() - indent.size();
    } else {
      keys += ' ';
    }
    keys += key;
  }
  return "Usage: trillora [OPTION]...\n"
         "Trillora, a vocal training app: sing along with short scales played on the\n"
         "piano while the app moves them through your range by half steps.\n"
         "\n"
         "  --window WxH        window size in pixels (default " +
         std::to_string(defaults.windowWidth) + "x" + std::to_string(defaults.windowHeight) +
         ")\n"
         "  --data-dir DIR      where your profile, scales and routines are kept\n"
         "                      (default " + defaults.dataDir.string() + ")\n"
         "  --assets DIR        the app's sounds and pictures\n"
         "                      (default " + defaults.assetsDir.string() + ")\n"
         "  --settings FILE     read settings from a JSON object of texts\n"
         "  --set KEY=VALUE     change one setting; it wins over --settings\n" +
         keys + "\n"
         "  --quit-after-first-frame\n"
         "                      draw the first screen once, then exit (a start-up check)\n"
         "  -h, --help          show this help and exit\n"
         "  -V, --version       show the version and exit\n"
         "\n"
         "The data folder follows XDG_DATA_HOME (~/.local/share when unset);\n"
         "TRILLORA_ASSETS names another content folder.\n";
}

std::string appVersionText() { return std::string("trillora ") + kAppVersion + "\n"; }

std::optional<int> answerAboutOptions(const LaunchOptions& parsed, const LaunchOptions& defaults, std::FILE* out) {
  auto asked = [&](std::initializer_list<const char*> names) {
    return std::any_of(parsed.rest.begin(), parsed.rest.end(), [&](const std::string& a) {
      // The argument is a std::string, so this compares text, not pointers.
      return std::find(names.begin(), names.end(), a) != names.end();
    });
  };
  std::string text;
  // Help is tested first and wins when both are asked for, whatever their order.
  if (asked({"--help", "-h"}))
    text = appHelpText(defaults);
  else if (asked({"--version", "-V"}))
    text = appVersionText();
  else
    return std::nullopt;
  std::fputs(text.c_str(), out);
  return 0;
}

}  // namespace trillora
