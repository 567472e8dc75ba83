/*
 * Colours one rounded panel by state and animates its changes as a jump to a bright alpha that
 * fades to the resting one. Animated methods first cancel the panel's running tweens so that two
 * fades do not compete over its alpha. build() must come first, because the others use the panel
 * unchecked.
 */
#include "practice/statepanel.h"

#include "app/theme.h"

namespace trillora {

namespace {
const Color kIdlePanel = theme::practicePanel();
const Color kAutoplayGold = theme::autoplayGold();
constexpr float kIdlePanelAlpha = 0.125f, kAutoplayPanelAlpha = 0.25f, kFlashAlpha = 0.5f;
constexpr float kGradientFlashAlpha = 0.375f;
constexpr double kTintMs = 400;
}  // namespace

void StatePanel::build(Group& v, float W, float H) {
  panel_ = newRoundedRect(v, W / 2, 0.4175f * H, 0.92f * W, 0.36f * H, 24);
  panel_->setFillColor(kIdlePanel);
  panel_->alpha = kIdlePanelAlpha;
}

void StatePanel::tint(bool gold) {
  panel_->setFillColor(gold ? kAutoplayGold : kIdlePanel);
  rt_.tweens().cancel(panel_.get());
  panel_->alpha = kFlashAlpha;
  clock_.tween(panel_, {.alpha = gold ? kAutoplayPanelAlpha : kIdlePanelAlpha, .time = kTintMs});
}

// Fades in three stages: 0.5 to 0.375 in 400 ms, to 0 in 200 ms, then settle() swaps the gradient
// for a plain colour at alpha 0 and fades in over 200 ms.
void StatePanel::flashGradient(bool up) {
  Color clear = kAutoplayGold;
  clear.a = 0;
  panel_->fill = Paint::gradient(clear, kAutoplayGold, up ? Paint::Direction::Up : Paint::Direction::Down);
  rt_.tweens().cancel(panel_.get());
  panel_->alpha = kFlashAlpha;
  clock_.tween(panel_, {.alpha = kGradientFlashAlpha, .time = kTintMs, .onComplete = [this] {
                              clock_.tween(panel_, {.alpha = 0.f, .time = kTintMs / 2, .onComplete = [this] {
                                                          settle();
                                                        }});
                            }});
}

void StatePanel::settle() {
  // Asked when the flash has faded, so a change of autoplay during it is respected.
  const bool gold = autoplay_();
  panel_->setFillColor(gold ? kAutoplayGold : kIdlePanel);
  rt_.tweens().cancel(panel_.get());
  panel_->alpha = 0;
  clock_.tween(panel_, {.alpha = gold ? kAutoplayPanelAlpha : kIdlePanelAlpha, .time = kTintMs / 2});
}

void StatePanel::rest() {
  rt_.tweens().cancel(panel_.get());
  panel_->setFillColor(kIdlePanel);
  panel_->alpha = kIdlePanelAlpha;
}

}  // namespace trillora
