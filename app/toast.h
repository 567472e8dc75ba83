// Toast messages: a short message over any screen that pops in, stands for a
// while and fades away. One at a time: a new toast replaces the one showing.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/runtime.h"

namespace trillora {

struct ToastOptions {
  std::string duration;  // "short", "normal", "long"
  std::string gravity;   // "center", "top", "bottom"
};

class Toast {
 public:
  explicit Toast(Runtime& rt) : rt_(rt) {}
  ~Toast();
  // Shows text as the toast; without options 3000 ms at the centre. An option
  // that is missing or unknown keeps what the previous toast had.
  bool showToast(const std::string& text, std::optional<ToastOptions> options = std::nullopt);
  void removeToast();
  bool showing() const { return group_ != nullptr; }
  const GroupPtr& group() const { return group_; }

 private:
  Runtime& rt_;
  GroupPtr group_;
  TimerHandle timer_;
  TweenHandle fade_;
  double durationMs_ = 3000;
  std::string gravity_ = "center";
};

}  // namespace trillora
