// The practice screen's help box: a translucent box under the swipe area with
// a few lines on how to practise, one text object a line so each reads by
// itself. The block is as wide as the widest line it must hold, centred, its
// lines left-aligned. New help rises into place; a message at the edge of the
// range bounces in. The box turns gold with autoplay.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/screenclock.h"
#include "platform/runtime.h"

namespace trillora {

class PracticeHelp {
 public:
  static constexpr float kBoxAlpha = 0.25f;
  static constexpr float kTextSize = 14;

  // onWidth: the block has a new width (the demonstration grows it about its centre).
  PracticeHelp(Runtime& rt, ScreenClock clock, float width, float height, std::function<void(float)> onWidth)
      : rt_(rt), clock_(std::move(clock)), W_(width), H_(height), onWidth_(std::move(onWidth)) {}

  // The box centred at `y`, five lines of `widestLine` in size, holding `text`;
  // kept between `top` and `bottom` (on a squat screen, midway, with less room
  // about the lines).
  void build(Group& parent, float y, float top, float bottom, const std::string& widestLine, const std::string& text);
  // The lines replaced, in place.
  void setLines(const std::string& text);
  // The lines replaced, then rising into place as they fade in.
  void riseIn(const std::string& text);
  // The lines replaced, then bouncing into place.
  void bounceIn(const std::string& text);
  void setGold(bool gold);
  // The lines hidden where they stand.
  void hideLines();
  void setVisible(bool shown) { box_->isVisible = lines_->isVisible = shown; }

  const std::string& text() const { return shown_; }
  const std::shared_ptr<RoundedRect>& box() const { return box_; }
  const GroupPtr& lines() const { return lines_; }
  float linesX() const { return x_; }
  float linesY() const { return y_; }
  float blockWidth() const { return blockW_; }

 private:
  void placeBelow();

  Runtime& rt_;
  ScreenClock clock_;  // its screen's, so they stop when it is hidden
  float W_, H_;
  std::function<void(float)> onWidth_;
  std::shared_ptr<RoundedRect> box_;
  GroupPtr lines_;
  std::string shown_;
  float x_ = 0, y_ = 0, blockW_ = 0;
};

}  // namespace trillora
