#include <gtest/gtest.h>

#include <filesystem>

#include "app/backkey.h"
#include "app/helppopup.h"
#include "catalogue/profile.h"
#include "platform/headless/headless_host.h"
#include "platform/headless/headless_native.h"

using namespace trillora;
namespace fs = std::filesystem;

TEST(BackKeyLayers, TopMostOpenLayerFirstThenTheScreenAndNothingWhileBusy) {
  bool busy = true, helpOpen = true, panelOpen = true;
  std::vector<std::string> did;
  BackKeyLayers keys({{[&] { return busy; }, [] {}},
                      {[&] { return helpOpen; }, [&] { helpOpen = false; did.push_back("help"); }},
                      {[&] { return panelOpen; }, [&] { panelOpen = false; did.push_back("panel"); }}},
                     [&] { did.push_back("leave"); });
  KeyEvent up{"back", KeyEvent::Phase::Up}, down{"back", KeyEvent::Phase::Down};
  EXPECT_TRUE(keys.onKey(up));  // consumed, nothing done
  EXPECT_TRUE(did.empty());
  busy = false;
  EXPECT_TRUE(keys.onKey(down));  // acts on release only
  EXPECT_TRUE(did.empty());
  for (int i = 0; i < 3; ++i) keys.onKey({"left", KeyEvent::Phase::Up});
  EXPECT_EQ(did, (std::vector<std::string>{"help", "panel", "leave"}));
  EXPECT_FALSE(keys.onKey({"down", KeyEvent::Phase::Up}));
}

class HelpPopupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.set("website=https://trillora.example");
    SingerProfile p;
    p.voice = 3;
    p.gender = "male";
    p.saveformat = "1.4";
    mydata.singerdata = p;
  }
  void TearDown() override { fs::remove_all(dir); }
  // Declared before store, which is built from it, so the leftovers are cleared before the store
  // sees the folder.
  fs::path dir = [] {
    auto d = fs::temp_directory_path() / ("trillora-help-" + std::to_string(::getpid()));
    fs::remove_all(d);
    return d;
  }();
  HeadlessHost host{360, 640, "/nonexistent-assets"};
  Runtime& rt = host.runtime();
  HeadlessNative native{rt};
  MyData mydata;
  Settings settings;
  JsonStore store{dir};
  AppContext ctx{rt, mydata, store, settings, nullptr, "/nonexistent-assets"};
};

TEST_F(HelpPopupTest, OpensOnAFirstVisitFliesInAndClosingStoresTheFlag) {
  ctx.native = &native;
  auto screen = newGroup(rt.sceneLayer());
  int taps = 0;
  auto under = newRect(*screen, 180, 320, 360, 640);
  under->addTapListener([&](const TapEvent&) { ++taps; return true; });
  HelpPopup help(ctx, *screen, ScreenClock(rt, "screen"),
                 {"go your own way!", "Choose a scale.", "working with scales", "/vidscales/", &SingerProfile::scaleshelp});
  std::vector<bool> told;
  help.addOpenListener([&](bool open) { told.push_back(open); });
  help.openIfFirstVisit();
  ASSERT_TRUE(help.isOpen());
  host.advance(150);
  EXPECT_LT(help.group().children()[0]->alpha, HelpPopup::kLayerAlpha);  // on its way in
  host.advance(800);
  EXPECT_FLOAT_EQ(help.group().children()[0]->alpha, HelpPopup::kLayerAlpha);
  // The layer swallows taps meant for the screen below.
  host.touch(1, TouchPhase::Began, 20, 20);
  host.touch(1, TouchPhase::Ended, 20, 20);
  EXPECT_EQ(taps, 0);
  // The video link opens the tutorial page on the product's site.
  // (found by its label among the pop-up's texts)
  bool opened = false;
  for (auto& child : help.group().children())
    if (auto* b = dynamic_cast<Button*>(child.get()); b && b->labelText() == "VIDEO: working with scales") {
      auto c = b->contentBounds();
      float x = (c.xMin + c.xMax) / 2, y = (c.yMin + c.yMax) / 2;
      host.touch(2, TouchPhase::Began, x, y);
      host.advance(50);
      host.touch(2, TouchPhase::Ended, x, y);
      opened = true;
    }
  ASSERT_TRUE(opened);
  host.advance(20);
  ASSERT_EQ(native.openedUrls().size(), 1u);
  EXPECT_EQ(native.openedUrls()[0], "https://trillora.example/vidscales/");

  help.close();
  EXPECT_TRUE(mydata.singerdata->scaleshelp);
  auto saved = loadSingerdata(store);
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->scaleshelp);
  host.advance(700);
  EXPECT_FALSE(help.group().isVisible);
  EXPECT_EQ(told, (std::vector<bool>{true, false}));
  help.openIfFirstVisit();  // the flag is set: it stays shut
  EXPECT_FALSE(help.isOpen());
  help.open();  // the "help" button still opens it, back in place
  host.advance(400);
  EXPECT_NEAR(help.group().children()[1]->x, 180, 1e-3);
}

// Its screen hid while it was opening or closing ("GOT IT!" and a move at
// once): when the screen shows again the pop-up stands open or is gone.
TEST_F(HelpPopupTest, AnOpeningOrClosingCutShortByItsScreenHidingSettlesWhenTheScreenShowsAgain) {
  auto screen = newGroup(rt.sceneLayer());
  const ScreenClock clock(rt, "screen");
  HelpPopup help(ctx, *screen, clock, {"vocal routines", "Choose a routine.", "routines", "/vidroutines/", nullptr});
  const DisplayObject& layer = *help.group().children()[0];
  const DisplayObject& panel = *help.group().children()[1];
  const float panelY = panel.y;
  help.open();
  host.advance(100);
  clock.stopAll();  // the screen is about to be hidden
  ASSERT_LT(layer.alpha, HelpPopup::kLayerAlpha);
  help.settle();  // as the screen base does when the screen shows again
  EXPECT_TRUE(help.isOpen());
  EXPECT_FLOAT_EQ(layer.alpha, HelpPopup::kLayerAlpha);
  EXPECT_FLOAT_EQ(panel.y, panelY);
  EXPECT_FLOAT_EQ(panel.xScale, 1);

  help.close();
  host.advance(100);
  clock.stopAll();
  ASSERT_TRUE(help.group().isVisible);
  help.settle();
  EXPECT_FALSE(help.isOpen());
  EXPECT_FALSE(help.group().isVisible);
}
