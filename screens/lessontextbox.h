// What the lesson screens with an exercise share: the title bar, the framed
// box that holds the lesson's text (above the exercise), and the BACK bar.
//
// The box is a scroll view without background that begins 0.125 screen
// heights below the top, stands 1/120 of the width from the left edge and is
// the width less 1/30 of it wide; a rounded outline frames it and a shade
// from clear to black lies over its foot, so the text's last lines scroll
// clear of it. The text is laid out line by line (app/textlayout.h).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/widgets/button.h"
#include "platform/widgets/scroll_view.h"

namespace trillora {

class LessonTextBox {
 public:
  // height: of the box, in content units.
  LessonTextBox(Runtime& rt, Group& parent, float height);

  // Lays the text in at the size given, replacing what was there.
  const std::vector<std::shared_ptr<Text>>& setText(const std::string& text, float size = 14);
  const std::vector<std::shared_ptr<Text>>& lines() const { return lines_; }
  ScrollView& view() { return *view_; }
  Group& group() { return *group_; }
  float left() const { return left_; }
  float top() const { return top_; }
  float width() const { return width_; }
  float height() const { return height_; }
  float bottom() const { return top_ + height_; }

  // Hidden before the screen shows; once it has appeared, back to the top of
  // the text and faded in.
  void hide();
  void reveal(double fadeMs);

 private:
  Runtime& rt_;
  GroupPtr group_;
  std::shared_ptr<ScrollView> view_;
  std::vector<std::shared_ptr<Text>> lines_;
  float left_, top_, width_, height_;
};

// The title bar picture across the top; returns its height (it never reaches
// into the text box, however short the screen).
float addLessonTitleBar(Runtime& rt, Group& parent);

// The "BACK" bar across the bottom tenth of the screen, a gold rule on top.
std::shared_ptr<Button> addLessonBackBar(Runtime& rt, Group& parent, std::function<void()> onTap);

}  // namespace trillora
