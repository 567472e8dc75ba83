// The timers and tweens a screen starts, itself or through its parts.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/runtime.h"

namespace trillora {

// Starts timers and tweens on behalf of one screen, so that they all stop
// when that screen is about to be hidden. Its tweens carry the screen's tag;
// its timers are kept in a list that every copy shares, so a part handed a
// copy starts timers the screen stops.
class ScreenClock {
 public:
  ScreenClock(Runtime& rt, std::string tag)
      : rt_(&rt), tag_(std::move(tag)), timers_(std::make_shared<std::vector<TimerHandle>>()) {}

  TweenHandle tween(const DisplayPtr& obj, TweenParams p) const;
  TweenHandle tweenFrom(const DisplayPtr& obj, TweenParams p) const;
  // iterations: 1 = once, n = n times, 0 = until stopped.
  TimerHandle startTimer(double ms, Timers::Callback cb, int iterations = 1) const;
  // A timer that does not by itself cause a redraw (its callback marks the
  // screen dirty when it changes what shows).
  TimerHandle startQuietTimer(double ms, Timers::Callback cb, int iterations = 1) const;
  void cancel(TimerHandle& h) const { rt_->cancelTimer(h); }
  bool active(TimerHandle h) const { return rt_->timers().active(h); }

  void stopAll() const;

 private:
  TimerHandle keep(TimerHandle h) const;

  Runtime* rt_;
  std::string tag_;
  std::shared_ptr<std::vector<TimerHandle>> timers_;
};

}  // namespace trillora
