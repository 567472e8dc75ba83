// The practice screen's rating prompt: after enough long visits, leaving the
// practice asks once whether the singer would rate the app (RATE! opens the
// store's page on the app's web host). The profile's counter remembers the
// visits, and -1 once the prompt has come.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/context.h"
#include "app/promptmodal.h"

namespace trillora {

class RatePrompt {
 public:
  static constexpr int kVisitSeconds = 180;  // a visit longer than this counts
  static constexpr int kVisits = 6;          // beyond this many counted visits, the prompt comes

  // parent: the screen's view; answered: after either answer.
  RatePrompt(AppContext& ctx, Group& parent, ScreenClock clock, std::function<void()> answered)
      : ctx_(ctx), parent_(parent), clock_(std::move(clock)), answered_(std::move(answered)) {}

  // The rating page of the store the app was built for, on the app's web host.
  static std::string pagePath(const std::string& store);

  // The prompt's parts, while it can still come, on top of what the screen holds now.
  void buildIfDue();
  // Leaving a visit of `seconds`: counts it, and true when the prompt comes now
  // (the profile records it as come).
  bool countVisit(int seconds);
  void open();
  void answer(bool rate);
  void reset();
  bool isOpen() const { return modal_ && modal_->isOpen(); }
  bool built() const { return bool(modal_); }

 private:
  void build();

  AppContext& ctx_;
  Group& parent_;
  ScreenClock clock_;  // its screen's, so the prompt's tweens stop when it hides
  std::function<void()> answered_;
  std::unique_ptr<PromptModal> modal_;
};

}  // namespace trillora
