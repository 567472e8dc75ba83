// The button: a box, a picture, a label, or any of them together, centred on
// (x, y), with a pressed look while a finger is on it and an optional tap area
// larger than what is drawn (invisible, but it takes the touches).
//
// It acts on a tap (the runtime's: a touch that ends within 10 units of where
// it began). It claims the touches that begin on it, so nothing below sees
// them; inside a scroll view, a touch that turns into a drag is handed to the
// scroll view instead. With passTouches it takes only taps and leaves touches
// to what lies below (a swipe may begin on it), flashing its pressed look on a
// tap. A disabled button lets touches and taps through and does nothing.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/runtime.h"

namespace trillora {

class Button : public Group {
 public:
  struct Options {
    float x = 0, y = 0;  // the centre, in the parent's units
    float width = 160, height = 44;  // the box (and the tap area unless larger)
    // The box: absent fill draws none; styleFill() is the widget style's accent.
    std::optional<Paint> fill = styleFill();
    std::optional<Paint> pressedFill;  // absent: the fill brightened towards gold
    std::optional<Color> strokeColor;
    float strokeWidth = 0;
    float cornerRadius = 8;
    float boxAlpha = 1;  // the box's own opacity (a translucent box under an opaque label)
    // The picture, centred on the button, shifted by imageOffset.
    std::string image;
    float imageWidth = 0, imageHeight = 0;
    Point imageOffset;
    // The label, centred on the button, shifted by labelOffset.
    std::string label;
    std::string font;  // empty: the widget style's font
    float fontSize = 18;
    std::optional<Color> labelColor;  // absent: the widget style's text colour
    std::optional<Color> pressedLabelColor;  // absent: unchanged on a box, gold without one
    Point labelOffset;
    // A larger invisible tap area, centred on the button (0: the box).
    float tapWidth = 0, tapHeight = 0;
    bool passTouches = false;
    std::function<void()> onTap;
  };

  // Stands for the widget style's accent until the button is built.
  static Paint styleFill() { return Paint::solid(Color::rgb(-1, -1, -1)); }
  static std::shared_ptr<Button> create(Runtime& rt, Group& parent, Options options);
  Button(Runtime& rt, Options options);  // use create()
  const char* kind() const override { return "button"; }

  void setOnTap(std::function<void()> f) { options_.onTap = std::move(f); }
  void setLabel(const std::string& text);
  std::string labelText() const;
  void setEnabled(bool enabled);
  bool enabled() const { return enabled_; }
  bool pressed() const { return pressed_; }

  // The parts, for screens that restyle or animate them (nullptr when absent).
  RoundedRect* box() const { return box_.get(); }
  ImageObject* picture() const { return image_.get(); }
  Text* label() const { return label_.get(); }
  Rect* tapArea() const { return tapArea_.get(); }

  static constexpr double kFlashMs = 120;  // the pressed look on a tap with passTouches

 protected:
  void onRemoved() override;

 private:
  bool onTouch(const TouchEvent& e);
  bool onTapEvent(const TapEvent& e);
  void setPressed(bool p);
  bool inside(float px, float py) const;

  Runtime* rt_;
  Options options_;
  std::shared_ptr<Rect> tapArea_;
  std::shared_ptr<RoundedRect> box_;
  std::shared_ptr<ImageObject> image_;
  std::shared_ptr<Text> label_;
  bool enabled_ = true, pressed_ = false;
  bool touchLost_ = false;  // the last touch was handed to a scroll view
  TimerHandle flash_;
};

}  // namespace trillora
