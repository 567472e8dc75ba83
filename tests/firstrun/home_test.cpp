// The home screen: menu, links, the update alert, the help pop-up and the back key.
#include "tests/firstrun/firstrun_fixture.h"

using namespace trillora;
using namespace trillora::testing;

namespace {

// Builds the stored singer data by hand. Both endings of the last part close the object, so the
// text ends in "}", which the menu test relies on to splice in more keys. With helpSeen false the
// splashhelp key is absent rather than false. The version is pasted in unescaped, so pass plain
// text.
std::string profile(const std::string& appversion, int ratecount, bool helpSeen) {
  return R"({"voice":3,"gender":"male","saveformat":"1.4","appversion":")" + appversion +
         R"(","ratecount":)" + std::to_string(ratecount) + (helpSeen ? R"(,"splashhelp":"notnil"})" : "}");
}

class HomeTest : public AppTest {
 protected:
  // A returning singer on the home screen, its entrance done.
  FlowRunner& home(const std::string& stored, std::vector<std::string> settings = {}) {
    // The stored profile has to be in place before launch, because the tests choose through it
    // what the start finds.
    writeFile("singerdata.json", stored);
    launch(std::move(settings));
    // 600 ms outlasts the entrance, which by the marker test's figures ends at 220 ms.
    run("wait 600\nassert scene scenesplash");
    return *app;
  }
  // Each 300 ms wait outlasts the 200 ms fade of a menu move, so the scene asserts see the settled
  // screen.
  void leaveAndComeBack() {
    run("tap \"DASHBOARD\"\nwait 300\nassert scene sceneintro\nback\nwait 300\nassert scene scenesplash");
  }
  // Null when no alert is open, which is why the tests use the result as a condition. Ask again
  // after an answer instead of keeping the pointer.
  const AlertSpec* alert() { return app->native().alerts().top(); }
};

}  // namespace

// The stored 2.0.0 is older than the running 2.1.0, which raises the alert; a ratecount of -1
// instead of 0 swaps in the ending that asks for a rating. The profile has not seen the help
// either, so both would be due on the first visit.
TEST_F(HomeTest, AfterAnUpdateTheAlertTakesTheHelpPopUpsPlaceForThatVisit) {
  struct Case { int ratecount; const char* ending; } cases[] = {
      {0, "Learn more about the powerful new features you just received in this version?"},
      {-1, "Learn more about the powerful new features in this update & rate this version to ensure future updates?"}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.ratecount);
    freshDocuments();
    home(profile("2.0.0", c.ratecount, false));
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title, "Success");
    EXPECT_EQ(alert()->message, std::string("Successfully updated to v2.1.0!\n\n") + c.ending);
    EXPECT_EQ(alert()->buttons, (std::vector<std::string>{"Sure!", "No thanks."}));
    EXPECT_FALSE(scene<SceneSplash>("scenesplash").helpOpen());
    // The flag is already down while the alert still waits for its answer, so the next visit finds
    // nothing to announce whatever the singer picks.
    EXPECT_FALSE(app->app().mydata().showwhatsnew);
    run("answer \"No thanks.\"");
    EXPECT_TRUE(app->native().openedUrls().empty());
    leaveAndComeBack();
    EXPECT_FALSE(alert());  // once per update
    EXPECT_TRUE(scene<SceneSplash>("scenesplash").helpOpen());
  }
}

TEST_F(HomeTest, TheTenthShareTapOfAVisitAsksForARatingAndSureOpensTheStorePage) {
  struct Case { const char* store; const char* url; } cases[] = {
      {"store=", "https://trillora.example/news#2.1.0"},
      {"store=apple", "https://trillora.example/applemob/"},
      {"store=google", "https://trillora.example/playmob/"}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.store);
    freshDocuments();
    // The stored version equals the running one and the help is seen, so neither an update alert
    // nor the pop-up stands in the way of the taps.
    home(profile("2.1.0", 0, true), {c.store});
    // This reference is used again after leaving and returning, so the scene object must outlive a
    // visit.
    auto& splash = scene<SceneSplash>("scenesplash");
    const float W = app->rt().contentWidth(), H = app->rt().contentHeight();
    auto tapShare = [&](int n) {
      for (int i = 0; i < n; ++i) {
        // The share button sits in the same row as the two links tested below, placed from the
        // centre and the bottom edge so that it holds for other content sizes.
        app->tapAt(W / 2 + 64, H - 74);
        app->host().advance(100);
      }
    };
    tapShare(9);
    EXPECT_EQ(splash.shareTaps(), 9);
    EXPECT_FALSE(alert());
    leaveAndComeBack();
    // Had the nine earlier taps been kept, this one would be the tenth and would raise the alert.
    tapShare(1);
    EXPECT_FALSE(alert());  // the count started again
    tapShare(9);
    ASSERT_TRUE(alert());
    EXPECT_NE(alert()->message.find("rate this version"), std::string::npos);
    // The count goes back to zero when the question appears, before it is answered.
    EXPECT_EQ(splash.shareTaps(), 0);
    run("answer \"Sure!\"");
    // Exactly one page: the nineteen share taps before the answer opened none.
    ASSERT_EQ(app->native().openedUrls().size(), 1u);
    EXPECT_EQ(app->native().openedUrls()[0], c.url);
  }
}

