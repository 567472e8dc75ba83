/*
 * Calls the headless native services directly and checks what they leave behind, partly through
 * getters and partly through f.events, which the fixture's log sink fills in call order. The
 * identifier test needs no fixture: it works on a real file in a temporary directory, cleared
 * before and after.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "native_fixture.h"
#include "platform/native/device_facts.h"

using namespace trillora;
using namespace trillora::testing;

TEST(NativeServices, MuteQueryAnswersLaterWithTheFakeDevicesState) {
  NativeFixture f;
  std::vector<bool> answers;
  f.native.setMuted(true);
  f.native.queryMuted([&](bool m) { answers.push_back(m); });
  EXPECT_TRUE(answers.empty()) << "the answer is an event of its own";
  f.host.advance(1);
  f.native.setMuted(false);
  // Two queries are open at once here and both get an answer. The first query was answered before
  // the state changed, hence true, false, false.
  f.native.queryMuted([&](bool m) { answers.push_back(m); });
  f.native.queryMuted([&](bool m) { answers.push_back(m); });
  f.host.advance(1);
  EXPECT_EQ(answers, (std::vector<bool>{true, false, false}));
}

TEST(NativeServices, LinksClipboardVibrationKeepAwakeAndExitAreLogged) {
  NativeFixture f;
  EXPECT_TRUE(f.native.openUrl("mailto:support@trillora.example?subject=Sharing%20Center%20Support"));
  EXPECT_FALSE(f.native.openUrl("https://trillora.example/\n")) << "not a link";
  f.native.copyToClipboard("AB12cd34");
  f.native.vibrate();
  f.native.hapticImpact();
  f.native.setKeepAwake(true);
  f.native.setKeepAwake(true);  // no change, no record
  f.native.setKeepAwake(false);
  f.native.requestExit();

  EXPECT_EQ(f.native.openedUrls(), (std::vector<std::string>{"mailto:support@trillora.example?subject=Sharing%20Center%20Support"}));
  EXPECT_EQ(f.native.clipboardText(), "AB12cd34");
  EXPECT_EQ(f.native.vibrations(), 1);
  EXPECT_EQ(f.native.hapticImpacts(), 1);
  EXPECT_TRUE(f.native.exitRequested());
  std::vector<std::string> kinds;
  for (auto& e : f.events) {
    kinds.push_back(e["ev"]);
    EXPECT_TRUE(e.contains("t"));
  }
  // Nine calls leave eight records: the refused link still logs "url", though openedUrls() leaves
  // it out, and the repeated setKeepAwake(true) logs nothing. The indexes below rely on this
  // order.
  EXPECT_EQ(kinds, (std::vector<std::string>{"url", "url", "clipboard", "vibrate", "haptic", "awake", "awake", "exit"}));
  EXPECT_EQ(f.events[2]["text"], "AB12cd34");
  EXPECT_EQ(f.events[5]["on"], true);
  EXPECT_EQ(f.events[6]["on"], false);
}

TEST(DeviceFacts, TheIdentifierIsRandomAndStaysForTheInstallation) {
  auto dir = std::filesystem::temp_directory_path() / ("trillora-deviceid-" + std::to_string(::getpid()));
  // A directory left by an earlier process with the same id would make the first call load an
  // identifier instead of creating one.
  std::filesystem::remove_all(dir);
  auto file = dir / kDeviceIdFile;
  std::string first = loadOrCreateDeviceId(file);
  EXPECT_TRUE(isDeviceId(first)) << first;
  // In the 8-4-4-4-12 layout the third group starts at index 8 + 1 + 4 + 1 = 14, and its first
  // digit is the version.
  EXPECT_EQ(first[14], '4') << "a version-4 UUID";
  EXPECT_EQ(loadOrCreateDeviceId(file), first);
  EXPECT_NE(newDeviceId(), newDeviceId());

  // A damaged file gives a new identifier, which then stays.
  std::ofstream(file) << "not-an-id";
  std::string second = loadOrCreateDeviceId(file);
  EXPECT_TRUE(isDeviceId(second));
  EXPECT_NE(second, first);
  EXPECT_EQ(loadOrCreateDeviceId(file), second);
  std::filesystem::remove_all(dir);

  EXPECT_EQ(platformNameFromSdl("iOS"), "iPhone OS");
  EXPECT_EQ(platformNameFromSdl("Linux"), "Linux");
}
