/*
 * Supplies the settings of four text lessons and the one screen that shows any of them: build lays
 * out the lesson it was given, and the two appear hooks rewind the text and, where a fade time is
 * set, fade it in.
 */
#include "screens/scenebasicsread.h"

#include "screens/lessontexts.h"

namespace trillora {

// The screen keeps a reference to its lesson, not a copy; a function-local static lives until the
// program ends, so that reference stays valid.
const ReadingLesson& readingLessonVoice() {
  static const ReadingLesson l{scene::scenebasicsvoice.name, lessontexts::voice, 14, 250};
  return l;
}
const ReadingLesson& readingLessonHealth() {
  // Its lists are the longest text: one size smaller than the others.
  static const ReadingLesson l{scene::scenebasicshealth.name, lessontexts::health, 13, 0};
  return l;
}
const ReadingLesson& readingLessonTone() {
  static const ReadingLesson l{scene::scenebasicstone.name, lessontexts::tone, 14, 0};
  return l;
}
const ReadingLesson& readingLessonRange() {
  static const ReadingLesson l{scene::scenebasicsrange.name, lessontexts::range, 14, 0};
  return l;
}

void SceneBasicsRead::build() {
  Runtime& rt = ctx_.rt;
  Group& v = view();
  const float W = rt.contentWidth(), H = rt.contentHeight();
  newImage(v, "graphic/mountframe.jpg", W / 2, H / 2, W, H);
  buildTitleBar(rt, v, kLessonTitleBarShare);
  text_ = buildLessonTextBox(rt, v, H * 0.75f, lesson_.text(), lesson_.fontSize);
  buildBackBar(rt, v, [this] { goBack(); });
}

void SceneBasicsRead::willAppear() {
  // Hidden before the screen shows, so the text does not flash up ahead of the fade that didAppear
  // starts.
  if (lesson_.fadeInMs > 0) text_.view->alpha = 0;
}

void SceneBasicsRead::didAppear() {
  text_.view->scrollToTop();
  if (lesson_.fadeInMs > 0) tween(text_.view, {.alpha = 1.f, .time = lesson_.fadeInMs});
}

void SceneBasicsRead::goBack() {
  if (ctx_.rt.scenes().current() != name()) return;  // already on the way out
  goTo(scene::scenebasics, transition::back);
}

}  // namespace trillora
