/*
 * Turns the command line and a few environment variables into one LaunchOptions. Defaults are
 * filled in first, then the arguments override them from left to right. The --set values are held
 * back until the loop is done, and the folders are made absolute last. A problem is reported
 * through error, and parsing stops there, so the caller must check that field before relying on
 * the rest.
 */
#include "app/launch.h"

#include <cstdlib>

#include "app/assetsdir.h"

namespace trillora {

std::filesystem::path defaultDataDir() {
  // A variable that is set but empty counts as unset, here and for HOME, which falls back to the
  // current folder.
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::filesystem::path(x) / "trillora";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : ".") / ".local" / "share" / "trillora";
}

bool parseWindowSize(const std::string& text, int& w, int& h) {
  auto x = text.find('x');
  if (x == std::string::npos) return false;
  try {
    size_t a = 0, b = 0;
    int pw = std::stoi(text.substr(0, x), &a), ph = std::stoi(text.substr(x + 1), &b);
    // stoi stops quietly at the first character that is no digit, so the counts must cover each
    // part whole: "450x800" gives 3 and 3, but "450x80q" reads only 2 of 3.
    if (a != x || b != text.size() - x - 1 || pw <= 0 || ph <= 0 || pw > 20000 || ph > 20000) return false;
    w = pw;
    h = ph;
    return true;
  } catch (...) {
    return false;
  }
}

LaunchOptions parseLaunchOptions(int argc, char** argv, const std::filesystem::path& binaryDir) {
  LaunchOptions o;
  o.dataDir = defaultDataDir();
  if (const char* a = std::getenv("TRILLORA_ASSETS"); a && *a)
    o.assetsDir = a;
  else
    o.assetsDir = findAssetsDir(binaryDir);
  std::vector<std::string> sets;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument and moves i past it, so the loop does not read it as an option. Even
    // one that starts with dashes is taken as the value.
    auto value = [&](const char* what) -> std::optional<std::string> {
      if (i + 1 >= argc) { o.error = a + " needs " + what; return std::nullopt; }
      return std::string(argv[++i]);
    };
    if (a == "--window") {
      auto v = value("WxH");
      if (v && !parseWindowSize(*v, o.windowWidth, o.windowHeight)) o.error = "--window wants WxH, e.g. 450x800";
    } else if (a == "--data-dir") {
      if (auto v = value("a folder")) o.dataDir = *v;
    } else if (a == "--assets") {
      if (auto v = value("a folder")) o.assetsDir = *v;
    } else if (a == "--settings") {
      if (auto v = value("a file"); v && !o.settings.loadFile(*v)) o.error = "cannot read settings file " + *v;
    } else if (a == "--quit-after-first-frame") {
      o.quitAfterFirstFrame = true;
    } else if (a == "--set") {
      if (auto v = value("key=value")) sets.push_back(*v);
    } else {
      o.rest.push_back(a);
    }
    if (!o.error.empty()) return o;
  }
  // --set wins over a settings file whatever the order.
  for (auto& s : sets)
    if (!o.settings.set(s)) { o.error = "unknown setting or malformed --set: " + s; return o; }
  // Folders given relative to where the app was started stay there: every
  // file made inside them (a sound written and loaded back) is found again
  // whatever it is resolved against.
  std::error_code ec;
  // If no absolute path can be formed, the folder stays as given.
  for (auto* dir : {&o.dataDir, &o.assetsDir})
    if (!dir->empty())
      if (auto absolute = std::filesystem::absolute(*dir, ec); !ec) *dir = absolute.lexically_normal();
  return o;
}

}  // namespace trillora
