// The lessons with an exercise at content heights 480, 640 and 736: every
// text that shows stands whole on the screen (a text in a scroll view counts
// only where its frame shows it, and may not be cut at its sides) and none
// covers another; the exercises keep clear of the text box and the BACK bar;
// the SINGER DEMO button sits in its gap in the text. Screenshots of every
// screen and state go to the build's lesson-shots folder.
#include "tests/breath/lessons_fixture.h"

using namespace trillora;
using namespace trillora::testing;

namespace {

using Box = DisplayObject::Bounds;

bool overlap(const Box& a, const Box& b) { return a.xMin < b.xMax && b.xMin < a.xMax && a.yMin < b.yMax && b.yMin < a.yMax; }
Box intersect(const Box& a, const Box& b) {
  return {std::max(a.xMin, b.xMin), std::max(a.yMin, b.yMin), std::min(a.xMax, b.xMax), std::min(a.yMax, b.yMax)};
}
bool empty(const Box& b) { return b.xMax <= b.xMin || b.yMax <= b.yMin; }

struct Shown {
  const Text* text;
  Box ink;                   // where its letters are: as wide as its widest line
  std::optional<Box> frame;  // the clip it is seen through
};

class LayoutTest : public LessonTest {
 protected:
  // The texts under root that show, through the clips of their groups.
  std::vector<Shown> shownTexts(const DisplayObject& root) {
    std::vector<Shown> out;
    TextMetrics& metrics = app->rt().textMetrics();
    std::function<void(const DisplayObject&, std::optional<Box>)> walk = [&](const DisplayObject& o,
                                                                               std::optional<Box> clip) {
      if (!o.isVisible || o.alpha <= 0) return;
      if (o.isGroup()) {
        const auto& g = static_cast<const Group&>(o);
        if (g.clip) {
          const Transform t = g.contentTransform();
          const Point a = t.apply({g.clip->x, g.clip->y}), b = t.apply({g.clip->x + g.clip->w, g.clip->y + g.clip->h});
          const Box c{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
          clip = clip ? intersect(*clip, c) : c;
        }
        for (auto& child : g.children()) walk(*child, clip);
        return;
      }
      const auto* t = dynamic_cast<const Text*>(&o);
      if (!t) return;
      Box b = t->contentBounds();
      float widest = 0;
      for (auto& line : t->lines()) widest = std::max(widest, metrics.width(t->font(), t->size(), line));
      if (widest <= 0) return;  // an empty line only keeps its space
      const float scale = (b.xMax - b.xMin) / std::max(t->width, 1.f);
      const float w = widest * scale;
      if (t->align() == TextAlign::Center || t->wrapWidth() == 0) {
        const float c = (b.xMin + b.xMax) / 2;
        if (t->align() == TextAlign::Center) b.xMin = c - w / 2, b.xMax = c + w / 2;
      } else if (t->align() == TextAlign::Left) {
        b.xMax = b.xMin + w;
      } else {
        b.xMin = b.xMax - w;
      }
      if (clip && empty(intersect(b, *clip))) return;
      out.push_back({t, b, clip});
    };
    walk(root, std::nullopt);
    return out;
  }

  void expectTidy(const DisplayObject& root, const std::string& where) {
    SCOPED_TRACE(where);
    const float W = app->rt().contentWidth(), H = app->rt().contentHeight();
    auto texts = shownTexts(root);
    ASSERT_FALSE(texts.empty());
    std::vector<Box> seen;
    for (auto& s : texts) {
      const Box b = s.frame ? intersect(s.ink, *s.frame) : s.ink;
      EXPECT_TRUE(b.xMin >= -0.5f && b.xMax <= W + 0.5f && b.yMin >= -0.5f && b.yMax <= H + 0.5f)
          << "cut by the screen: " << s.text->text();
      if (s.frame) {
        EXPECT_GE(s.ink.xMin, s.frame->xMin - 0.5f) << "cut at the side: " << s.text->text();
        EXPECT_LE(s.ink.xMax, s.frame->xMax + 0.5f) << "cut at the side: " << s.text->text();
      }
      for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_FALSE(overlap(b, seen[i])) << "\"" << s.text->text() << "\" covers \"" << texts[i].text->text() << "\"";
      seen.push_back(b);
    }
  }

  void shot(const std::string& name) { run("shot " + name); }
};

struct Size {
  int w, h, contentHeight;
};
const Size kSizes[] = {{360, 480, 480}, {360, 640, 640}, {1080, 2400, 736}};

}  // namespace

TEST_F(LayoutTest, TheBreathLessonFitsAtEveryHeight) {
  for (const Size& s : kSizes) {
    const std::string tag = std::to_string(s.contentHeight);
    SCOPED_TRACE(tag);
    freshDocuments();
    open("scenebasicsbreath", 3, "male", s.w, s.h);
    ASSERT_EQ(int(app->rt().contentHeight()), s.contentHeight);
    SceneBasicsBreath& b = breath();
    const float H = app->rt().contentHeight();
    expectTidy(b.view(), "at rest");
    shot("breath_rest_" + tag);
    b.textBox().view().scrollToEnd();
    run("wait 50");
    expectTidy(b.view(), "the text's end");
    shot("breath_text_end_" + tag);
    // Fully grown at the end of the first half, the pacer keeps clear of the
    // text box and the BACK bar.
    run("tap \"tap to begin\"\nwait 3990");
    shot("breath_in_" + tag);
    run("wait 10");
    for (const DisplayObject* o : {static_cast<const DisplayObject*>(&b.circle()), static_cast<const DisplayObject*>(&b.cross(1))}) {
      const Box box = o->contentBounds();
      EXPECT_GE(box.yMin, b.textBox().bottom());
      EXPECT_LE(box.yMax, H * 0.9f);
    }
    run("wait 2200");
    shot("breath_out_" + tag);
  }
}

TEST_F(LayoutTest, ThePitchLessonFitsAtEveryHeightAndItsDemoButtonSitsInTheGap) {
  for (const Size& s : kSizes) {
    const std::string tag = std::to_string(s.contentHeight);
    SCOPED_TRACE(tag);
    freshDocuments();
    open("scenebasicspitch", 3, "male", s.w, s.h);
    SceneBasicsPitch& p = pitch();
    const float H = app->rt().contentHeight();
    run("wait 1600");
    expectTidy(p.view(), "at rest");
    shot("pitch_rest_" + tag);

    // The button between the exercise's paragraph and "KEEP IN MIND", in the text box.
    const auto& lines = p.textBox().lines();
    ASSERT_GE(lines.size(), 14u);
    EXPECT_EQ(lines[8]->text().rfind("Pick a note", 0), 0u);
    for (size_t i = 9; i < 13; ++i) EXPECT_EQ(lines[i]->text(), "");
    EXPECT_EQ(lines[13]->text(), "KEEP IN MIND");
    const Box button = p.demoButton().box()->contentBounds();
    EXPECT_GE(button.yMin, lines[8]->contentBounds().yMax);
    EXPECT_LE(button.yMax, lines[13]->contentBounds().yMin);
    const Box frame{p.textBox().left(), 0, p.textBox().left() + p.textBox().width(), 1e9f};
    EXPECT_GE(button.xMin, frame.xMin);
    EXPECT_LE(button.xMax, frame.xMax);
    p.textBox().view().scrollToY(p.demoButton().y - p.textBox().height() / 2);
    run("wait 50");
    expectTidy(p.view(), "the text at its demo button");
    shot("pitch_text_demo_" + tag);
    p.textBox().view().scrollToEnd();
    run("wait 50");
    expectTidy(p.view(), "the text's end");
    shot("pitch_text_end_" + tag);
    p.textBox().view().scrollToTop();

    // The exercise keeps between the heading bar and the BACK bar.
    for (const DisplayObject* o : {static_cast<const DisplayObject*>(&p.playhead()),
                                   static_cast<const DisplayObject*>(&p.waveform()),
                                   static_cast<const DisplayObject*>(&p.cross(1))}) {
      const Box box = o->contentBounds();
      EXPECT_GT(box.yMin, p.textBox().bottom());
      EXPECT_LE(box.yMax, H * 0.9f);
    }
    tapOn(p.label());
    run("wait 1010");
    shot("pitch_count_in_" + tag);
    run("wait 3000");
    shot("pitch_recording_" + tag);
    run("wait 6500");
    expectTidy(p.view(), "with a recording");
    shot("pitch_recorded_" + tag);
    tapOn(p.waveform());
    run("wait 4000");
    shot("pitch_listening_" + tag);
  }
}

TEST_F(LayoutTest, TheSingerDemoFitsAtEveryHeight) {
  for (const Size& s : kSizes) {
    const std::string tag = std::to_string(s.contentHeight);
    SCOPED_TRACE(tag);
    freshDocuments();
    open("scenebasicspitch", 3, "male", s.w, s.h);
    run("wait 1600");
    pitch().openDemo();
    run("wait 450");
    SceneBasicsPitchOvrly& demoScreen = demo();
    expectTidy(demoScreen.view(), "at rest");
    shot("demo_rest_" + tag);
    tapOn(demoScreen.meter());
    run("wait 2390");
    shot("demo_sharp_" + tag);
    // Grown to its full size at the top of the drift, the label stays on the meter.
    const Box meter = demoScreen.meter().contentBounds(), sharp = demoScreen.sharpLabel().contentBounds();
    EXPECT_GE(sharp.yMin, meter.yMin);
    EXPECT_LE(sharp.yMax, meter.yMax);
    run("wait 3600");
    shot("demo_flat_" + tag);
    const Box flat = demoScreen.flatLabel().contentBounds();
    EXPECT_GE(flat.yMin, meter.yMin);
    EXPECT_LE(flat.yMax, meter.yMax);
  }
}
