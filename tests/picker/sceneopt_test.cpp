// The scale practice picker: the hand-off to free practice, the trash icon
// and the deletion of custom scales, the sweep to a new scale, the help
// pop-up, the home button and the back key.
#include "catalogue/scales.h"
#include "tests/picker/picker_fixture.h"

using namespace trillora;
using namespace trillora::testing;

namespace {

nlohmann::json threeCustomScales() {
  return nlohmann::json::array({customScale("First", {0, 2, 4}, 'a'), customScale("Second", {0, 5, 7}, 'b'),
                                customScale("Third", {0, 3, 12}, 'c')});
}

}  // namespace

TEST_F(PickerTest, StartHandsTheChoiceToFreePracticeWithTheFitOnStartnoteOnly) {
  open();
  pick(1, 1);  // Foundation
  pick(2, 2);  // 120 beats per minute
  pick(3, 1);  // C8
  tap("START");
  MyData& d = mydata();
  // What the practice screen was handed.
  const PracticeArgs& p = scene<PracticeStandIn>("sceneswype").args();
  EXPECT_EQ(p.whichscale, 1);
  EXPECT_EQ(p.startnote, 81);
  EXPECT_EQ(p.resetnote, 88);
  EXPECT_DOUBLE_EQ(p.tempo, 500);
  // The practice list is the library, every entry without a sound.
  ASSERT_EQ(p.scales.size(), d.scalelibrary.allscales().size());
  for (size_t i = 0; i < p.scales.size(); ++i) {
    EXPECT_EQ(p.scales[i].name, d.scalelibrary.allscales()[i].name);
    EXPECT_EQ(p.scales[i].pattern, d.scalelibrary.allscales()[i].pattern);
    EXPECT_FALSE(p.scales[i].sound);
  }
  run("wait 300\nassert scene sceneswype");
  // Left on the fitted key, the memory holds the row actually used.
  EXPECT_EQ(d.restorenoteindex, 8);
  EXPECT_EQ(d.restorescaleindex, 1);
  EXPECT_EQ(d.restoretempoindex, 2);
}

TEST_F(PickerTest, StartDuringAPreviewStopsItAsTheScreenIsHidden) {
  open();
  tap("PREVIEW");
  wait(300);
  const double t0 = app->rt().now();
  tap("START");
  run("wait 2500\nassert scene sceneswype");
  EXPECT_TRUE(keysSince(t0).empty());
  bool stoppedAll = false;
  for (auto& e : app->events())
    if (e.value("ev", "") == "stop" && e.value("t", 0.0) >= t0 && e["channel"] == "all") stoppedAll = true;
  EXPECT_TRUE(stoppedAll);
  EXPECT_FALSE(opt().panel().previewing());
  EXPECT_FALSE(opt().panel().running());
}

TEST_F(PickerTest, WithoutCustomScalesTheTrashIconNeverAppears) {
  open();
  for (int row : {19, 1, 12}) {
    pick(1, row);
    wait(500);
    EXPECT_FALSE(opt().trashShown());
    EXPECT_FLOAT_EQ(opt().trashButton().alpha, 0);
    EXPECT_FALSE(opt().trashButton().enabled());
  }
}

TEST_F(PickerTest, TheTrashIconFollowsTheScaleColumnEvenDuringAPreview) {
  open(1, true, threeCustomScales());
  pick(1, 21);
  wait(500);
  EXPECT_TRUE(opt().trashShown());
  EXPECT_FLOAT_EQ(opt().trashButton().alpha, 1);
  EXPECT_TRUE(opt().trashButton().enabled());
  EXPECT_EQ(opt().deletionCandidate(), 21);
  pick(2, 1);      // 100 b.p.m.: Second's three steps last 1800 ms
  tap("PREVIEW");
  opt().panel().wheel().scrollToRow(1, 5, 300);  // a preset, while the preview runs
  wait(500);
  ASSERT_TRUE(opt().panel().previewing());
  EXPECT_FALSE(opt().trashShown());
  EXPECT_FALSE(opt().trashButton().enabled());
}

TEST_F(PickerTest, LeftWhileTheTrashIconFadesInItIsWhollyThereOnReturn) {
  open(1, true, threeCustomScales());
  pick(1, 21);  // the icon fades in over 400 ms
  ASSERT_TRUE(opt().trashShown());
  ASSERT_LT(opt().trashButton().alpha, 1);
  tap("START");
  run("wait 600\nassert scene sceneswype");
  Screen::moveTo(app->app().context(), scene::sceneopt, transition::back);
  run("wait 600\nassert scene sceneopt");
  EXPECT_TRUE(opt().trashShown());
  EXPECT_FLOAT_EQ(opt().trashButton().alpha, 1);
  EXPECT_TRUE(opt().trashButton().enabled());
}

