/*
 * Builds and animates two dimmed controls whose shapes are made once and afterwards change only in
 * look, text, place and visibility. The build methods have to run first, since the other methods
 * use the objects without a check. Each animation sets its starting look at once and lets tweens
 * on the screen's clock bring it back to rest.
 */
#include "practice/practicebuttons.h"

#include <algorithm>

#include "app/theme.h"

namespace trillora {

void PreviewBar::buildWord(Group& v) {
  word_ = rt_.newText(v, "PREVIEW", W_ / 2, 0.5f * H_, theme::kBoldFont, 44, 0, TextAlign::Center);
  word_->setFillColor(theme::blue());
  word_->alpha = 0;
}

void PreviewBar::buildBar(Group& v) {
  bar_ = newRoundedRect(v, W_ / 2, 0.152f * H_, 0.9f * W_, 0.118f * H_, 12);
  bar_->setFillColor(theme::blue());
  bar_->alpha = kBarAlpha;
  const float icon = std::min(36.f, 0.07f * H_);
  icon_ = newImage(v, "graphic/volume.png", 0.05f * W_ + 10 + icon / 2, 0.152f * H_, icon, icon);
  icon_->alpha = kIconAlpha;
}

void PreviewBar::flash(bool clearOfMeter) {
  // Mid-screen; while the meter and the trace are up, in the gap above them.
  word_->y = (clearOfMeter ? 0.24f : 0.5f) * H_;
  // A flash may come while the last one still runs; its old tween would pull alpha against the new
  // one.
  rt_.tweens().cancel(bar_.get());
  bar_->alpha = 1;
  clock_.tween(bar_, {.alpha = kBarAlpha, .time = 400});
  // The word shrinks in, turns gold and fades.
  rt_.tweens().cancel(word_.get());
  word_->setFillColor(theme::blue());
  word_->alpha = 1;
  word_->xScale = word_->yScale = 3;
  // Both word tweens start together: the shrink ends at 300 ms and turns the word gold, the fade
  // goes on to 1200 ms, so the gold shows for the last 900 ms.
  clock_.tween(word_, {.xScale = 1.f, .yScale = 1.f, .time = 300, .onComplete = [this] {
                             word_->setFillColor(theme::brightGold());
                           }});
  clock_.tween(word_, {.alpha = 0.f, .time = 1200});
}

void PreviewBar::settle() {
  bar_->alpha = kBarAlpha;
  // Set by hand, as the flash turns gold only when its shrink completes.
  word_->setFillColor(theme::brightGold());
  word_->alpha = 0;
  word_->xScale = word_->yScale = 1;
}

void SoundButton::build(Group& v, float x, float y, float w, float h) {
  box_ = newRoundedRect(v, x, y, w, h, 12);
  box_->name = "soundButton";
  box_->setFillColor(theme::blue());
  box_->alpha = kBoxAlpha;
  const float learn = h - 10;
  icon_ = newImage(v, "graphic/learn.png", x - w / 2 + 12 + learn / 2, y, learn, learn);
  icon_->alpha = kIconAlpha;
  // Shifted right by half the icon's width to centre the text in the space beside it: with h = 40
  // the icon is 30 wide and the shift 15.
  label_ = rt_.newText(v, "sound reference", x + learn / 2, y, theme::kBoldFont, 20, 0, TextAlign::Center);
  label_->setFillColor(theme::white());
  label_->alpha = kLabelAlpha;
  setVisible(false);
}

void SoundButton::setVisible(bool shown) { box_->isVisible = icon_->isVisible = label_->isVisible = shown; }

void SoundButton::show(const std::optional<std::string>& sound) {
  label_->setText(sound ? *sound : "sound reference");
  setVisible(true);
}

void SoundButton::hide() { setVisible(false); }

void SoundButton::glow() {
  rt_.tweens().cancel(box_.get());
  box_->alpha = 1;
  clock_.tween(box_, {.alpha = kBoxAlpha, .time = 400});
}

}  // namespace trillora
