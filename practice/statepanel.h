// The practice screen's state panel: the rounded panel behind the note name
// and the live-pitch needle, tinted by the practice's state (a faint blue when
// manual, gold with autoplay). A change of state flashes it; a vertical swipe
// flashes a gold gradient where the finger went, which then fades back into
// the state's tint, so a manual screen never keeps autoplay's gold.
#pragma once

#include <functional>
#include <memory>

#include "app/screenclock.h"
#include "platform/runtime.h"

namespace trillora {

class StatePanel {
 public:
  // autoplay: the practice's state once a flash has faded.
  StatePanel(Runtime& rt, ScreenClock clock, std::function<bool()> autoplay)
      : rt_(rt), clock_(std::move(clock)), autoplay_(std::move(autoplay)) {}

  void build(Group& parent, float width, float height);
  // Flashes, then settles into the state's tint.
  void tint(bool autoplay);
  void flashGradient(bool up);
  // The manual look at once, no animation.
  void rest();

  const RoundedRect& panel() const { return *panel_; }

 private:
  void settle();

  Runtime& rt_;
  ScreenClock clock_;  // its screen's, so they stop when it is hidden
  std::function<bool()> autoplay_;
  std::shared_ptr<RoundedRect> panel_;
};

}  // namespace trillora
