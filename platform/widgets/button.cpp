/*
 * Builds a button from child objects and runs its touch and tap handling. The constructor fills
 * gaps in the options from the widget style, then creates the tap area, box, picture and label in
 * that order. Touches drive setPressed(), which derives the pressed look from the stored options,
 * while the action runs from the tap. touchLost_ links the two: a touch given to a scroll view
 * must not also count as a tap.
 */
#include "platform/widgets/button.h"

#include <algorithm>

#include "platform/runtime.h"
#include "platform/widgets/scroll_view.h"
#include "platform/widgets/widget_style.h"

namespace trillora {

namespace {
// Moves each colour channel halfway and keeps the alpha: 0.2 towards 1.0 gives 0.6.
Color towards(Color c, Color g) {
  const float k = 0.5f;
  return {c.r + (g.r - c.r) * k, c.g + (g.g - c.g) * k, c.b + (g.b - c.b) * k, c.a};
}

Paint pressedPaint(const Paint& p, Color towardsColor) {
  Paint q = p;
  if (p.kind == Paint::Kind::Solid || p.kind == Paint::Kind::Gradient) {
    q.color = towards(p.color, towardsColor);
    q.color2 = towards(p.color2, towardsColor);
  }
  return q;
}
}  // namespace

std::shared_ptr<Button> Button::create(Runtime& rt, Group& parent, Options options) {
  return parent.insert(std::make_shared<Button>(rt, std::move(options)));
}

Button::Button(Runtime& rt, Options o) : rt_(&rt), options_(std::move(o)) {
  const WidgetStyle& style = widgetStyle(rt);
  // A negative red is the mark left by styleFill(), which has no runtime to ask for the accent; it
  // is replaced here before the box is made.
  if (options_.fill && options_.fill->kind == Paint::Kind::Solid && options_.fill->color.r < 0)
    options_.fill = Paint::solid(style.accent);
  if (options_.font.empty()) options_.font = style.font;
  if (!options_.labelColor) options_.labelColor = style.text;
  x = options_.x;
  y = options_.y;
  width = options_.width;
  height = options_.height;
  // The tap area can only grow beyond the box: width 40 with tapWidth 60 gives 60, with tapWidth 0
  // it stays 40.
  float tw = std::max(options_.tapWidth, options_.width), th = std::max(options_.tapHeight, options_.height);
  tapArea_ = newRect(*this, 0, 0, tw, th);
  tapArea_->fill = Paint::none();
  tapArea_->isHitTestable = true;
  if (options_.fill) {
    box_ = newRoundedRect(*this, 0, 0, options_.width, options_.height, options_.cornerRadius);
    box_->fill = *options_.fill;
    box_->alpha = options_.boxAlpha;
    if (options_.strokeColor) {
      box_->setStrokeColor(*options_.strokeColor);
      box_->strokeWidth = options_.strokeWidth > 0 ? options_.strokeWidth : 1;
    }
  }
  if (!options_.image.empty()) {
    float iw = options_.imageWidth > 0 ? options_.imageWidth : options_.height;
    float ih = options_.imageHeight > 0 ? options_.imageHeight : options_.height;
    image_ = newImage(*this, options_.image, options_.imageOffset.x, options_.imageOffset.y, iw, ih);
  }
  if (!options_.label.empty()) setLabel(options_.label);
  addTouchListener([this](const TouchEvent& e) { return onTouch(e); });
  addTapListener([this](const TapEvent& e) { return onTapEvent(e); });
}

// Clearing onTap releases whatever the action captured, even if someone still holds the removed
// button.
void Button::onRemoved() {
  rt_->cancelTimer(flash_);
  options_.onTap = nullptr;
  Group::onRemoved();
}

void Button::setLabel(const std::string& text) {
  if (!label_) {
    label_ = rt_->newText(*this, text, options_.labelOffset.x, options_.labelOffset.y, options_.font, options_.fontSize,
                          0, TextAlign::Center);
    label_->setFillColor(*options_.labelColor);
  } else {
    label_->setText(text);
  }
  rt_->markDirty();
}

std::string Button::labelText() const { return label_ ? label_->text() : ""; }

void Button::setEnabled(bool enabled) {
  enabled_ = enabled;
  // Once disabled, onTouch() ignores the end of a touch in progress, so the pressed look has to be
  // taken off here.
  if (!enabled) setPressed(false);
}

bool Button::inside(float px, float py) const { return tapArea_->containsContentPoint({px, py}); }

void Button::setPressed(bool p) {
  if (p == pressed_) return;
  pressed_ = p;
  // Both looks start from options_.fill, so repeated presses do not add up; a fill set directly on
  // box() lasts until the next change of state.
  if (box_ && options_.fill)
    box_->fill = p ? options_.pressedFill.value_or(pressedPaint(*options_.fill, widgetStyle(*rt_).pressed)) : *options_.fill;
  if (label_)
    label_->setFillColor(p ? options_.pressedLabelColor.value_or(box_ ? *options_.labelColor : widgetStyle(*rt_).pressed)
                           : *options_.labelColor);
  if (image_) {
    float k = p ? 0.94f : 1.f;
    image_->xScale = image_->yScale = k;
    image_->alpha = p ? 0.75f : 1.f;
  }
  rt_->markDirty();
}

bool Button::onTouch(const TouchEvent& e) {
  if (!enabled_ || options_.passTouches) return false;
  switch (e.phase) {
    case TouchPhase::Began:
      // Cleared at the start of a touch, so an earlier scroll cannot swallow this touch's tap.
      touchLost_ = false;
      setPressed(true);
      return true;
    case TouchPhase::Moved: {
      if (touchLost_) return true;
      float dx = e.x - e.xStart, dy = e.y - e.yStart;
      // The order matters: the touch is offered to a scroll view only after it has moved past the
      // slop, compared as squares to spare a root.
      if (dx * dx + dy * dy > ScrollView::kDragSlop * ScrollView::kDragSlop && handTouchToScrollView(*this, e)) {
        touchLost_ = true;
        setPressed(false);
        return true;
      }
      // Sliding off the tap area takes the pressed look away, and sliding back restores it.
      setPressed(inside(e.x, e.y));
      return true;
    }
    case TouchPhase::Ended:
    case TouchPhase::Cancelled:
      setPressed(false);
      return true;
  }
  return true;
}

bool Button::onTapEvent(const TapEvent&) {
  if (!enabled_) return false;
  if (touchLost_) {  // the touch scrolled a list instead
    touchLost_ = false;
    return true;
  }
  auto keep = shared_from_this();  // the action may remove the button
  if (options_.passTouches) {
    setPressed(true);
    // A second quick tap restarts the flash; otherwise the first timer would end it early. The
    // timer holds the button weakly and so does not prolong its life.
    rt_->cancelTimer(flash_);
    std::weak_ptr<DisplayObject> weak = weak_from_this();
    flash_ = rt_->performWithDelay(kFlashMs, [weak](const TimerEvent&) {
      if (auto self = std::static_pointer_cast<Button>(weak.lock()); self && !self->removed()) self->setPressed(false);
    });
  }
  // The action is called through a copy, because removing the button during the call clears
  // options_.onTap.
  if (auto action = options_.onTap) action();
  return true;
}

}  // namespace trillora
