#include "app/screenclock.h"

#include <utility>

namespace trillora {

TweenHandle ScreenClock::tween(const DisplayPtr& obj, TweenParams p) const {
  p.tag = tag_;
  return rt_->transitionTo(obj, std::move(p));
}

TweenHandle ScreenClock::tweenFrom(const DisplayPtr& obj, TweenParams p) const {
  p.tag = tag_;
  return rt_->transitionFrom(obj, std::move(p));
}

TimerHandle ScreenClock::startTimer(double ms, Timers::Callback cb, int iterations) const {
  return keep(rt_->performWithDelay(ms, std::move(cb), iterations));
}

TimerHandle ScreenClock::startQuietTimer(double ms, Timers::Callback cb, int iterations) const {
  return keep(rt_->performQuietly(ms, std::move(cb), iterations));
}

TimerHandle ScreenClock::keep(TimerHandle h) const {
  // Finished timers leave stale handles behind: drop those first.
  std::erase_if(*timers_, [this](const TimerHandle& t) { return !rt_->timers().active(t); });
  timers_->push_back(h);
  return h;
}

void ScreenClock::stopAll() const {
  rt_->tweens().cancelTag(tag_);
  // A timer cancelled here may be the one whose callback is running: cancel a copy.
  for (TimerHandle h : std::exchange(*timers_, {})) rt_->cancelTimer(h);
}

}  // namespace trillora
