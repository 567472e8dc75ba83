// The mute warning: the app is useless without sound, so while the device is
// muted a full-screen overlay covers every screen, until the singer dismisses
// the warning for the rest of the run.
#pragma once

#include <memory>

#include "platform/native/native.h"
#include "platform/runtime.h"
#include "platform/widgets/button.h"

namespace trillora {

class VolumeWarning {
 public:
  static constexpr double kPollingInterval = 2000;  // ms

  VolumeWarning(Runtime& rt, Native& native) : rt_(rt), native_(native) {}
  ~VolumeWarning();

  // Builds the overlay (hidden) and starts polling. Once, at start-up.
  void init();
  void pollVolume();
  void showWarning();
  void hideWarning(bool permanently);
  // The down-arrow key, released, flips the recorded state (for trying the
  // warning on a device that cannot be muted). True when handled.
  bool onKeyEvent(const KeyEvent& e);

  bool active() const { return active_; }
  bool disabled() const { return disabled_; }
  bool muted() const { return muted_; }
  Group* overlay() const { return overlay_.get(); }

 private:
  Runtime& rt_;
  Native& native_;
  GroupPtr overlay_;
  std::shared_ptr<Button> dismiss_;
  TimerHandle timer_;
  int frameListener_ = 0;
  bool active_ = false, disabled_ = false, muted_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace trillora
