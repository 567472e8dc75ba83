// The layout check itself, on small stages built here: what it must report
// and what it must leave alone.
#include <gtest/gtest.h>

#include <functional>

#include "platform/headless/headless_host.h"
#include "platform/widgets/button.h"
#include "platform/widgets/scroll_view.h"
#include "tests/support/layout_check.h"

using namespace trillora;
using namespace trillora::testing;

namespace {

// One small stage: build fills a new runtime, and faults is the exact list, in order, that the
// check must return. An empty list means the stage has to pass.
struct Case {
  const char* what;
  std::function<void(Runtime&)> build;
  std::vector<std::string> faults;
};

std::shared_ptr<Text> label(Runtime& rt, Group& g, const std::string& s, float x, float y) {
  return rt.newText(g, s, x, y, "TrilloraFont", 16);
}

}  // namespace

TEST(LayoutCheck, ReportsCutAndCoveredTextAndButtonsOverButtons) {
  // Things in one layer are drawn in the order they are added, so a later one covers an earlier
  // one; several cases differ only in that order.
  const Case cases[] = {
      {"tidy: text on a background drawn before it",
       [](Runtime& rt) {
         // Rectangles are placed by their centre: this one spans 30,70 to 330,130 and holds the
         // whole text, yet is no fault because it lies beneath.
         newRect(rt.sceneLayer(), 180, 100, 300, 60);
         label(rt, rt.sceneLayer(), "Hello", 180, 100);
       },
       {}},
      {"a panel drawn above a text",
       [](Runtime& rt) {
         label(rt, rt.sceneLayer(), "Hello", 180, 100);
         // Centred at y 110 and 20 high, it spans y 100 to 120 and so hides only part of the text,
         // which is enough for a fault.
         newRect(rt.sceneLayer(), 180, 110, 300, 20);
       },
       {"\"Hello\" is covered by a rect at 30,100-330,120"}},
      {"a rule drawn across a text",
       [](Runtime& rt) {
         label(rt, rt.sceneLayer(), "Hello", 180, 100);
         auto rule = newLine(rt.sceneLayer(), 0, 100, 360, 100);
         rule->setStrokeColor(Color::rgb(1, 1, 1));
         rule->strokeWidth = 2;
       },
       {"\"Hello\" is covered by a line at 0,100-360,100"}},
      {"a text over another",
       [](Runtime& rt) {
         label(rt, rt.sceneLayer(), "Hello", 180, 100);
         // The pair overlaps both ways round but is reported once, for the text underneath.
         label(rt, rt.sceneLayer(), "World", 190, 102);
       },
       {"\"Hello\" is covered by \"World\""}},
      {"past the right and bottom edges",
       [](Runtime& rt) {
         // The stage is 360 by 640, so these two begin on it and run over its right and bottom
         // edges.
         label(rt, rt.sceneLayer(), "Right", 355, 100);
         label(rt, rt.sceneLayer(), "Bottom", 180, 639);
         label(rt, rt.sceneLayer(), "Parked", 900, 100);  // wholly off the screen: out of sight
       },
       {"\"Right\" is cut by the edge of the screen", "\"Bottom\" is cut by the edge of the screen"}},
      {"an outline around a text, and one across it",
       [](Runtime& rt) {
         label(rt, rt.sceneLayer(), "Inside", 180, 100);
         label(rt, rt.sceneLayer(), "Across", 180, 300);
         // The frame at 100 spans y 70 to 130 and goes round "Inside" without touching it. The one
         // at 330 spans 300 to 360, so its top edge runs through "Across".
         for (float y : {100.f, 330.f}) {
           auto frame = newRoundedRect(rt.sceneLayer(), 180, y, 200, 60, 8);
           // With no fill only the stroke can cover anything; otherwise the first frame would hide
           // its text too.
           frame->fill = Paint::none();
           frame->setStrokeColor(Color::rgb(1, 1, 1));
           frame->strokeWidth = 2;
         }
       },
       {"\"Across\" is covered by a roundedRect at 80,300-280,360"}},
      {"a scroll view: rows hidden above and below, its shade, and a text cut across",
       [](Runtime& rt) {
         auto view = ScrollView::create(rt, rt.sceneLayer(), {.x = 40, .y = 100, .width = 200, .height = 100,
                                                               .footShade = 40});
         // Rows stand at 10, 40 and so on to 220 in a frame 100 high, so some are hidden and the
         // one at 100 straddles the lower edge. Scrolling brings them into view, so none is a
         // fault.
         for (int i = 0; i < 8; ++i) view->insert(rt.newText(view->content(), "Row", 100, 10.f + 30 * float(i), "TrilloraFont", 16));
         // This one is cut at the sides of the 200-wide frame, where a vertical scroll cannot
         // help, so it must be reported.
         view->insert(rt.newText(view->content(), "A line far too wide for the frame", 100, 25, "TrilloraFont", 16));
       },
       {"\"A line far too wide for the frame\" is cut across by a clip"}},
      {"a dimmer over the whole screen hides what lies under it",
       [](Runtime& rt) {
         label(rt, rt.sceneLayer(), "Under", 180, 100);
         // Would be a fault on its own, as it crosses "Under"; the dimmer added next must silence
         // it.
         newRect(rt.sceneLayer(), 180, 100, 300, 20);
         // Centred with the stage's full size, it covers everything below. It counts as hiding
         // even at alpha 0.6, while "Over", added later, stays subject to the check.
         auto dim = newRect(rt.overlayLayer(), 180, 320, 360, 640);
         dim->alpha = 0.6f;
         label(rt, rt.overlayLayer(), "Over", 180, 300);
       },
       {}},
      {"buttons",
       [](Runtime& rt) {
         Button::create(rt, rt.sceneLayer(), {.x = 180, .y = 100, .label = "ONE"});
         // Only 35 units below the first, so the two overlap; the third, at 300, is well clear and
         // must not be named.
         Button::create(rt, rt.sceneLayer(), {.x = 180, .y = 135, .label = "TWO"});
         Button::create(rt, rt.sceneLayer(), {.x = 180, .y = 300, .label = "THREE"});
       },
       {"the button \"TWO\" lies over the button \"ONE\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new host for each case keeps one stage's objects out of the next one's faults.
    HeadlessHost host(360, 640, TRILLORA_TEST_ASSETS);
    c.build(host.runtime());
    EXPECT_EQ(layoutFaults(host.runtime()), c.faults);
  }
}
