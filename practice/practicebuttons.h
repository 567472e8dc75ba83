// The two buttons in the practice screen's swipe area, which the screen's
// gesture reading hit-tests: the PREVIEW bar (the note display lies inside
// it), which flashes with the word "PREVIEW" when a scale is previewed, and
// the sound button, which names the routine step's sound or reads "sound
// reference" and glows when a sung sample starts. Both rest dimmed; the
// demonstration lights them up.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/screenclock.h"
#include "platform/runtime.h"

namespace trillora {

class PreviewBar {
 public:
  static constexpr float kBarAlpha = 0.5f, kIconAlpha = 0.75f;

  PreviewBar(Runtime& rt, ScreenClock clock, float width, float height)
      : rt_(rt), clock_(std::move(clock)), W_(width), H_(height) {}
  // The word flashed mid-screen, under the demonstration's overlay.
  void buildWord(Group& parent);
  // The bar with its speaker icon, above the overlay.
  void buildBar(Group& parent);
  void flash(bool clearOfMeter = false);
  // Where a flash cut short by the screen hiding would have ended.
  void settle();
  const std::shared_ptr<RoundedRect>& bar() const { return bar_; }
  const std::shared_ptr<ImageObject>& icon() const { return icon_; }

 private:
  Runtime& rt_;
  ScreenClock clock_;  // its screen's, so they stop when it is hidden
  float W_, H_;
  std::shared_ptr<RoundedRect> bar_;
  std::shared_ptr<ImageObject> icon_;
  std::shared_ptr<Text> word_;
};

class SoundButton {
 public:
  static constexpr float kBoxAlpha = 0.5f, kIconAlpha = 0.75f, kLabelAlpha = 0.75f;

  SoundButton(Runtime& rt, ScreenClock clock) : rt_(rt), clock_(std::move(clock)) {}
  // Centred at (x, y), hidden until shown.
  void build(Group& parent, float x, float y, float width, float height);
  // sound: the step's sound; none reads "sound reference".
  void show(const std::optional<std::string>& sound);
  void hide();
  void glow();
  float top() const { return box_->y - box_->height / 2; }
  float bottom() const { return box_->y + box_->height / 2; }
  const std::shared_ptr<RoundedRect>& box() const { return box_; }
  const std::shared_ptr<ImageObject>& icon() const { return icon_; }
  const std::shared_ptr<Text>& label() const { return label_; }

 private:
  void setVisible(bool shown);

  Runtime& rt_;
  ScreenClock clock_;  // its screen's, so they stop when it is hidden
  std::shared_ptr<RoundedRect> box_;
  std::shared_ptr<ImageObject> icon_;
  std::shared_ptr<Text> label_;
};

}  // namespace trillora
