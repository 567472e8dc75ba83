// Every screen of the dashboard and the lessons from the squattest content
// area (480) through a common phone's (640) to a tall phone's (736): the shared layout
// check at each stop, and the lesson texts scroll clear of their frames'
// shaded feet.
#include "tests/lessons/lessons_fixture.h"
#include "tests/support/layout_check.h"

using namespace trillora;
using namespace trillora::testing;

namespace {

// Drives the app through the dashboard and lesson screens in several window shapes. One test plays
// the stops below in order, running each one's script, collecting layout faults and saving a
// screenshot. The other scrolls the long texts to their ends and measures the last line against
// the shaded foot of the frame. Both launch the app anew on fresh documents for each shape.
struct Stop {
  const char* name;
  const char* lines;
};
// A returning singer's road through every screen, each stop reached from the one before.
const Stop kStops[] = {
    {"dashboard", "tap \"DASHBOARD\"\nwait 400\nassert scene sceneintro"},
    {"support", "tap \"APP SUPPORT\"\nwait 400\nassert scene scenetutorial"},
    {"basics", "back\nwait 400\ntap \"SINGING BASICS\"\nwait 400\nassert scene scenebasics"},
    {"voice", "tap \"voice\"\nwait 600\nassert scene scenebasicsvoice"},
    {"health", "back\nwait 400\ntap \"health\"\nwait 400\nassert scene scenebasicshealth"},
    {"tone", "back\nwait 400\ntap \"tone\"\nwait 400\nassert scene scenebasicstone"},
    {"range", "back\nwait 400\ntap \"range\"\nwait 400\nassert scene scenebasicsrange"},
    {"scales", "back\nwait 400\ntap \"scales + EXERCISE\"\nwait 400\nassert scene scenebasicsscales"},
    {"scales: listening", "tap \"LISTEN\"\nwait 1500"},
};

class LessonsLayoutTest : public LessonsTest {};

}  // namespace

TEST_F(LessonsLayoutTest, EveryScreenIsTidyAtEveryWindowShape) {
  // The last number is the content height the runtime has to give for that window: 360 by 800
  // gives 736, not 800.
  struct Shape { int w, h, contentHeight; } shapes[] = {{360, 480, 480}, {360, 540, 540}, {360, 640, 640}, {360, 800, 736}};
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(std::to_string(shape.contentHeight));
    freshDocuments();
    // A practised singer, so the statistics are not all zeros: 4000 s reads 1 hr 7 m, and 21 to 52
    // is 2 octaves and 7 notes.
    launch({2, "male", 4000, 21, 52}, shape.w, shape.h);
    ASSERT_EQ(app->rt().contentHeight(), float(shape.contentHeight));
    for (const Stop& stop : kStops) {
      SCOPED_TRACE(stop.name);
      if (auto err = app->runText(stop.lines, stop.name)) {
        ADD_FAILURE() << *err;
        // The later stops start from where this one should have ended, so they are skipped; the
        // next shape still runs.
        break;
      }
      for (const auto& fault : layoutFaults(app->rt())) ADD_FAILURE() << fault;
      // The height keeps the shapes' pictures apart. Blanks become underscores and colons go, so
      // "scales: listening" at 736 is saved as lessons_scales_listening_736.png.
      std::string shot = std::string("lessons_") + stop.name + "_" + std::to_string(shape.contentHeight);
      std::replace(shot.begin(), shot.end(), ' ', '_');
      shot.erase(std::remove(shot.begin(), shot.end(), ':'), shot.end());
      app->host().screenshot(fs::path(TRILLORA_SHOTS_DIR) / (shot + ".png"));
    }
  }
}

TEST_F(LessonsLayoutTest, LongTextsScrollTheirLastLineClearOfTheShade) {
  // The ASSERT inside returns from this lambda only, so the boxes after a failed one are still
  // checked.
  auto expectClear = [this](const std::string& what, ScrollView& box) {
    SCOPED_TRACE(what);
    box.scrollToEnd();
    app->wait(20);
    Text* last = nullptr;
    // linesOf() sorts by height on the screen, so the last text kept is the lowest one that is not
    // empty.
    for (Text* t : linesOf(box))
      if (!t->text().empty()) last = t;
    ASSERT_TRUE(last);
    // The frame's top in screen coordinates, to match contentBounds(). With a top at 100, a height
    // of 300 and a shade of 40, the last line would have to end by 360, give or take half a unit.
    const float frameTop = box.contentTransform().apply({0, 0}).y;
    EXPECT_LE(last->contentBounds().yMax, frameTop + box.frameHeight() - lessonFootShade(box.frameHeight()) + 0.5f)
        << last->text();
  };
  for (auto [w, h] : {std::pair{360, 480}, std::pair{360, 640}, std::pair{360, 800}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    freshDocuments();
    launch({}, w, h);
    openDashboard();
    expectClear("dashboard help", scene<SceneIntro>("sceneintro").helpBox());
    run("tap \"APP SUPPORT\"\nwait 400");
    expectClear("support header", scene<SceneTutorial>("scenetutorial").headerBox());
    run("back\nwait 400\ntap \"SINGING BASICS\"\nwait 400");
    expectClear("note for beginners", scene<SceneBasics>("scenebasics").noteBox());
    openLesson("scales + EXERCISE", "scenebasicsscales");
    expectClear("scales lesson", *scene<SceneBasicsScales>("scenebasicsscales").textBox().view);
    // Ends this app before the next round sets up fresh documents and launches another.
    app.reset();
  }
}
