#include "app/toast.h"

#include <algorithm>

#include "app/theme.h"

namespace trillora {

// The fade's completion refers to this toast: it goes with it.
Toast::~Toast() { removeToast(); }

void Toast::removeToast() {
  rt_.cancelTimer(timer_);
  if (fade_) rt_.tweens().cancel(fade_);
  fade_ = {};
  if (group_) group_->removeSelf();  // takes its tweens with it
  group_.reset();
}

bool Toast::showToast(const std::string& text, std::optional<ToastOptions> options) {
  removeToast();
  if (!options) {
    durationMs_ = 3000;
    gravity_ = "center";
  } else {
    if (options->duration == "short") durationMs_ = 1500;
    else if (options->duration == "normal") durationMs_ = 3000;
    else if (options->duration == "long") durationMs_ = 5000;
    if (options->gravity == "center" || options->gravity == "top" || options->gravity == "bottom")
      gravity_ = options->gravity;
  }
  float cx = rt_.contentWidth() / 2, cy = rt_.contentHeight() / 2;
  group_ = newGroup(rt_.topLayer());
  group_->name = "toast";
  // The box is the label's width plus 32; a text too wide for the screen wraps so the box stays on it.
  const float widest = rt_.contentWidth() - 48;
  bool wraps = false;
  for (const auto& line : rt_.textMetrics().breakLines("native.systemFont", 16, text, 0))
    wraps = wraps || rt_.textMetrics().width("native.systemFont", 16, line) > widest;
  auto label = rt_.newText(*group_, text, 0, 0, "native.systemFont", 16, wraps ? widest : 0, TextAlign::Center);
  // A box of several lines stays whole on the screen.
  const float halfBox = label->lines().size() > 1 ? (label->height + 10) / 2 + 2 : 0;
  if (gravity_ == "top") cy = std::max(36.f, halfBox);
  else if (gravity_ == "bottom") cy = rt_.contentHeight() - std::max(15.f, halfBox);
  label->x = cx;
  label->y = cy;
  label->setFillColor(theme::white());
  auto box = std::make_shared<RoundedRect>(cx, cy, label->width + 32, label->height + 10, 32);
  box->setFillColor(theme::toastGrey());
  group_->insertAt(0, box);  // the label lies over the box
  for (DisplayPtr part : {DisplayPtr(box), DisplayPtr(label)}) {
    part->xScale = part->yScale = 1.5f;
    rt_.transitionTo(part, {.xScale = 1.f, .yScale = 1.f, .time = 1000, .easing = Easing::OutElastic});
  }
  GroupPtr mine = group_;
  timer_ = rt_.performWithDelay(durationMs_, [this, mine](const TimerEvent&) {
    // Only this toast's own fade may remove it; a newer toast has its own timer.
    fade_ = rt_.transitionTo(mine, {.alpha = 0.f, .time = 200, .onComplete = [this, mine] {
                                      if (group_ == mine) removeToast();
                                    }});
  });
  rt_.log().write({{"ev", "toast"}, {"text", text}});
  return true;
}

}  // namespace trillora
