// The sound reference's layout at phone, tall and short windows: the parts
// stand apart, every help text fits its box, and the "scale sample" button
// never covers a title. Screenshots of each size go to the build's
// soundref-shots folder.
#include "tests/soundref/soundref_fixture.h"

using namespace trillora;
using namespace trillora::testing;

namespace {
bool overlap(const DisplayObject::Bounds& a, const DisplayObject::Bounds& b) {
  return a.xMin < b.xMax && b.xMin < a.xMax && a.yMin < b.yMax && b.yMin < a.yMax;
}
// A scroll view's frame in content units (its content may reach beyond it).
DisplayObject::Bounds frameOf(ScrollView& v) {
  Point tl = v.contentTransform().apply({0, 0});
  return {tl.x, tl.y, tl.x + v.frameWidth(), tl.y + v.frameHeight()};
}
std::string upper(std::string s) {
  for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

TEST_F(SoundRefTest, EveryPartFitsAtEveryWindowSize) {
  struct Size { int w, h; } sizes[] = {{450, 800}, {1080, 2400}, {600, 800}, {360, 640}};
  for (auto [w, h] : sizes) {
    const std::string tag = std::to_string(w) + "x" + std::to_string(h);
    SCOPED_TRACE(tag);
    launch("female", w, h, {}, TRILLORA_SHOTS_DIR);
    openFromDashboard();
    run("wait 200\nshot soundref_intro_" + tag);
    SceneSounds& s = sounds();
    const float W = app->rt().contentWidth(), H = app->rt().contentHeight();

    const auto box = frameOf(s.textBox());
    const auto list = frameOf(s.soundList().scrollView());
    auto back = app->findVisibleText("BACK");
    ASSERT_TRUE(back);
    EXPECT_GE(box.xMin, 0.f);
    EXPECT_LE(box.xMax, W);
    EXPECT_LE(box.yMax, list.yMin);
    EXPECT_LE(list.yMax, H * 0.9f + 0.5f);
    EXPECT_GE(back->contentBounds().yMin, H * 0.9f);
    EXPECT_LE(back->contentBounds().yMax, H);
    // The title image stays above the text box.
    for (auto& c : s.view().children()) {
      auto* img = dynamic_cast<ImageObject*>(c.get());
      if (img && img->path == "graphic/title.png") {
        EXPECT_LE(img->contentBounds().yMax, box.yMin + 0.5f);
      }
    }

    // Each sound's text: every line inside the box, its title clear of the button.
    const auto& names = app->app().mydata().sounds;
    for (size_t i = 0; i < names.size(); ++i) {
      SCOPED_TRACE(names[i]);
      s.showSoundHelp(names[i]);
      run("wait 120");
      auto title = app->findVisibleText(upper(names[i]));
      ASSERT_TRUE(title);
      // The title's ink: its line as wide as it measures, not its wrap width.
      auto ink = title->contentBounds();
      ink.xMax = ink.xMin + app->rt().textMetrics().width(title->font(), title->size(), title->text());
      auto button = s.scaleSampleButton().box()->contentBounds();
      EXPECT_FALSE(overlap(ink, button));
      EXPECT_GE(button.xMin, box.xMin);
      EXPECT_LE(button.xMax, box.xMax);
      for (auto& c : s.textBox().content().children())
        if (auto* t = dynamic_cast<Text*>(c.get()); t && t->isVisible) {
          auto b = t->contentBounds();
          EXPECT_LE(b.xMax, box.xMax + 0.5f) << t->text();
          EXPECT_GE(b.xMin, box.xMin) << t->text();
          for (auto& line : t->lines())
            EXPECT_LE(app->rt().textMetrics().width(t->font(), t->size(), line), t->wrapWidth() + 0.5f) << line;
        }
      // Its last line can scroll clear of the shaded foot.
      s.textBox().scrollToEnd();
      run("wait 20");
      EXPECT_GT(s.textBox().contentHeight(), s.textBox().frameHeight() * 0.5f);
    }
    // The labels of the button fit its box.
    auto* label = s.scaleSampleButton().label();
    auto labelBox = label->contentBounds();
    auto boxBounds = s.scaleSampleButton().box()->contentBounds();
    EXPECT_GE(labelBox.xMin, boxBounds.xMin);
    EXPECT_LE(labelBox.xMax, boxBounds.xMax);
    auto* icon = s.scaleSampleButton().picture();
    EXPECT_FALSE(overlap(icon->contentBounds(), labelBox));

    // Opened on a sound deep in the list.
    run("back\nwait 300");
    openFromPractice("ee_eh_ah_oh_oo");
    run("wait 400\nshot soundref_last_" + tag);
    for (int row = 1; row <= s.soundList().numRows(); ++row) {
      auto g = s.soundList().rowGroup(row);
      if (!g) continue;
      for (auto& c : g->children())
        if (auto* t = dynamic_cast<Text*>(c.get())) {
          EXPECT_LE(t->contentBounds().yMax - t->contentBounds().yMin, s.soundList().rowHeightOf(row));
          EXPECT_LE(t->contentBounds().xMax, list.xMax);
        }
    }
    run("tap \"noh\"\nwait 200\nshot soundref_tapped_" + tag);
    app.reset();
  }
}