TEST_F(PickerTest, DeletingAsksFirstAndNoChangesNothing) {
  open(1, true, threeCustomScales());
  pick(1, 21);
  wait(500);
  run("tap 14 " + std::to_string(opt().panel().headingsTop() + 12));
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->title, "Warning");
  EXPECT_EQ(alert()->message, "Permanently remove scale?\n\n\"Second\"");
  EXPECT_EQ(alert()->buttons, (std::vector<std::string>{"YES", "NO"}));
  const auto before = readJson("customscales.json");
  run("answer \"NO\"\nwait 500");
  EXPECT_EQ(readJson("customscales.json"), before);
  EXPECT_EQ(mydata().scalelibrary.allscales().size(), 22u);
  EXPECT_EQ(opt().panel().wheel().value(1), 21);
}

TEST_F(PickerTest, DeletingReopensThePickerOnTheScaleThatTookItsPlaceOrTheOneBefore) {
  struct Case {
    int row;
    int reopenRow;
    std::vector<std::string> left;
  } cases[] = {{21, 21, {"First", "Third"}}, {22, 21, {"First", "Second"}}, {20, 20, {"Second", "Third"}}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.row);
    freshDocuments();
    open(1, true, threeCustomScales());
    pick(1, c.row);
    wait(500);
    opt().deleteCustomScale();
    run("answer \"YES\"");
    std::vector<std::string> names;
    for (auto& s : readJson("customscales.json")) names.push_back(s["name"]);
    EXPECT_EQ(names, c.left);
    ASSERT_EQ(mydata().scalelibrary.allscales().size(), 21u);
    ASSERT_EQ(mydata().scalelibrary.customscales()->size(), 2u);
    EXPECT_EQ(mydata().scalelibrary.allscales()[19].name, c.left[0]);
    EXPECT_EQ(opt().args().justcreatedascale, c.reopenRow);
    run("wait 2000\nassert scene sceneopt");
    EXPECT_EQ(opt().panel().wheel().numRows(1), 21);  // rebuilt on the shortened library
    EXPECT_EQ(opt().panel().wheel().value(1), c.reopenRow);
    EXPECT_FALSE(opt().args().justcreatedascale);  // cleared once it appeared
    EXPECT_TRUE(opt().panel().running());
    EXPECT_TRUE(opt().trashShown());  // the row is a custom scale again
  }
}

TEST_F(PickerTest, DeletingTheOnlyCustomScaleReopensOnTheLastPresetAndTheIconNoLongerAppears) {
  open(1, true, nlohmann::json::array({customScale("Mine", {0, 4, 7}, 'd')}));
  Scenes& scenes = app->rt().scenes();
  scenes.gotoScene("sceneoptalt");  // the routine editor, built once and kept
  scenes.gotoScene("sceneopt");
  run("wait 400\nassert scene sceneopt");
  ASSERT_TRUE(scenes.built("sceneoptalt"));
  pick(1, 20);
  wait(500);
  ASSERT_TRUE(opt().trashShown());
  opt().deleteCustomScale();
  run("answer \"YES\"\nwait 2000\nassert scene sceneopt");
  EXPECT_EQ(readJson("customscales.json"), nlohmann::json::array());
  EXPECT_EQ(opt().panel().wheel().value(1), 19);
  EXPECT_EQ(opt().panel().wheel().selectedLabel(1), "Happy Birthday");
  EXPECT_EQ(opt().panel().wheel().numRows(1), 19);
  EXPECT_FALSE(opt().trashShown());
  EXPECT_FALSE(scenes.built("sceneoptalt"));  // discarded, so its column lists the shortened library
  // A routine that used it now stands for the first preset.
  EXPECT_EQ(mydata().scalelibrary.indexByHash(std::string(32, 'd')), 1);
}

TEST_F(PickerTest, ANewScaleSweepsTheColumnUpAndBackToIt) {
  open(1, true, threeCustomScales());
  run("back\nwait 400\nassert scene scenesplash");
  app->rt().scenes().removeScene("sceneopt");
  mydata().restorescaleindex = 2;
  // As the custom scale creator hands a new scale over.
  Screen::moveTo(app->app().context(), scene::sceneopt, ScalePickerArgs{.justcreatedascale = 22}, {Effect::Fade, 200});
  run("wait 150");
  EXPECT_LT(opt().panel().wheel().selectedRow(1), 22);  // on its way up
  run("wait 1500");
  EXPECT_EQ(opt().panel().wheel().value(1), 22);
  EXPECT_FALSE(opt().args().justcreatedascale);
}

