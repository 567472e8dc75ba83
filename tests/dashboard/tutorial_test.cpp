// App support and tutorials: the rows' links in order, and the support mail
// exactly as the mail app receives it.
#include "tests/dashboard/dashboard_fixture.h"

using namespace trillora;
using namespace trillora::testing;

TEST(SupportMail, SubjectAndBodyAreEncodedLineByLine) {
  const std::string link = SceneTutorial::supportMailLink(
      {"help@trillora.test", "3f2a-9B7c", "apple", "2.1.0"});
  EXPECT_EQ(link,
            "mailto:help@trillora.test?subject=General%20Support%20Inquiry&body="
            // The empty first line for the singer's message, then 32 hyphens.
            "%0D%0A" + [] { std::string h; for (int i = 0; i < 32; ++i) h += "%2D"; return h; }() +
            "%0D%0AType%20your%20message%20above%20this%20line%2E"
            // Letters and digits of the identifier stay; its hyphen is %2D.
            "%0D%0A%0D%0ADevice%20ID%3A%203f2a%2D9B7c"
            "%0D%0A%0D%0APlatform%3A%20apple"
            "%0D%0A%0D%0AVersion%3A%202%2E1%2E0");
  // Never a bare line feed nor a "+" for a blank.
  EXPECT_EQ(link.find('\n'), std::string::npos);
  EXPECT_EQ(link.find('+'), std::string::npos);
}

class TutorialTest : public DashboardFixture {};

TEST_F(TutorialTest, EveryRowOpensItsLinkAndTheMailCarriesThisDevice) {
  start(options(450, 800));
  // The flow drives a first run to the tutorials and taps every row in turn.
  auto err = app->runFile(fs::path(TRILLORA_FLOWS_DIR) / "lessons_support.flow");
  ASSERT_FALSE(err) << *err;
  std::vector<std::string> urls;
  for (auto& e : eventsOf("url")) urls.push_back(e["url"]);
  const std::string site = "https://trillora.example";
  // The mail link pinned above, with this device's facts and the settings' address and store.
  const std::string mail =
      SceneTutorial::supportMailLink({"support@trillora.example", "00000000-0000-4000-8000-000000000001", "google", "2.1.0"});
  const std::vector<std::string> want = {site + "/vidgettingstarted/", site + "/vidscales/",
                                         site + "/vidroutines/",      site + "/vidcustomroutines/",
                                         site + "/vidcustomscales/",  site + "/vidhighlights/",
                                         mail,                         site};
  EXPECT_EQ(urls, want);
  EXPECT_NE(urls.at(6).find("Device%20ID%3A%2000000000%2D0000%2D4000%2D8000%2D000000000001%0D%0A"), std::string::npos);
  EXPECT_NE(urls.at(6).find("Version%3A%202%2E1%2E0"), std::string::npos);
}

TEST_F(TutorialTest, TheSiteRowNamesTheDomainOfTheSettingInCapitals) {
  FlowOptions o = options(450, 800);
  // Written with a trailing slash, which the links do not double.
  o.launch.settings.set("website=https://voice.example.org/app/");
  writeFile("singerdata.json", profileJson({}));
  start(o);
  run("wait 600\ntap \"DASHBOARD\"\nwait 300\ntap \"APP SUPPORT\"\nwait 300");
  const size_t from = mark();
  run("tap \"Visit VOICE.EXAMPLE.ORG\"\nwait 100\ntap \"GETTING STARTED\"\nwait 100");
  auto urls = eventsOf("url", from);
  ASSERT_EQ(urls.size(), 2u);
  EXPECT_EQ(urls[0]["url"], "https://voice.example.org/app");
  EXPECT_EQ(urls[1]["url"], "https://voice.example.org/app/vidgettingstarted/");
}
