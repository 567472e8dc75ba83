// Every screen at every window shape, from the squattest content area (a 3:4
// tablet's or a landscape window's, 480 units, walked at 360x480 and at a
// tablet's 768x1024 pixels) to the tallest phone's (780):
// a first run goes through each screen as a singer does and checks the layout
// at each stop, and what some stops must hold besides. A fault listed in
// kKnownLayoutFaults is expected; any other fails, and so does a listed one
// that no longer happens (its row is then to be deleted).
//
// TRILLORA_LAYOUT_SHOTS=DIR writes a screenshot of every stop at every shape
// to DIR/WIDTHxHEIGHT/, to look at.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>

#include "platform/widgets/button.h"
#include "screens/scenecreate.h"
#include "screens/sceneroutines.h"
#include "screens/scenesounds.h"
#include "sharing/scenebackres.h"
#include "tests/support/app_fixture.h"
#include "tests/support/layout_check.h"
#include "tests/support/mic_file.h"

using namespace trillora;
using namespace trillora::testing;

namespace {

struct KnownFault {
  const char* stop;
  int contentHeight;
  const char* fault;
};

const std::vector<KnownFault> kKnownLayoutFaults = {};

// What a screen shows on purpose where the check sees a fault, at every
// height, by the fault's beginning.
struct Intended {
  const char* stop;
  const char* faultStart;
};
const Intended kByDesign[] = {
    // While the demonstration runs, its VIDEO link takes the BACK bar's place.
    {"practice: demonstration", R"("BACK" is covered by )"},
};

// A first run that finds custom scales and routines of the singer's own
// (kept from before, or received), so the sharing center has lists to show;
// the names are as long as a name may be.
const char* kCustomScales = R"([
  {"name":"Sirens for the break","pattern":[0,4,7,12,7,4,0],"hash":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
  {"name":"Held fifths","pattern":[0,-1,7,-1,0],"hash":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"},
  {"name":"Octave leaps & back","pattern":[0,12,0,12,0],"hash":"cccccccccccccccccccccccccccccccc"}])";
const char* kCustomRoutines = R"([
  {"name":"Morning warm-up long","scales":["aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"],"tempos":[120],"startnotes":[28],
   "sounds":["lah"],"hash":"dddddddddddddddddddddddddddddddd"},
  {"name":"Evening","scales":["bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb","cccccccccccccccccccccccccccccccc"],
   "tempos":[100,160],"startnotes":[30,31],"sounds":["mm","lah"],"hash":"eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee"}])";

bool overlap(const DisplayObject::Bounds& a, const DisplayObject::Bounds& b) {
  return std::min(a.xMax, b.xMax) - std::max(a.xMin, b.xMin) > 0.5f &&
         std::min(a.yMax, b.yMax) - std::max(a.yMin, b.yMin) > 0.5f;
}

bool shown(const DisplayObject& o) {
  for (const DisplayObject* p = &o; p; p = p->parent())
    if (!p->isVisible || p->alpha <= 0.02f) return false;
  return true;
}

// Every object from `o` down that `keep` takes, depth first.
void collect(const DisplayObject& o, const std::function<bool(const DisplayObject&)>& keep,
             std::vector<const DisplayObject*>& out) {
  if (keep(o)) out.push_back(&o);
  if (o.isGroup())
    for (const auto& c : static_cast<const Group&>(o).children()) collect(*c, keep, out);
}
std::vector<const DisplayObject*> find(Runtime& rt, const std::function<bool(const DisplayObject&)>& keep) {
  std::vector<const DisplayObject*> out;
  collect(rt.stage(), [&](const DisplayObject& o) { return shown(o) && keep(o); }, out);
  return out;
}
std::vector<const Button*> buttons(Runtime& rt) {
  std::vector<const Button*> out;
  for (auto* o : find(rt, [](const DisplayObject& o) { return dynamic_cast<const Button*>(&o) != nullptr; }))
    out.push_back(static_cast<const Button*>(o));
  return out;
}
// What a button draws: its box, else its picture.
DisplayObject::Bounds drawnBox(const Button& b) {
  if (b.box()) return b.box()->contentBounds();
  if (b.picture()) return b.picture()->contentBounds();
  return b.contentBounds();
}

