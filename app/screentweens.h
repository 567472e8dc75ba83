// The tweens a screen starts, itself or through its parts.
#pragma once

#include <string>

#include "platform/runtime.h"

namespace trillora {

// Starts tweens on behalf of one screen, tagged with it, so that they stop
// when that screen is about to be hidden.
class ScreenTweens {
 public:
  ScreenTweens(Runtime& rt, std::string tag) : rt_(&rt), tag_(std::move(tag)) {}
  TweenHandle to(const DisplayPtr& obj, TweenParams p) const;
  TweenHandle from(const DisplayPtr& obj, TweenParams p) const;
  void stopAll() const;

 private:
  Runtime* rt_;
  std::string tag_;
};

}  // namespace trillora
