/*
 * Turns short descriptions of screen parts into display objects inside the caller's parent group.
 * Pills and icons pass through Button::Options first, so a caller can adjust those, for instance
 * with withSpeakerIcon, before creating the button. Text boxes take their width and left edge from
 * lessonBoxWidth and lessonBoxX, which keeps whatever else uses these two in line with them.
 */
#include "app/furniture.h"

#include <algorithm>

#include "app/textlayout.h"

namespace trillora {

namespace {
constexpr float kOutline = 1.5f;
constexpr float kMaxFootShade = 40;  // under three empty lines at size 13
}  // namespace

TitleBar buildTitleBar(Runtime& rt, Group& parent, float share) {
  const float W = rt.contentWidth(), H = rt.contentHeight();
  // At the default share of 0.115 a height of 480 gives 55.2, while 800 would give 92 and is held
  // to 64.
  const float h = std::min(kTitleBarMaxHeight, share * H);
  return {newImage(parent, "graphic/title.png", W / 2, h / 2, W, h), h};
}

Button::Options pillOptions(Pill p) {
  Button::Options o;
  o.x = p.x;
  o.y = p.y;
  o.width = p.width;
  o.height = p.height;
  // Half the height gives round ends: 22 for the default height of 44.
  o.cornerRadius = p.cornerRadius.value_or(p.height / 2);
  o.fill = std::move(p.fill);
  o.strokeColor = theme::brightGold();
  o.strokeWidth = p.strokeWidth;
  o.label = std::move(p.label);
  o.font = std::move(p.font);
  o.fontSize = p.fontSize;
  o.onTap = std::move(p.onTap);
  return o;
}

std::shared_ptr<Button> buildPill(Runtime& rt, Group& parent, Pill pill) {
  return Button::create(rt, parent, pillOptions(std::move(pill)));
}

Button::Options iconOptions(Icon icon) {
  Button::Options o;
  o.x = icon.x;
  o.y = icon.y;
  o.width = o.height = icon.size;
  o.tapWidth = icon.tapWidth;
  o.tapHeight = icon.tapHeight;
  o.fill = std::nullopt;
  o.image = std::move(icon.image);
  o.imageWidth = o.imageHeight = icon.imageSize;
  o.onTap = std::move(icon.onTap);
  return o;
}

std::shared_ptr<Button> buildIconButton(Runtime& rt, Group& parent, Icon icon) {
  return Button::create(rt, parent, iconOptions(std::move(icon)));
}

Button::Options withSpeakerIcon(Button::Options o, float maxSize, float margin, float inset, float labelGap) {
  const float icon = std::min(o.height - margin, maxSize);
  o.image = "graphic/volume.png";
  o.imageWidth = o.imageHeight = icon;
  // Offsets count from the button's centre, so width and height must be set before this call. A
  // 160 by 44 button with maxSize 30, margin 10 and inset 8 gets a 30 unit icon at -80 + 8 + 15 =
  // -57.
  o.imageOffset = {-o.width / 2 + inset + icon / 2, 0};
  o.labelOffset = {icon / 2 + labelGap, 0};
  return o;
}

GroupPtr buildFramedText(Runtime& rt, Group& parent, float x, float y, float width, float height, float cornerRadius,
                         const std::string& text, float size) {
  auto frame = newRoundedRect(parent, x, y, width, height, cornerRadius);
  frame->fill = Paint::solid(theme::navy());
  frame->setStrokeColor(theme::panelGold());
  frame->strokeWidth = 1.5f;
  // The block is a sibling of the frame with its origin at the frame's centre. Only the block is
  // returned, so moving or hiding it leaves the frame as it was.
  auto block = newGroup(parent);
  block->x = x;
  block->y = y;
  layoutLineBlock(rt, *block, text, {.size = size, .color = theme::white(), .align = TextAlign::Center});
  return block;
}

// A width of 450 gives a box 435 wide, starting at 7.5.
float lessonBoxWidth(float W) { return W - W / 30; }
float lessonBoxX(float W) { return (W - lessonBoxWidth(W)) / 2; }

std::shared_ptr<ScrollView> buildTextBox(Runtime& rt, Group& parent, float height, float footShade) {
  const float W = rt.contentWidth(), H = rt.contentHeight();
  const float boxX = lessonBoxX(W), boxY = H * 0.125f, boxW = lessonBoxWidth(W);
  ScrollView::Options o;
  // The scroll view is placed by its top left corner, the outline below by its centre, hence the
  // added halves there.
  o.x = boxX;
  o.y = boxY;
  o.width = boxW;
  o.height = height;
  o.footShade = footShade;
  o.shadeColor = theme::black();
  o.bounce = true;
  auto view = ScrollView::create(rt, parent, o);
  // The outline stands just outside the box: the lines reach within a few
  // units of its right edge.
  auto frame = newRoundedRect(parent, boxX + boxW / 2, boxY + height / 2, boxW + 2 * kOutline, height + 2 * kOutline, 8);
  frame->fill = Paint::none();
  frame->setStrokeColor(theme::white(0.85f));
  frame->strokeWidth = kOutline;
  return view;
}

// A box 100 tall gets a shade of 30; from about 133 up the limit of 40 holds.
float lessonFootShade(float height) { return std::min(height * 0.3f, kMaxFootShade); }

LessonTextBox buildLessonTextBox(Runtime& rt, Group& parent, float height, const std::string& text, float size) {
  LessonTextBox box;
  box.view = buildTextBox(rt, parent, height, lessonFootShade(height));
  box.lines = layoutLines(rt, *box.view, text, {.size = size});
  return box;
}

}  // namespace trillora