TEST_F(HomeTest, TheLinksOpenTheirPages) {
  home(profile("2.1.0", 0, true), {"store="});
  const float W = app->rt().contentWidth(), H = app->rt().contentHeight();
  // A reference to the live list, so it grows with the taps below.
  auto& urls = app->native().openedUrls();
  app->tapAt(W / 2 - 64, H - 74);  // Twitter
  app->tapAt(W / 2, H - 74);       // Facebook
  app->tapAt(150, 92);             // the pitch pipe's tap area reaches over the left half
  run("tap \"" + app->app().context().settings.get("footer") + "\"");
  ASSERT_EQ(urls.size(), 4u);
  // Everything but letters and digits is percent-encoded in the tweet text, even the dot (%2E),
  // and the line breaks are CR LF pairs. The Facebook address below takes the bare domain
  // unencoded.
  EXPECT_EQ(urls[0],
            "https://twitter.com/intent/tweet?text=Training%20my%20voice%20with%20%23Trillora%20Virtual%20Vocal%20"
            "Trainer%2C%20you%20should%20check%20it%20out%21%0D%0A%0D%0Ahttps%3A%2F%2Ftrillora%2Eexample%20%23singer");
  EXPECT_EQ(urls[1], "https://www.facebook.com/sharer/sharer.php?u=trillora.example");
  EXPECT_EQ(urls[2], "https://trillora.example/pitchpipe");
  EXPECT_EQ(urls[3], "https://trillora.example/terms/");
}

TEST(HomeLinks, StorePagesAndTheDomain) {
  struct Case { const char* store; const char* pipe; const char* update; } cases[] = {
      {"apple", "/applepipe/", "/applemob/"}, {"amazon", "/amazonpipe/", "/amazonmob/"},
      {"google", "/playpipe/", "/playmob/"},  {"", "/pitchpipe", "/news#2.1.0"}};
  for (auto& c : cases) {
    EXPECT_EQ(SceneSplash::pitchPipePath(c.store), c.pipe);
    EXPECT_EQ(SceneSplash::updatePagePath(c.store, "2.1.0"), c.update);
  }
  for (auto [site, domain] : {std::pair{"https://trillora.example", "trillora.example"},
                               {"http://www.trillora.example:8080/app?x=1", "www.trillora.example:8080"},
                               {"trillora.example/", "trillora.example"}}) {
    Settings s;
    ASSERT_TRUE(s.set(std::string("website=") + site));
    EXPECT_EQ(s.websiteDomain(), domain);
  }
}

TEST_F(HomeTest, EachMenuButtonFadesToItsScreen) {
  // Every screen's help already seen, so the first back key leaves each one.
  std::string seen = profile("2.1.0", 0, true);
  // Inserts just before the closing brace, hence the leading comma and none at the end.
  seen.insert(seen.size() - 1, R"(,"routineshelp":"notnil","scaleshelp":"notnil","createhelp":"notnil",)"
                               R"("createroutinehelp":"notnil","swypehelp":"notnil")");
  home(seen);
  struct Case { const char* label; const char* scene; } cases[] = {{"DASHBOARD", "sceneintro"},
                                                                   {"ROUTINES", "sceneroutines"},
                                                                   {"SCALES", "sceneopt"},
                                                                   {"CREATE SCALE", "scenecreate"},
                                                                   {"SHARING CENTER", "scenebackres"}};
  for (auto& c : cases) {
    run(std::string("tap \"") + c.label + "\"\nwait 300\nassert scene " + c.scene);
    // Read before the back key, since returning home adds a scene event of its own and this looks
    // at the latest.
    EXPECT_EQ(eventsOf("scene").back()["effect"], "fade");
    EXPECT_EQ(eventsOf("scene").back()["ms"], 200);
    run("back\nwait 300\nassert scene scenesplash");
  }
}