class LayoutTest : public AppFixture {
 protected:
  // The stops of a first run, each reached from the one before: first what
  // flow lines cannot do, then the lines; then what the stop must hold
  // beyond the shared check.
  struct Stop {
    const char* name;
    const char* lines;
    std::function<void()> prepare = {};
    std::function<void()> check = {};
  };

  // Two seconds of silence, written once beside the test folders (each
  // shape empties its documents).
  std::string quietMic() {
    const fs::path path = fs::temp_directory_path() / ("trillora-layout-quiet-" + std::to_string(::getpid()) + ".wav");
    if (!fs::exists(path)) writeMic(path.string(), std::vector<float>(2 * kMicFileRate, 0.f));
    return path.string();
  }

  std::vector<Stop> firstRun() {
    return {
        {"terms", "wait 2600\nassert scene scenedisclaimer"},
        {"setup: gender", "tap \"get started!\"\nwait 1200\nassert scene scenesetup"},
        {"setup: voice", "tap \"MAN\"\nwait 900"},
        {"setup: range test", "tap \"SING MY RANGE\"\nwait 600\nassert visible \"DONE\""},
        {"setup: range test result", "tap \"DONE\"\nwait 300\nassert visible \"TRY AGAIN\""},
        {"setup: range chooser", "back\nwait 900\ntap \"~CUSTOM\"\nwait 900", {}, [this] { expectNotesInView(6); }},
        {"setup: all set", "back\nwait 300\ntap \"AVERAGE\"\nwait 700"},
        {"home: help", "wait 3300\nassert scene scenesplash", {}, [this] { expectVideoLinkOnPanel(); }},
        {"home", "tap \"GOT IT!\"\nwait 800", {}, [this] { expectPitchPipeClear(); }},
        {"home: exit question", "back\nwait 100\nassert alert \"Alert\""},
        {"picker: help", "answer \"NO\"\ntap \"SCALES\"\nwait 1000\nassert scene sceneopt", {},
         [this] { expectVideoLinkOnPanel(); }},
        {"picker", "tap \"GOT IT!\"\nwait 800"},
        {"practice: demonstration", "tap \"START\"\nwait 6800\nassert scene sceneswype"},
        {"practice", "tap \"DEMO\"\nwait 3000", {}, [this] { expectHelpBoxBetweenSoundButtonAndBackBar(); }},
        {"practice: autoplay", "tap 180 200\nwait 1300"},
        {"sound reference", "tap \"sound reference\"\nwait 800\nassert scene scenesounds", {}, [this] {
           expectTextBoxCentred();
           expectIntroductionClearOfShade();
         }},
        {"sound reference: a sound", "tap \"lip_bubbles\"\nwait 500"},
        {"practice: routine", "back\nwait 600\nback\nwait 600\nback\nwait 600\npractise routine 1\nwait 1500"},
        {"routines: help", "wait 400\ntap \"ROUTINES\"\nwait 1000\nassert scene sceneroutines", [this] { goHome(); },
         [this] { expectVideoLinkOnPanel(); }},
        {"routines", "tap \"GOT IT!\"\nwait 800"},
        {"routines: a preset's details", "wait 800",
         [this] { scene<SceneRoutines>("sceneroutines").openRoutineDetails(1, false); }},
        {"routines: a custom routine's details", "wait 800", [this] {
           auto& list = scene<SceneRoutines>("sceneroutines");
           list.closeRoutineDetails();
           const int first = int(mydata().routinelibrary.size()) - 1;  // the first of the singer's two
           list.list().scrollToRow(first);
           list.openRoutineDetails(first, true);
         }},
        {"transposition", "wait 700\nassert scene scenetranspose", [this] {
           const auto b = scene<SceneRoutines>("sceneroutines").details().transposeButton()->contentBounds();
           app->tapAt((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
         }},
        {"transposition: question", "pick 1 3\nwait 200\ntap \"> TRANSPOSE <\"\nwait 100"},
        {"routine editor: help",
         "answer \"NO\"\ntap \"CANCEL\"\nwait 700\nback\nwait 400\n"
         "tap \"CREATE CUSTOM ROUTINE\"\nwait 1000\nassert scene sceneoptalt",
         {}, [this] { expectVideoLinkOnPanel(); }},
        {"routine editor", "tap \"GOT IT!\"\nwait 800", {}, [this] { expectContourClearOfBubble(); }},
        {"routine editor: sounds", "pick 1 9\npick 2 26\npick 3 50\nwait 150\ntap \"ADD TO\"\nwait 400"},
        {"dashboard", "wait 400\ntap \"DASHBOARD\"\nwait 800\nassert scene sceneintro", [this] { goHome(); },
         [this] { expectTextBoxCentred(); }},
        {"support", "tap \"APP SUPPORT\"\nwait 600\nassert scene scenetutorial", {},
         [this] { expectTextBoxCentred(); }},
        {"singing basics", "back\nwait 400\ntap \"SINGING BASICS\"\nwait 600\nassert scene scenebasics", {},
         [this] { expectTextBoxCentred(); }},
        {"lesson: voice", "tap \"voice\"\nwait 800\nassert scene scenebasicsvoice"},
        {"lesson: scales", "back\nwait 400\ntap \"scales + EXERCISE\"\nwait 600\nassert scene scenebasicsscales"},
        {"lesson: scales, listening", "tap \"LISTEN\"\nwait 1500"},
        {"lesson: breath", "back\nwait 400\ntap \"breath + EXERCISE\"\nwait 600\nassert scene scenebasicsbreath"},
        {"lesson: breath, breathing", "tap \"tap to begin\"\nwait 3990"},
        {"lesson: pitch", "back\nwait 400\ntap \"pitch + EXERCISE\"\nwait 1600\nassert scene scenebasicspitch"},
        {"progress", "back\nwait 400\nback\nwait 400\ntap \"TIME SPENT:\"\nwait 400\nassert scene sceneprogress", {},
         [this] { expectRangeChartInView(); }},
        {"creator: help", "wait 400\ntap \"CREATE SCALE\"\nwait 1000\nassert scene scenecreate", [this] { goHome(); },
         [this] { expectVideoLinkOnPanel(); }},
        {"creator", "tap \"GOT IT!\"\nwait 800"},
        {"creator: a scale", "wait 300", [this] {
           for (int position : {1, 3, 5, 8, 5, 3, 1}) {
             const Point p = scene<SceneCreate>("scenecreate").touchPoint(position);
             app->tapAt(p.x, p.y);
           }
         }},
        {"sharing center", "wait 400\ntap \"SHARING CENTER\"\nwait 600\nassert scene scenebackres",
         [this] { goHome(); }},
        {"sharing center: routines", "tap \"GIVE >>\"\nwait 600"},
        {"sharing center: scales", "tap \"ADD SELECTED ROUTINES\"\nwait 600"},
        {"sharing center: naming", "tap \"ADD SELECTED SCALES\"\nwait 400"},
        {"sharing center: receiving", "back\nwait 300\ntap \"<< RECEIVE\"\nwait 300"},
        {"sharing center: share code", "wait 800",
         [this] { scene<SceneBackres>("scenebackres").showShareCode("k7dq2m9x"); }},
    };
  }

  void goHome() { Screen::moveTo(app->app().context(), scene::scenesplash, {Effect::Fade, 200}); }

  // The range chooser shows enough notes to choose from without hunting.
  void expectNotesInView(int atLeast) {
    const auto& names = mydata().verbosenotes;
    int whole = 0;
    for (const Text* t : wholeTexts(app->rt()))
      if (std::find(names.begin(), names.end(), t->text()) != names.end()) ++whole;
    EXPECT_GE(whole, atLeast) << "notes wholly in view";
  }

  // The help pop-up's video link belongs to its panel: it lies on it, where
  // it cannot pass for one of the screen's own buttons beside it.
  void expectVideoLinkOnPanel() {
    auto popups = find(app->rt(), [](const DisplayObject& o) { return o.name == "helppopup"; });
    ASSERT_EQ(popups.size(), 1u) << "an open help pop-up";
    const auto& parts = static_cast<const Group&>(*popups[0]).children();
    const DisplayObject* panel = nullptr;
    const Button* link = nullptr;
    for (const auto& p : parts) {
      auto* b = dynamic_cast<const Button*>(p.get());
      if (b && b->labelText().rfind("VIDEO: ", 0) == 0) link = b;
      if (!panel && dynamic_cast<const RoundedRect*>(p.get())) panel = p.get();
    }
    ASSERT_TRUE(panel && link);
    const auto outer = panel->contentBounds(), inner = drawnBox(*link);
    EXPECT_TRUE(inner.xMin >= outer.xMin && inner.xMax <= outer.xMax && inner.yMin >= outer.yMin &&
                inner.yMax <= outer.yMax)
        << "\"" << link->labelText() << "\" at " << inner.yMin << "-" << inner.yMax << ", its panel at " << outer.yMin
        << "-" << outer.yMax;
  }

  // The routine bubble over the contour leaves every dot of the scale in view.
  void expectContourClearOfBubble() {
    auto bubble = find(app->rt(), [](const DisplayObject& o) { return o.name == "routineBubble"; });
    ASSERT_EQ(bubble.size(), 1u);
    const auto box = bubble[0]->contentBounds();
    auto dots = find(app->rt(), [](const DisplayObject& o) {
      return dynamic_cast<const Circle*>(&o) && o.parent() && o.parent()->name == "scalepicker";
    });
    ASSERT_FALSE(dots.empty());
    for (const DisplayObject* d : dots) {
      const auto b = d->contentBounds();
      EXPECT_FALSE(overlap(b, box)) << "a dot at " << b.xMin << "," << b.yMin << " under the bubble at " << box.yMin
                                    << "-" << box.yMax;
    }
  }

  // The practice help box stands whole between the sound button and the BACK bar.
  void expectHelpBoxBetweenSoundButtonAndBackBar() {
    auto named = [&](const char* name) {
      auto found = find(app->rt(), [name](const DisplayObject& o) { return o.name == name; });
      EXPECT_EQ(found.size(), 1u) << name;
      return found.empty() ? DisplayObject::Bounds{} : found[0]->contentBounds();
    };
    const auto help = named("helpBox"), sound = named("soundButton"), bar = named("backBar");
    EXPECT_LE(help.yMax, bar.yMin) << "the help box's foot runs under the BACK bar";
    EXPECT_GE(help.yMin, sound.yMax) << "the help box runs into the sound button";
  }

  // The framed text box under the title (lesson, help, reference text) stands
  // as far from the right edge as from the left.
  void expectTextBoxCentred() {
    Runtime& rt = app->rt();
    const float W = rt.contentWidth(), top = 0.125f * rt.contentHeight();
    int boxes = 0;
    for (const DisplayObject* o : find(rt, [](const DisplayObject& o) { return dynamic_cast<const ScrollView*>(&o); })) {
      const auto& view = static_cast<const ScrollView&>(*o);
      const Point corner = view.contentTransform().apply({0, 0});
      if (std::abs(corner.y - top) > 0.5f) continue;
      ++boxes;
      EXPECT_NEAR(corner.x, W - (corner.x + view.frameWidth()), 0.5f) << "the text box's left and right margins";
    }
    EXPECT_EQ(boxes, 1) << "one text box under the title";
  }

  // The sound reference's introduction reads whole without scrolling: its
  // last line stands in its box above the shaded foot (the lowest 30 %).
  void expectIntroductionClearOfShade() {
    ScrollView& box = scene<SceneSounds>("scenesounds").textBox();
    const float foot = box.contentTransform().apply({0, 0}).y + 0.7f * box.frameHeight();
    int lines = 0;
    for (const auto& c : box.content().children())
      if (auto* t = dynamic_cast<const Text*>(c.get()); t && !t->text().empty() && shown(*t)) {
        ++lines;
        EXPECT_LE(t->contentBounds().yMax, foot + 0.5f) << t->text();
      }
    EXPECT_GE(lines, 2);
  }

  // The progress screen shows both charts whole as it opens, the range chart
  // too, clear of the scrolling part's shaded foot (24 units); what follows scrolls.
  void expectRangeChartInView() {
    auto chart = find(app->rt(), [](const DisplayObject& o) { return o.name == "rangeChart"; });
    ASSERT_EQ(chart.size(), 1u) << "the range chart (a practised singer's journal)";
    const ScrollView* view = nullptr;
    for (const DisplayObject* p = chart[0]->parent(); p && !view; p = p->parent())
      view = dynamic_cast<const ScrollView*>(p);
    ASSERT_TRUE(view);
    const float foot = view->contentTransform().apply({0, 0}).y + view->frameHeight() - 24;
    EXPECT_LE(chart[0]->contentBounds().yMax, foot + 0.5f) << "the range chart runs into the shade";
  }

  // The menu leaves the top row's pitch pipe whole.
  void expectPitchPipeClear() {
    auto pipe = find(app->rt(), [](const DisplayObject& o) {
      auto* img = dynamic_cast<const ImageObject*>(&o);
      return img && img->path == "graphic/pipe.png";
    });
    ASSERT_EQ(pipe.size(), 1u);
    for (const Button* b : buttons(app->rt()))
      EXPECT_FALSE(overlap(drawnBox(*b), pipe[0]->contentBounds())) << "the button " << b->labelText();
  }
};

}  // namespace

TEST_F(LayoutTest, EveryScreenIsTidyAtEveryWindowShape) {
  struct Shape {
    int w, h, contentHeight;
  } shapes[] = {{360, 480, 480}, {360, 540, 540}, {360, 600, 600}, {360, 640, 640},
                {360, 700, 700}, {360, 800, 736}, {500, 1178, 780}, {768, 1024, 480}};
  const char* shots = std::getenv("TRILLORA_LAYOUT_SHOTS");
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(std::to_string(shape.w) + "x" + std::to_string(shape.h));
    freshDocuments();
    writeFile("customscales.json", kCustomScales);
    writeFile("customroutines.json", kCustomRoutines);
    FlowOptions o = options(shape.w, shape.h);
    // A microphone that hears nothing, for the range test by singing.
    o.micFile = quietMic();
    if (shots) o.shotsDir = fs::path(shots) / (std::to_string(shape.w) + "x" + std::to_string(shape.h));
    start(o);
    ASSERT_EQ(app->rt().contentHeight(), float(shape.contentHeight));
    for (const Stop& stop : firstRun()) {
      SCOPED_TRACE(stop.name);
      if (stop.prepare) stop.prepare();
      // A stop that cannot be reached ends this shape's run, not the others'.
      if (auto err = app->runText(stop.lines, stop.name)) {
        ADD_FAILURE() << *err;
        break;
      }
      if (shots) {
        std::string name = stop.name;
        std::replace_if(name.begin(), name.end(), [](char c) { return c == ' ' || c == ':'; }, '_');
        app->runText("shot " + name, stop.name);
      }
      std::set<std::string> expected;
      for (const KnownFault& k : kKnownLayoutFaults)
        if (k.stop == std::string(stop.name) && k.contentHeight == shape.contentHeight) expected.insert(k.fault);
      auto found = layoutFaults(app->rt());
      std::erase_if(found, [&](const std::string& f) {
        return std::any_of(std::begin(kByDesign), std::end(kByDesign), [&](const Intended& k) {
          return k.stop == std::string(stop.name) && f.rfind(k.faultStart, 0) == 0;
        });
      });
      for (const auto& f : found)
        EXPECT_TRUE(expected.count(f)) << "{\"" << stop.name << "\", " << shape.contentHeight << ", R\"(" << f << ")\"},";
      for (const auto& k : expected)
        EXPECT_TRUE(std::find(found.begin(), found.end(), k) != found.end())
            << "no longer happens, delete its row: " << k;
      if (stop.check) stop.check();
    }
  }
}
