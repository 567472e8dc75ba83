// The lessons with an exercise at content heights 480, 640 and 736: the
// shared layout check at rest and in their main states; the exercises keep
// clear of the text box and the BACK bar; the SINGER DEMO button sits in its
// gap in the text. Screenshots of every screen and state go to the build's
// lessons-shots folder.
#include "tests/lessons/exercises_fixture.h"
#include "tests/support/layout_check.h"

using namespace trillora;
using namespace trillora::testing;

namespace {

using Box = DisplayObject::Bounds;

class ExercisesLayoutTest : public ExerciseTest {
 protected:
  // The shared layout check on the whole stage as it is drawn now.
  void expectTidy(const std::string& where) {
    SCOPED_TRACE(where);
    for (const auto& fault : layoutFaults(app->rt())) ADD_FAILURE() << fault;
  }
  // With the singer demo open: the lesson lies under the demo's dimmer, out
  // of sight (the dimmer leaves only the title bar's tenth clear, where no
  // text stands), so only faults of the demo's own texts count.
  void expectDemoTidy(const std::string& where) {
    SCOPED_TRACE(where);
    std::vector<std::string> below;
    std::function<void(const DisplayObject&)> collect = [&](const DisplayObject& o) {
      if (auto* t = dynamic_cast<const Text*>(&o)) below.push_back("\"" + t->text() + "\" ");
      if (o.isGroup())
        for (auto& c : static_cast<const Group&>(o).children()) collect(*c);
    };
    collect(pitch().view());
    for (const auto& fault : layoutFaults(app->rt())) {
      const bool lesson = std::any_of(below.begin(), below.end(), [&](const std::string& t) { return fault.rfind(t, 0) == 0; });
      if (!lesson) ADD_FAILURE() << fault;
    }
  }
  void shot(const std::string& name) { run("shot " + name); }
};

struct Size {
  int w, h, contentHeight;
};
const Size kSizes[] = {{360, 480, 480}, {360, 640, 640}, {1080, 2400, 736}};

}  // namespace

TEST_F(ExercisesLayoutTest, TheBreathLessonFitsAtEveryHeight) {
  for (const Size& s : kSizes) {
    const std::string tag = std::to_string(s.contentHeight);
    SCOPED_TRACE(tag);
    freshDocuments();
    open("scenebasicsbreath", 3, "male", s.w, s.h);
    ASSERT_EQ(int(app->rt().contentHeight()), s.contentHeight);
    SceneBasicsBreath& b = breath();
    const float H = app->rt().contentHeight();
    expectTidy("at rest");
    shot("breath_rest_" + tag);
    b.textBox().view->scrollToEnd();
    run("wait 50");
    expectTidy("the text's end");
    shot("breath_text_end_" + tag);
    // Fully grown at the end of the first half, the pacer keeps clear of the
    // text box and the BACK bar.
    run("tap \"tap to begin\"\nwait 3990");
    shot("breath_in_" + tag);
    run("wait 10");
    for (const DisplayObject* o : {static_cast<const DisplayObject*>(&b.circle()), static_cast<const DisplayObject*>(&b.cross(1))}) {
      const Box box = o->contentBounds();
      EXPECT_GE(box.yMin, textBottom(b.textBox()));
      EXPECT_LE(box.yMax, H * 0.9f);
    }
    run("wait 2200");
    shot("breath_out_" + tag);
  }
}

TEST_F(ExercisesLayoutTest, ThePitchLessonFitsAtEveryHeightAndItsDemoButtonSitsInTheGap) {
  for (const Size& s : kSizes) {
    const std::string tag = std::to_string(s.contentHeight);
    SCOPED_TRACE(tag);
    freshDocuments();
    open("scenebasicspitch", 3, "male", s.w, s.h);
    SceneBasicsPitch& p = pitch();
    const float H = app->rt().contentHeight();
    run("wait 1600");
    expectTidy("at rest");
    shot("pitch_rest_" + tag);

    // The button between the exercise's paragraph and "KEEP IN MIND", in the text box.
    const auto& lines = p.textBox().lines;
    ASSERT_GE(lines.size(), 14u);
    EXPECT_EQ(lines[8]->text().rfind("Pick a note", 0), 0u);
    for (size_t i = 9; i < 13; ++i) EXPECT_EQ(lines[i]->text(), "");
    EXPECT_EQ(lines[13]->text(), "KEEP IN MIND");
    const Box button = p.demoButton().box()->contentBounds();
    EXPECT_GE(button.yMin, lines[8]->contentBounds().yMax);
    EXPECT_LE(button.yMax, lines[13]->contentBounds().yMin);
    const Box frame{p.textBox().view->x, 0, p.textBox().view->x + p.textBox().view->frameWidth(), 1e9f};
    EXPECT_GE(button.xMin, frame.xMin);
    EXPECT_LE(button.xMax, frame.xMax);
    p.textBox().view->scrollToY(p.demoButton().y - p.textBox().view->frameHeight() / 2);
    run("wait 50");
    expectTidy("the text at its demo button");
    shot("pitch_text_demo_" + tag);
    p.textBox().view->scrollToEnd();
    run("wait 50");
    expectTidy("the text's end");
    shot("pitch_text_end_" + tag);
    p.textBox().view->scrollToTop();

    // The exercise keeps between the heading bar and the BACK bar.
    for (const DisplayObject* o : {static_cast<const DisplayObject*>(&p.playhead()),
                                   static_cast<const DisplayObject*>(&p.waveform()),
                                   static_cast<const DisplayObject*>(&p.cross(1))}) {
      const Box box = o->contentBounds();
      EXPECT_GT(box.yMin, textBottom(p.textBox()));
      EXPECT_LE(box.yMax, H * 0.9f);
    }
    tapOn(p.label());
    run("wait 1010");
    shot("pitch_count_in_" + tag);
    run("wait 3000");
    shot("pitch_recording_" + tag);
    run("wait 6500");
    expectTidy("with a recording");
    shot("pitch_recorded_" + tag);
    tapOn(p.waveform());
    run("wait 4000");
    shot("pitch_listening_" + tag);
  }
}

TEST_F(ExercisesLayoutTest, TheSingerDemoFitsAtEveryHeight) {
  for (const Size& s : kSizes) {
    const std::string tag = std::to_string(s.contentHeight);
    SCOPED_TRACE(tag);
    freshDocuments();
    open("scenebasicspitch", 3, "male", s.w, s.h);
    run("wait 1600");
    pitch().openDemo();
    run("wait 450");
    SceneBasicsPitchOvrly& demoScreen = demo();
    expectDemoTidy("at rest");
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
