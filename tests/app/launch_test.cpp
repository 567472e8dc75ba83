// Where the desktop binary finds its content, built or installed, and what it
// answers to --help and --version.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "app/aboutoptions.h"
#include "app/version.h"
#include "app/assetsdir.h"
#include "app/launch.h"

using namespace trillora;
namespace fs = std::filesystem;

namespace {

// Each test works in its own scratch folder, where root / "bin" stands in for the directory of the
// binary. The lookup is handed that path, so content laid out beside or near bin under root
// decides what it finds.
class LaunchPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("trillora-launch-" + std::to_string(::getpid()));
    // A run that ended without TearDown may have left a folder under the same process id, and its
    // content would change what the lookup finds.
    fs::remove_all(root);
    fs::create_directories(root / "bin");
  }
  void TearDown() override { fs::remove_all(root); }
  // The folder is taken relative to root. Without a manifest it exists but holds no manifest.json,
  // the state the lookup has to pass over.
  void content(const fs::path& dir, bool withManifest = true) {
    fs::create_directories(root / dir);
    // The stream is a temporary, closed at the end of the statement, so the manifest is on disk
    // before a lookup runs.
    if (withManifest) std::ofstream(root / dir / "manifest.json") << "{\"assets\":{}}";
  }
  fs::path root;
};

// Collects what a callback prints to a FILE. The stream has to be closed before buffer and size
// are read, since open_memstream brings them up to date only on a flush or close. The buffer is
// then the caller's to free.
std::string written(const std::function<void(std::FILE*)>& write) {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  write(out);
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

}  // namespace

TEST_F(LaunchPaths, ContentIsFoundBesideABuildOrUnderTheInstallPrefix) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, bool>> folders;  // folder, with a manifest
    const char* expected;
  } cases[] = {
      {"a build folder", {{"assets", true}}, "assets"},
      {"an installed app", {{"share/trillora", true}}, "share/trillora"},
      {"both: the build wins", {{"assets", true}, {"share/trillora", true}}, "assets"},
      {"an install without content yet", {{"assets", false}, {"share/trillora", true}}, "share/trillora"},
      {"nothing: the build's place is named", {{"share/trillora", false}}, "assets"},
  };
  for (const auto& c : cases) {
    // SetUp runs once for the whole table, so the folders are cleared here. Otherwise the assets
    // folder of the first case would still win in the second.
    fs::remove_all(root / "assets");
    fs::remove_all(root / "share");
    for (const auto& [folder, manifest] : c.folders) content(folder, manifest);
    EXPECT_EQ(findAssetsDir(root / "bin"), root / c.expected) << c.what;
  }
}

TEST_F(LaunchPaths, TheCommandLineAndTheEnvironmentWinOverTheLookup) {
  content("share/trillora");
  char name[] = "trillora", option[] = "--assets", folder[] = "/elsewhere";
  char* plain[] = {name};
  char* given[] = {name, option, folder};
  ::unsetenv("TRILLORA_ASSETS");
  // The variable is unset first, so one inherited from the shell that runs the tests cannot hide
  // the lookup.
  EXPECT_EQ(parseLaunchOptions(1, plain, root / "bin").assetsDir, root / "share/trillora");
  EXPECT_EQ(parseLaunchOptions(3, given, root / "bin").assetsDir, "/elsewhere");
  ::setenv("TRILLORA_ASSETS", "/from-environment", 1);
  EXPECT_EQ(parseLaunchOptions(1, plain, root / "bin").assetsDir, "/from-environment");
  ::unsetenv("TRILLORA_ASSETS");
}

TEST_F(LaunchPaths, FoldersGivenRelativeStandWhereTheAppWasStarted) {
  // Started in /a/b, the two folders become /a/b/docs/mine and /a/content; the bin folder passed
  // along plays no part.
  char name[] = "trillora", data[] = "--data-dir", docs[] = "docs/./mine", assets[] = "--assets", there[] = "../content";
  char* argv[] = {name, data, docs, assets, there};
  const auto o = parseLaunchOptions(5, argv, root / "bin");
  EXPECT_EQ(o.dataDir, (fs::current_path() / "docs/mine").lexically_normal());
  EXPECT_EQ(o.assetsDir, (fs::current_path() / "../content").lexically_normal());
}

TEST(AboutOptions, HelpAndVersionAreAnsweredAndEverythingElseIsLeftToTheApp) {
  LaunchOptions defaults;
  defaults.dataDir = "/home/singer/.local/share/trillora";
  defaults.assetsDir = "/usr/share/trillora";
  struct Case {
    std::vector<std::string> rest;
    bool answered;
    std::string mustHold;
  } cases[] = {
      {{"--help"}, true, "(default /usr/share/trillora)"},
      {{"-h"}, true, "(default /home/singer/.local/share/trillora)"},
      {{"--version"}, true, std::string("trillora ") + kAppVersion + "\n"},
      {{"-V"}, true, std::string("trillora ") + kAppVersion + "\n"},
      {{"--frobnicate", "--help"}, true, "Usage: trillora [OPTION]..."},
      {{}, false, ""},
      {{"--frobnicate"}, false, ""},
  };
  for (const auto& c : cases) {
    // Only rest is filled in, so the default folders expected in the help text have to come from
    // defaults and not from the parsed options.
    LaunchOptions parsed;
    parsed.rest = c.rest;
    // No value means the app should go on and start, and then nothing may have been printed. A
    // value is the exit status.
    std::optional<int> status;
    const std::string text = written([&](std::FILE* out) { status = answerAboutOptions(parsed, defaults, out); });
    const std::string what = c.rest.empty() ? "(nothing)" : c.rest.front();
    EXPECT_EQ(status.has_value(), c.answered) << what;
    if (!c.answered) {
      EXPECT_EQ(text, "") << what;
      continue;
    }
    EXPECT_EQ(*status, 0) << what;
    EXPECT_NE(text.find(c.mustHold), std::string::npos) << what << ":\n" << text;
  }
}

TEST(AboutOptions, HelpNamesEverySettingKey) {
  LaunchOptions defaults;
  const std::string help = appHelpText(defaults);
  // The keys come from the settings themselves, so one added there without a mention in the help
  // fails here. The options below are listed by hand and need adding.
  for (const auto& [key, value] : defaults.settings.all())
    EXPECT_NE(help.find(key), std::string::npos) << key;
  for (const char* option : {"--window", "--data-dir", "--assets", "--settings", "--set", "--quit-after-first-frame"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
}
