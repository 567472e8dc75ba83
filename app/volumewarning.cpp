#include "app/volumewarning.h"
#include "app/theme.h"

namespace trillora {

VolumeWarning::~VolumeWarning() {
  *alive_ = false;  // a mute answer still on its way finds nobody
  rt_.cancelTimer(timer_);
  if (frameListener_) rt_.removeFrameListener(frameListener_);
  // Its button refers to this warning: the overlay goes with it.
  if (overlay_) overlay_->removeSelf();
}

void VolumeWarning::init() {
  const float W = rt_.contentWidth(), H = rt_.contentHeight();
  overlay_ = newGroup(rt_.topLayer());
  overlay_->name = "volumewarning";
  overlay_->isVisible = false;
  // The cover reaches past the content into any letterbox band and swallows
  // every touch, so the screen below cannot be used.
  auto cover = newRect(*overlay_, W / 2, H / 2, W * 3, H * 3);
  cover->setFillColor(theme::warningCover());
  cover->swallowTouches();
  newImage(*overlay_, "volumewarning/volumewarning.png", W / 2, W / 2, W, W);
  Button::Options o;
  o.width = 260;
  o.height = 60;
  o.cornerRadius = 10;
  o.label = "Dismiss warning";
  o.font = "native.systemFont";
  o.fontSize = 28;
  o.onTap = [this] { hideWarning(true); };
  dismiss_ = Button::create(rt_, *overlay_, o);
  dismiss_->x = W / 2;
  dismiss_->y = H * 0.9f;
  timer_ = rt_.performQuietly(kPollingInterval, [this](const TimerEvent&) { pollVolume(); }, 0);
}

void VolumeWarning::pollVolume() {
  std::weak_ptr<bool> alive = alive_;
  native_.queryMuted([this, alive](bool muted) {
    if (auto a = alive.lock(); a && *a) muted_ = muted;
  });
  // Decide by the latest recorded answer; one that arrives later counts at
  // the next poll.
  if (muted_ && !active_) showWarning();
  else if (!muted_ && active_) hideWarning(false);
}

void VolumeWarning::showWarning() {
  if (disabled_ || !overlay_) return;
  native_.hapticImpact();
  overlay_->alpha = 1;
  overlay_->isVisible = true;
  active_ = true;
  rt_.markDirty();
  // While it shows, it stays above whatever was made since.
  if (!frameListener_)
    frameListener_ = rt_.addFrameListener([this](double) {
      if (active_ && overlay_ && overlay_->parent()) {
        overlay_->parent()->toFront(overlay_.get());
        if (Group* layer = overlay_->parent(); layer->parent()) layer->parent()->toFront(layer);
      }
    });
}

void VolumeWarning::hideWarning(bool permanently) {
  if (overlay_) overlay_->isVisible = false;
  active_ = false;
  rt_.markDirty();
  if (frameListener_) rt_.removeFrameListener(frameListener_);
  if (permanently) {
    disabled_ = true;
    rt_.cancelTimer(timer_);
  }
}

bool VolumeWarning::onKeyEvent(const KeyEvent& e) {
  if (e.name != "down" || e.phase != KeyEvent::Phase::Up) return false;
  muted_ = !muted_;
  return true;
}

}  // namespace trillora
