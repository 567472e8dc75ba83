// The four reading lessons of the singing basics: voice, health, tone and
// range. Each is its lesson text in a tall framed box over the mountain
// frame, with the BACK bar leading back to the lesson menu. They differ only
// in their text, its size, and whether it fades in once the screen is shown.
#pragma once

#include <string_view>

#include "app/screen.h"
#include "screens/scenebasics.h"

namespace trillora {

struct ReadingLesson {
  std::string_view scene;
  const char* (*text)();
  float fontSize = 14;
  double fadeInMs = 0;  // 0: shown at once
};

// scenebasicsvoice, scenebasicshealth, scenebasicstone, scenebasicsrange.
const ReadingLesson& readingLessonVoice();
const ReadingLesson& readingLessonHealth();
const ReadingLesson& readingLessonTone();
const ReadingLesson& readingLessonRange();

class SceneBasicsRead : public Screen {
 public:
  SceneBasicsRead(AppContext& ctx, const ReadingLesson& lesson) : Screen(ctx), lesson_(lesson) {}

  const ReadingLesson& lesson() const { return lesson_; }
  LessonTextBox& textBox() { return text_; }
  // Back to the lesson menu.
  void goBack() override;

 protected:
  void build() override;
  void willAppear() override;
  void didAppear() override;

 private:
  const ReadingLesson& lesson_;
  LessonTextBox text_;
};

}  // namespace trillora
