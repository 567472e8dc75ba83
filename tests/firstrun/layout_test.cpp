// The first screens a singer sees, on a common and a tall phone: every text
// stands whole on the screen and none covers another.
#include "tests/firstrun/firstrun_fixture.h"

using namespace trillora;
using namespace trillora::testing;

namespace {

class LayoutTest : public AppTest {
 protected:
  void expectTidy(const std::string& where) {
    SCOPED_TRACE(where);
    // Bounds are compared with the content area, not the window's pixels, so the same check serves
    // both phone sizes.
    const float W = app->rt().contentWidth(), H = app->rt().contentHeight();
    auto texts = app->visibleTexts();
    // A failed ASSERT leaves only this method; the calling test goes on to its next screen.
    ASSERT_FALSE(texts.empty());
    std::vector<DisplayObject::Bounds> boxes;
    for (auto& t : texts) {
      auto b = t->contentBounds();
      EXPECT_TRUE(b.xMin >= 0 && b.xMax <= W && b.yMin >= 0 && b.yMax <= H) << "cut: " << t->text();
      // Each pass adds exactly one box, so box i belongs to texts[i] and every pair is compared
      // once.
      for (size_t i = 0; i < boxes.size(); ++i) {
        auto& o = boxes[i];
        // The comparisons are strict, so boxes that merely touch pass: one ending at y 40 does not
        // cover one starting at y 40.
        bool overlap = b.xMin < o.xMax && o.xMin < b.xMax && b.yMin < o.yMax && o.yMin < b.yMax;
        EXPECT_FALSE(overlap) << "\"" << t->text() << "\" covers \"" << texts[i]->text() << "\"";
      }
      boxes.push_back(b);
    }
  }
};

}  // namespace

TEST_F(LayoutTest, NothingOverlapsOrIsCutOnCommonAndTallPhones) {
  for (auto [w, h] : {std::pair{720, 1280}, std::pair{1080, 2400}}) {
    std::string size = std::to_string(w) + "x" + std::to_string(h);
    freshDocuments();
    launch({}, w, h);
    run("wait 2600");
    expectTidy("terms " + size);
    run("tap \"get started!\"\nwait 1200");
    expectTidy("gender question " + size);
    run("tap \"MAN\"\nwait 900");
    expectTidy("voice question " + size);
    run("tap \"AVERAGE\"\nwait 3500\nback\nwait 800\nassert scene scenesplash");
    expectTidy("home " + size);
  }
}