TEST_F(PickerTest, TheHelpPopUpOpensOnTheFirstVisitAndTheBackKeyClosesItForGood) {
  open(1, false);
  EXPECT_TRUE(opt().helpOpen());
  run("assert visible \"go your own way!\"\nassert visible \"VIDEO: working with scales\"");
  run("back\nwait 800\nassert scene sceneopt");
  EXPECT_FALSE(opt().helpOpen());
  EXPECT_EQ(readJson("singerdata.json").value("scaleshelp", ""), "notnil");
  // Leaving and coming back: it no longer opens by itself, but the title opens it.
  run("back\nwait 400\nassert scene scenesplash\ntap \"SCALES\"\nwait 400");
  EXPECT_FALSE(opt().helpOpen());
  run("tap 180 20\nwait 400");
  EXPECT_TRUE(opt().helpOpen());
  run("tap \"VIDEO: working with scales\"");
  ASSERT_FALSE(app->native().openedUrls().empty());
  EXPECT_EQ(app->native().openedUrls().back(), "https://trillora.example/vidscales/");
  run("tap \"GOT IT!\"\nwait 800");
  EXPECT_FALSE(opt().helpOpen());
}

TEST_F(PickerTest, TheBackKeyAndTheHomeButtonGoHomeWithASlide) {
  open();
  run("back\nwait 400\nassert scene scenesplash");
  run("tap \"SCALES\"\nwait 400\nassert scene sceneopt");
  const float y = opt().panel().bottom() + (app->rt().contentHeight() - opt().panel().bottom()) / 2;
  run("tap 34 " + std::to_string(y) + "\nwait 400\nassert scene scenesplash");
  int slides = 0;
  for (auto& e : app->events())
    if (e.value("ev", "") == "scene" && e.value("name", "") == "scenesplash" &&
        e.value("effect", "") == "slideFromLeft" && e.value("ms", 0.0) == 200)
      ++slides;
  EXPECT_EQ(slides, 2);
}

TEST_F(PickerTest, OnCommonAndTallPhonesNothingIsCutOrCoveredAndLongNamesEndInAnEllipsis) {
  // Names of the longest length allowed: one of common letters fits, one of the widest does not.
  const std::string longName = "Sirens and Slides 20", wideName = "MMMMM WWWWW MMMMM WW";
  for (auto [w, h] : {std::pair{450, 800}, std::pair{720, 1280}, std::pair{1080, 2400}, std::pair{600, 800}}) {
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    SCOPED_TRACE(size);
    freshDocuments();
    open(1, true,
         nlohmann::json::array({customScale(longName, {0, 4, 7, 12, 16, 19, 24, 19, 16, 12, 7, 4, 0}, 'e'),
                                customScale(wideName, {0, 2, 4}, 'f')}),
         w, h);
    pick(1, 20);
    const float W = app->rt().contentWidth(), H = app->rt().contentHeight();
    EXPECT_EQ(wheel().label(1, 20), longName);
    const std::string shown = wheel().label(1, 21);
    ASSERT_GT(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "\u2026");
    EXPECT_EQ(wideName.rfind(shown.substr(0, shown.size() - 3), 0), 0u);
    // Texts outside the wheel (whose rows are clipped to it) stand whole and apart.
    std::vector<std::pair<std::string, DisplayObject::Bounds>> boxes;
    for (auto& t : app->visibleTexts()) {
      bool inWheel = false;
      for (Group* p = t->parent(); p; p = p->parent())
        if (std::string(p->kind()) == "pickerWheel") inWheel = true;
      auto b = t->contentBounds();
      if (inWheel) {
        auto col = wheel().columnBounds(1);
        if (b.xMin < col.xMax) {
          EXPECT_LE(b.xMax, col.xMax) << "cut: " << t->text();
        }
        continue;
      }
      EXPECT_TRUE(b.xMin >= 0 && b.xMax <= W && b.yMin >= 0 && b.yMax <= H) << "cut: " << t->text();
      for (auto& [text, o] : boxes)
        EXPECT_FALSE(b.xMin < o.xMax && o.xMin < b.xMax && b.yMin < o.yMax && o.yMin < b.yMax)
            << "\"" << t->text() << "\" covers \"" << text << "\"";
      boxes.emplace_back(t->text(), b);
    }
    // The contour stays inside its area, above the headings, below the title bar.
    for (int i = 1; i <= 13; ++i) {
      auto b = panel().dot(i).contentBounds();
      EXPECT_GE(b.yMin, 0.115f * H - 8) << i;
      EXPECT_LE(b.yMax, panel().headingsTop()) << i;
    }
    EXPECT_LE(panel().bottom() + 48, H);  // room for the bottom row
  }
}
