// The microphone on the practice screen: off by default and then exactly as
// before; the toggle stored in the profile as a key older copies keep; no
// capture device or a refused microphone said at the toggle, nothing else
// changed.
#include <gtest/gtest.h>

#include <tuple>

#include "catalogue/records.h"
#include "livepitch_fixture.h"

namespace trillora::testing {
namespace {

class MicrophoneToggle : public LivePitchFixture {};

TEST_F(MicrophoneToggle, OffByDefaultNothingListensAndNothingIsJudged) {
  writeProfile("male", false);
  startHearing(micPath("none.wav"));
  run("wait 600\npractise scale \"Foundation\" 40 160\nwait 5000\nassert visible \"MIC\"\nassert hidden \"MIC TIMING\"");
  EXPECT_TRUE(eventsOf("mic").empty());
  EXPECT_TRUE(eventsOf("sung").empty());
  EXPECT_FALSE(practice().livePitch()->listening());
  EXPECT_FALSE(practice().livePitchView().needleShown());
  EXPECT_FALSE(readJson("singerdata.json").contains("livepitch"));
}

TEST_F(MicrophoneToggle, TheLivePitchSettingWinsOverTheProfileAndStoresNothing) {
  ASSERT_TRUE(writeMic(micPath("quiet.wav"), std::vector<float>(kMicRate, 0.f)));
  for (const auto& [setting, profileOn, listens] : {std::tuple{"on", false, true}, std::tuple{"off", true, false},
                                                    std::tuple{"", true, true}}) {
    SCOPED_TRACE(std::string("livepitch=") + setting);
    freshDocuments();
    writeProfile("male", profileOn);
    FlowOptions o = options(360, 640);
    o.micFile = micPath("quiet.wav");
    ASSERT_TRUE(o.launch.settings.set(std::string("livepitch=") + setting));
    start(o);
    run("wait 600\npractise scale \"Foundation\" 40 160\nwait 500");
    EXPECT_EQ(practice().livePitch()->listening(), listens);
    EXPECT_EQ(readJson("singerdata.json").contains("livepitch"), profileOn);
  }
}

TEST_F(MicrophoneToggle, OnAndOffIsStoredAndOtherKeysSurvive) {
  ASSERT_TRUE(writeMic(micPath("quiet.wav"), std::vector<float>(kMicRate, 0.f)));
  writeProfile("female", false, R"(,"fromalaterversion":[1,2])");
  startHearing(micPath("quiet.wav"));
  run("wait 600\npractise scale \"Foundation\" 40 160\nwait 500\ntap \"MIC\"\nwait 100\nassert visible \"MIC ON\"\n"
      "assert visible \"MIC TIMING\"");
  // No delay known yet: the first use offers the check, and CLOSE declines it.
  run("assert visible \"Microphone delay\"\ntap \"CLOSE\"\nwait 100\nassert hidden \"Microphone delay\"");
  auto profile = readJson("singerdata.json");
  EXPECT_EQ(profile["livepitch"], "on");
  EXPECT_EQ(profile["fromalaterversion"], nlohmann::json::parse("[1,2]"));
  ASSERT_EQ(eventsOf("mic").size(), 1u);
  EXPECT_EQ(eventsOf("mic")[0]["status"], "listening");
  // Leaving closes the microphone; the next visit listens again at once.
  run("back\nwait 600");
  EXPECT_EQ(eventsOf("mic").back()["status"], "off");
  run("practise scale \"Foundation\" 40 160\nwait 500\nassert visible \"MIC ON\"");
  EXPECT_TRUE(practice().livePitch()->listening());
  run("tap \"MIC ON\"\nwait 100\nassert visible \"MIC\"\nassert hidden \"MIC TIMING\"");
  profile = readJson("singerdata.json");
  EXPECT_FALSE(profile.contains("livepitch"));
  EXPECT_EQ(profile["fromalaterversion"], nlohmann::json::parse("[1,2]"));
  EXPECT_FALSE(practice().livePitch()->listening());
}

TEST_F(MicrophoneToggle, WithoutAMicrophoneTheToggleSaysSoAndNothingElseChanges) {
  struct Case {
    const char* name;
    bool withFile;  // the headless microphone is there
    const char* answer;
    const char* message;
  };
  const Case cases[] = {
      {"no capture device", false, "allow", LivePitchView::kNoDeviceMessage},
      {"the singer refused", true, "refuse", LivePitchView::kRefusedMessage},
  };
  ASSERT_TRUE(writeMic(micPath("quiet.wav"), std::vector<float>(kMicRate, 0.f)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshDocuments();
    writeProfile("male", false);
    const std::string before = readJson("singerdata.json").dump();
    startHearing(c.withFile ? micPath("quiet.wav") : "");
    run(std::string("microphone ") + c.answer + "\nwait 600\npractise scale \"Foundation\" 40 160\nwait 500\ntap \"MIC\"\nwait 100");
    run(std::string("assert visible \"") + c.message + "\"\nassert visible \"MIC\"\nassert hidden \"MIC TIMING\"");
    EXPECT_FALSE(practice().livePitch()->listening());
    EXPECT_FALSE(readJson("singerdata.json").contains("livepitch"));
    // The practice goes on as without the microphone: a swipe plays its scale.
    const size_t played = pianoNotes().size();
    run("swipe up\nwait 4000");
    EXPECT_EQ(pianoNotes().size(), played + 9);
    // The message goes by itself.
    run(std::string("assert hidden \"") + c.message + "\"");
  }
  // A stored "on" that cannot listen on this visit stays stored.
  freshDocuments();
  writeProfile("male", true);
  startHearing();
  run("wait 600\npractise scale \"Foundation\" 40 160\nwait 500");
  run(std::string("assert visible \"") + LivePitchView::kNoDeviceMessage + "\"\nassert visible \"MIC\"");
  EXPECT_EQ(readJson("singerdata.json")["livepitch"], "on");
}

TEST(MicrophoneSettings, TheyLiveInTheProfileAsKeysOlderVersionsKeep) {
  auto p = profileFromJson(nlohmann::json::parse(
      R"({"voice":2,"gender":"male","saveformat":"1.4","livepitch":"auto","micdelay":5000})"));
  ASSERT_TRUE(p);
  EXPECT_FALSE(livePitchOn(*p));             // a value this version does not know reads as off
  EXPECT_FALSE(micDelayMs(*p));              // and a delay out of range as unmeasured
  EXPECT_EQ(toJson(*p)["livepitch"], "auto");  // both kept as they were
  EXPECT_EQ(toJson(*p)["micdelay"], 5000);
  setLivePitch(*p, true);
  setMicDelayMs(*p, 103);
  EXPECT_EQ(toJson(*p)["livepitch"], "on");
  EXPECT_EQ(*micDelayMs(*p), 103);
  // A copy that knows nothing of them keeps them as unknown keys.
  auto again = profileFromJson(toJson(*p));
  ASSERT_TRUE(again);
  EXPECT_TRUE(livePitchOn(*again));
  setLivePitch(*again, false);
  EXPECT_FALSE(toJson(*again).contains("livepitch"));
}

}  // namespace
}  // namespace trillora::testing