TEST_F(HomeTest, TheBackKeyClosesTheHelpFirstThenAsksBeforeTheAppEnds) {
  home(profile("2.1.0", 0, false));
  auto& splash = scene<SceneSplash>("scenesplash");
  ASSERT_TRUE(splash.helpOpen());
  run("assert visible \"New to this?\"\nback\nwait 700\nassert hidden \"New to this?\"");
  // Closing the help with the back key is stored as having seen it, under the same key that
  // profile() writes.
  EXPECT_EQ(readJson("singerdata.json")["splashhelp"], "notnil");
  EXPECT_FALSE(alert());
  run("back\nassert alert \"Alert\"");
  EXPECT_EQ(alert()->message, "Would you like to exit Trillora?");
  // NO leaves the app running, so a second back key must ask afresh before YES can end it.
  run("answer \"NO\"\nback\nanswer \"YES\"");
  EXPECT_TRUE(app->native().exitRequested());
  EXPECT_FALSE(eventsOf("exit").empty());
  // The help button opens the pop-up again at will.
  splash.showHomeHelp();
  EXPECT_TRUE(splash.helpOpen());
}

TEST_F(HomeTest, AHelpPopUpClosedJustBeforeAMoveIsGoneWhenTheScreenSlidesBackIn) {
  home(profile("2.1.0", 0, false));
  auto& splash = scene<SceneSplash>("scenesplash");
  ASSERT_TRUE(splash.helpOpen());
  // 50 ms is too short for the pop-up to finish closing, so the move interrupts it; the way back
  // is then checked partway, when a leftover pop-up would still show.
  run("tap \"GOT IT!\"\nwait 50\nopen sceneintro\nwait 300\nassert scene sceneintro\nback\nwait 50");
  EXPECT_FALSE(splash.help()->group().isVisible);  // halfway through the slide
}

TEST_F(HomeTest, TheNewMarkerPulsesWhileTheScreenShowsAndStopsWhenItLeaves) {
  home(profile("2.1.0", 0, true));
  // Looks the marker up by its text among the screen's direct children; null if none matches.
  auto marker = [&]() -> std::shared_ptr<Text> {
    for (auto& child : scene<SceneSplash>("scenesplash").view().children())
      if (auto t = std::dynamic_pointer_cast<Text>(child); t && t->text() == "<NEW") return t;
    return nullptr;
  };
  ASSERT_TRUE(marker());
  const float W = app->rt().contentWidth();
  // Every 2000 ms from the moment the screen appeared (routed at 20, zoom of 200).
  const double appeared = 220;
  // Subtracting now() turns a point on the runtime's clock into a step, so the time home() used
  // drops out. Here the target is 220 + 4000 + 1520 = 5740, which is 1520 ms into the beat that
  // starts at 4220.
  app->host().advance(appeared + 4000 + 1520 - app->rt().now());
  EXPECT_NEAR(marker()->x, W * 0.28f, 0.01);
  EXPECT_NEAR(marker()->alpha, 0.65f, 0.01);
  // Now 1970 ms into that beat, faded out just before the next one at 6220.
  app->host().advance(450);
  EXPECT_NEAR(marker()->alpha, 0, 0.01);

  // "GOT IT!" stops the marker with the pop-up; the next beat starts it again.
  app->host().advance(appeared + 8000 + 200 - app->rt().now());
  scene<SceneSplash>("scenesplash").showHomeHelp();
  app->host().advance(400);
  run("tap \"GOT IT!\"");
  const float stoppedAt = marker()->x, stoppedAlpha = marker()->alpha;
  // 10170, 50 ms short of the next beat: the marker must not have moved since the tap.
  app->host().advance(appeared + 10000 - 50 - app->rt().now());
  EXPECT_FLOAT_EQ(marker()->x, stoppedAt);
  EXPECT_FLOAT_EQ(marker()->alpha, stoppedAlpha);
  app->host().advance(appeared + 10000 + 1520 - app->rt().now());
  EXPECT_NEAR(marker()->x, W * 0.28f, 0.01);

  // The wait spans two beats of 2000 ms, so a timer that survived the move would have had time to
  // start the marker again.
  run("tap \"ROUTINES\"\nwait 4000");
  EXPECT_EQ(app->rt().tweens().count(), 0u);  // nothing left running for the hidden screen
}
