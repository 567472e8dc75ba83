/*
 * Builds the pieces of a lesson screen from the content size of the runtime. The constructor fixes
 * the box's geometry once and puts the scroll view and its outline into one group, so hide() and
 * reveal() fade text, shade and frame together through that group's alpha. setText() only
 * exchanges the lines inside the scroll view.
 */
#include "screens/lessontextbox.h"

#include <algorithm>

#include "app/textlayout.h"
#include "app/theme.h"

namespace trillora {

namespace {
constexpr float kMaxTitleHeight = 64;
constexpr float kOutline = 1.5f;
constexpr float kFootShade = 0.3f;  // of the box's height
}  // namespace

LessonTextBox::LessonTextBox(Runtime& rt, Group& parent, float height) : rt_(rt) {
  const float W = rt.contentWidth(), H = rt.contentHeight();
  // On a screen 360 wide the box starts at 3 and is 348 wide, so it ends at 351.
  left_ = W / 120;
  top_ = H * 0.125f;
  width_ = W - W / 30;
  height_ = height;
  group_ = newGroup(parent);
  ScrollView::Options o;
  o.x = left_;
  o.y = top_;
  o.width = width_;
  o.height = height_;
  o.footShade = height_ * kFootShade;
  o.shadeColor = theme::black();
  o.bounce = true;
  view_ = ScrollView::create(rt, *group_, o);
  // The outline stands just outside the box: the text's lines reach within a
  // few units of its right edge.
  auto frame = newRoundedRect(*group_, left_ + width_ / 2, top_ + height_ / 2, width_ + 2 * kOutline,
                              height_ + 2 * kOutline, 8);
  frame->fill = Paint::none();
  frame->setStrokeColor(theme::white(0.85f));
  frame->strokeWidth = kOutline;
}

const std::vector<std::shared_ptr<Text>>& LessonTextBox::setText(const std::string& text, float size) {
  // The old lines must leave the view before the list is replaced. The reference returned is to
  // lines_ itself, so the next call changes what it shows.
  for (auto& t : lines_) t->removeSelf();
  lines_ = layoutLines(rt_, *view_, text, {.size = size});
  view_->scrollToTop();
  rt_.markDirty();
  return lines_;
}

void LessonTextBox::hide() {
  // A reveal still running would otherwise raise the alpha again.
  rt_.tweens().cancel(group_.get());
  group_->alpha = 0;
  rt_.markDirty();
}

void LessonTextBox::reveal(double fadeMs) {
  view_->scrollToTop();
  rt_.tweens().cancel(group_.get());
  rt_.transitionTo(group_, {.alpha = 1.f, .time = fadeMs});
}

float addLessonTitleBar(Runtime& rt, Group& parent) {
  const float W = rt.contentWidth(), H = rt.contentHeight();
  // A height of 640 gives 64 rather than 80; at 400 it gives 50, just where the text box begins.
  const float h = std::min(kMaxTitleHeight, H * 0.125f);
  newImage(parent, "graphic/title.png", W / 2, h / 2, W, h);
  return h;
}

std::shared_ptr<Button> addLessonBackBar(Runtime& rt, Group& parent, std::function<void()> onTap) {
  const float W = rt.contentWidth(), H = rt.contentHeight();
  const float barH = H * 0.1f;
  Button::Options back;
  back.x = W / 2;
  back.y = H - barH / 2;
  back.width = W;
  back.height = barH;
  back.cornerRadius = 0;
  back.fill = theme::backBar();
  back.label = "BACK";
  back.font = theme::kBoldFont;
  back.fontSize = 22;
  back.onTap = std::move(onTap);
  auto button = Button::create(rt, parent, back);
  // Centred on the bar's upper edge, so one unit of the rule lies on either side of it.
  auto rule = newRect(parent, W / 2, H - barH, W, 2);
  rule->setFillColor(theme::brightGold());
  return button;
}

}  // namespace trillora
