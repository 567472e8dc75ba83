// A modal question drawn by the app, in the help pop-up's look: a dark cover
// that swallows touches, a rounded panel with a gold title, a paragraph and two
// buttons. It springs in (the panel and its parts grow from half size with an
// elastic ease) and vanishes at once when answered. The practice screen's
// rating prompt is one.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/context.h"
#include "app/screenclock.h"
#include "platform/widgets/button.h"

namespace trillora {

struct PromptSpec {
  std::string title;
  std::string text;
  std::string yes, no;  // the gold button on the left, the blue one on the right
  std::function<void(bool yes)> onAnswer;
};

class PromptModal {
 public:
  // parent: the screen's view; the prompt lies on top of what it holds now.
  // Its springs are the screen's tweens: they stop when the screen hides.
  PromptModal(AppContext& ctx, Group& parent, ScreenClock clock, PromptSpec spec);
  ~PromptModal();

  void open();
  // Either button: every part hidden, then the answer.
  void answer(bool yes);
  // Hidden without an answer, back at half size for the next opening.
  void reset();
  bool isOpen() const { return open_; }

  static constexpr float kCoverAlpha = 0.625f;

 private:
  AppContext& ctx_;
  ScreenClock clock_;  // its screen's
  PromptSpec spec_;
  std::shared_ptr<Rect> cover_;
  std::shared_ptr<RoundedRect> panel_;
  std::shared_ptr<Text> title_, text_;
  std::shared_ptr<Button> yes_, no_;
  bool open_ = false;
};

}  // namespace trillora
