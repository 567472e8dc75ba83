/*
 * Stamps the screen's tag on each tween, replacing any the caller set, so that stopAll can cancel
 * them together.
 */
#include "app/screentweens.h"

namespace trillora {

TweenHandle ScreenTweens::to(const DisplayPtr& obj, TweenParams p) const {
  p.tag = tag_;
  return rt_->transitionTo(obj, std::move(p));
}

TweenHandle ScreenTweens::from(const DisplayPtr& obj, TweenParams p) const {
  p.tag = tag_;
  return rt_->transitionFrom(obj, std::move(p));
}

void ScreenTweens::stopAll() const { rt_->tweens().cancelTag(tag_); }

}  // namespace trillora
