/*
 * Plays a fixed table of timed animation steps over the practice screen's parts. run() plays the
 * step at step_, advances it and sets a timer that calls run() again; the last step leads to
 * ending(), which reports the demonstration as seen and finishes it after a pause. The builders
 * and steps share parts_: buildOverlay() must come first because it records the width and height
 * the other builders use, and the screen's own parts must be filled in before a run. Stopping
 * early takes two calls: cancel() for the timer, and settleParts() or restParts() for the looks.
 */
#include "practice/swypedemo.h"

#include <algorithm>

#include "app/furniture.h"
#include "app/textlayout.h"
#include "app/theme.h"

namespace trillora {

namespace {
constexpr Easing kSwipe = Easing::InOutExpo;
}

void SwypeDemo::to(const DisplayPtr& o, TweenParams p) { clock_.tween(o, std::move(p)); }

// Sets a starting look at once. Cancelling the part's tweens first keeps an earlier animation from
// overwriting these values.
void SwypeDemo::place(const DisplayPtr& o, float x, float y, float scale, float alpha) {
  rt_.tweens().cancel(o.get());
  o->x = x;
  o->y = y;
  o->xScale = o->yScale = scale;
  o->alpha = alpha;
  o->isVisible = true;
}

// Returning step_ to 0 makes the next run() go through the begin hook again. Parts and their
// tweens are left as they are.
void SwypeDemo::cancel() {
  clock_.cancel(timer_);
  step_ = 0;
}

// The empty lines are part of the layout: six line feeds put the second phrase six lines below the
// first, and the braces take lines one and nine. Changing their number moves the phrases away from
// the buttons they describe.
const char* const SwypeDemo::kText = "{\ntap for scale preview\n\n\n\n\n\ntap for sound help\n}";

void SwypeDemo::buildOverlay(Group& v, float W, float H) {
  parts_.width = W;
  parts_.height = H;
  auto overlay = newRect(v, W / 2, H / 2, W, H);
  overlay->setFillColor(theme::black());
  overlay->swallowTouches();
  overlay->alpha = 0;
  overlay->isVisible = false;
  parts_.overlay = overlay;
}

// The phrases on the second and the eighth of nine lines.
void SwypeDemo::buildLabels(Group& v, float top, float bottom) {
  const float lineAt20 = rt_.textMetrics().lineHeight(theme::kFont, 20);
  // Scales size 20 so that nine lines fill the space, then holds it within 12 to 26. With 270
  // units of space and a line height of 24 at size 20, that is 20 × 270 / 9 / 24 = 25.
  const float size = std::clamp(20 * (bottom - top) / 9 / lineAt20, 12.f, 26.f);
  auto text = newGroup(v);
  text->x = parts_.width / 2;
  text->y = (top + bottom) / 2;
  layoutLineBlock(rt_, *text, kText,
                  {.size = size, .color = theme::brightGold(), .font = theme::kBoldFont, .align = TextAlign::Center});
  text->isVisible = false;
  parts_.demoText = text;
}

void SwypeDemo::buildButton(Group& v, const RoundedRect& helpBox, std::function<void()> onTap) {
  Button::Options demo;
  demo.width = 52;
  demo.height = 22;
  demo.cornerRadius = 6;
  // The box's x and y are its centre. For a centre of 180 and a width of 320, the button's centre
  // is 180 + 160 − 26 − 8 = 306, leaving 8 units to the box's right edge.
  demo.x = helpBox.x + helpBox.width / 2 - demo.width / 2 - 8;
  demo.y = helpBox.y + helpBox.height / 2 - demo.height / 2 - 6;
  // The tap area is larger than the drawn 52 × 22: on a 360 × 640 screen it is 90 × 57.6.
  demo.tapWidth = parts_.width / 4;
  demo.tapHeight = 0.09f * parts_.height;
  demo.fill = Paint::solid(theme::blue());
  demo.label = "DEMO";
  demo.font = theme::kBoldFont;
  demo.fontSize = 12;
  demo.onTap = std::move(onTap);
  parts_.demoButton = Button::create(rt_, v, demo);
}

// The pill's height is capped at 44: a screen 640 high would give 48 and gets 44, one 560 high
// gets 42.
void SwypeDemo::buildVideoAndHand(Group& v, std::function<void()> onVideo) {
  const float W = parts_.width, H = parts_.height;
  auto button = buildPill(rt_, v,
                          {.label = "VIDEO: working with scales", .x = W / 2, .y = 0.95f * H, .width = 0.82f * W,
                           .height = std::min(44.f, 0.075f * H), .fontSize = 16,
                           .fill = Paint::solid(theme::linkBlue()), .font = "", .onTap = std::move(onVideo)});
  button->isVisible = false;
  parts_.videoButton = button;
  parts_.hand = newImage(v, "graphic/hand.png", 0.8f * W, 0.65f * H, kHandWidth, kHandHeight);
  parts_.hand->isVisible = false;
}

void SwypeDemo::prepare(bool routinePractice) {
  Button& video = *parts_.videoButton;
  video.isVisible = false;
  video.setLabel(routinePractice ? "VIDEO: training with routines" : "VIDEO: working with scales");
  parts_.hand->isVisible = false;
  parts_.overlay->isVisible = false;
  parts_.demoText->isVisible = false;
  cancel();
}

void SwypeDemo::lightButton(bool lit) {
  if (auto* box = parts_.demoButton->box()) box->fill = Paint::solid(lit ? theme::brightGold() : theme::blue());
}

// Sets the values without animation. No step tweens the help box's position, so only its scale and
// alpha are put back.
void SwypeDemo::restParts() {
  const auto& p = parts_;
  p.overlay->isVisible = false;
  p.overlay->alpha = 0;
  p.hand->isVisible = false;
  p.videoButton->isVisible = false;
  p.demoText->isVisible = false;
  lightButton(false);
  p.previewBar->alpha = p.previewBarAlpha;
  p.volumeIcon->alpha = p.learnIcon->alpha = p.iconAlpha;
  p.soundBox->alpha = p.soundBoxAlpha;
  p.soundLabel->alpha = p.soundLabelAlpha;
  p.backLabel->alpha = 1;
  p.backLabel->xScale = p.backLabel->yScale = 1;
  p.helpBox->alpha = p.helpBoxAlpha;
  p.helpBox->xScale = p.helpBox->yScale = 1;
  p.helpText->x = p.helpX;
  p.helpText->y = p.helpY;
  p.helpText->alpha = 1;
  p.helpText->xScale = p.helpText->yScale = 1;
}

void SwypeDemo::settleParts(double ms) {
  const auto& p = parts_;
  lightButton(false);
  // The overlay goes at once.
  p.overlay->isVisible = false;
  // With the overlay hidden, running() is false from here on, even while the other parts are still
  // fading.
  p.overlay->alpha = 0;
  // Hides a part only when its fade is complete, so the fade can be seen. The callback holds its
  // own copy of the pointer, since it runs after this method has returned.
  auto vanish = [&](const DisplayPtr& o, TweenParams t) {
    t.time = ms;
    t.onComplete = [o] { o->isVisible = false; };
    clock_.tween(o, std::move(t));
  };
  vanish(p.videoButton, {.xScale = 0.125f, .yScale = 0.125f, .alpha = 0.f});
  vanish(p.demoText, {.alpha = 0.f});
  vanish(p.hand, {.x = 0.8f * p.width, .y = 0.65f * p.height, .xScale = 2.f, .yScale = 2.f, .alpha = 0.f});
  clock_.tween(p.backLabel, {.xScale = 1.f, .yScale = 1.f, .alpha = 1.f, .time = ms});
  clock_.tween(p.helpText, {.x = p.helpX, .y = p.helpY, .xScale = 1.f, .yScale = 1.f, .alpha = 1.f, .time = ms});
  clock_.tween(p.helpBox, {.xScale = 1.f, .yScale = 1.f, .alpha = p.helpBoxAlpha, .time = ms});
  clock_.tween(p.previewBar, {.alpha = p.previewBarAlpha, .time = ms});
  for (const DisplayPtr& o : {p.volumeIcon, p.learnIcon}) clock_.tween(o, {.alpha = p.iconAlpha, .time = ms});
  clock_.tween(p.soundBox, {.alpha = p.soundBoxAlpha, .time = ms});
  clock_.tween(p.soundLabel, {.alpha = p.soundLabelAlpha, .time = ms});
}

int SwypeDemo::stepCount() const { return int(steps().size()); }

// Does nothing when step_ lies outside the table. The begin hook runs before the first step, so
// the step's starting looks are set after whatever the hook changes.
void SwypeDemo::run() {
  const auto& table = steps();
  if (step_ < 0 || step_ >= int(table.size())) return;
  if (step_ == 0) {
    // A restart in the middle of a run would otherwise leave the old timer pending, and it would
    // play a step out of turn.
    clock_.cancel(timer_);
    if (hooks_.begin) hooks_.begin();
  }
  const Step& s = table[size_t(step_)];
  s.play(*this);
  if (step_ == int(table.size()) - 1) {
    ending();
  } else {
    // Advanced before the wait, so the timer's run() finds the next step; during the wait step()
    // already names the step to come.
    ++step_;
    clock_.cancel(timer_);
    timer_ = clock_.startTimer(s.nextMs, [this](const TimerEvent&) { run(); });
  }
}

// Entered as soon as the last step has started its tweens. The 500 ms wait matches the longest of
// them, so finish is called once they have had their time.
void SwypeDemo::ending() {
  if (hooks_.storeSeen) hooks_.storeSeen();
  clock_.cancel(timer_);
  // Should the screen hide first, it settles the parts itself (the demonstration already counts as seen).
  timer_ = clock_.startTimer(500, [this](const TimerEvent&) {
    // Reset before the hook is called, so a run() from within finish would start from the
    // beginning.
    step_ = 0;
    if (hooks_.finish) hooks_.finish();
  });
}

// Built on the first call and shared by all instances, so the entries capture nothing and receive
// the demonstration as an argument. Apart from the last, each step waits longer than its longest
// tween (750 ms of movement, 800 ms of wait), so movements do not overlap. Keep that margin when
// changing a time. The waits add up to 10,250 ms, and ending() adds 500.
const std::vector<SwypeDemo::Step>& SwypeDemo::steps() {
  static const std::vector<Step> table = {
      // The overlay darkens; the help box and text shrink into place; the hand appears.
      {[](SwypeDemo& d) {
         const auto& p = d.parts_;
         d.place(p.videoButton, p.width / 2, 0.95f * p.height, 0.125f, 0);
         p.overlay->alpha = 0;
         d.to(p.overlay, {.alpha = 0.75f, .time = 500});
         d.place(p.helpBox, p.width / 2, p.helpBoxY, 2, 0);
         d.to(p.helpBox, {.xScale = 1.f, .yScale = 1.f, .alpha = p.helpBoxAlpha, .time = 500});
         // The help text grows about its block's centre.
         d.place(p.helpText, p.width / 2 - 2 * p.helpBlockWidth, p.helpY, 4, 0);
         // x moves together with the scale because the block extends from its left edge. With a
         // width of 360 and a block of 200, scale 4 starts at 180 − 400 = −220 and reaches 580,
         // which is centred on 180.
         d.to(p.helpText, {.x = p.helpX, .xScale = 1.f, .yScale = 1.f, .alpha = 1.f, .time = 500});
         d.place(p.hand, 0.8f * p.width, 0.65f * p.height, 2, 0);
         d.to(p.hand, {.xScale = 1.f, .yScale = 1.f, .alpha = 1.f, .time = 500});
       },
       550},
      // A swipe up.
      {[](SwypeDemo& d) {
         d.to(d.parts_.videoButton, {.xScale = 1.f, .yScale = 1.f, .alpha = 1.f, .time = 500});
         d.to(d.parts_.hand, {.y = 0.4f * d.parts_.height, .alpha = 0.f, .time = 750, .easing = kSwipe});
       },
       800},
      {[](SwypeDemo& d) { d.to(d.parts_.hand, {.alpha = 1.f, .time = 50}); }, 100},
      // A swipe down.
      {[](SwypeDemo& d) { d.to(d.parts_.hand, {.y = 0.65f * d.parts_.height, .alpha = 0.f, .time = 750, .easing = kSwipe}); },
       800},
      {[](SwypeDemo& d) {
         // The hand has faded to alpha 0 by now, so it changes place unseen. The swipe right then
         // carries it past the screen's edge, to 1.1 widths, and the swipe left starts from there.
         d.place(d.parts_.hand, 0.4f * d.parts_.width, 0.55f * d.parts_.height, 1, 0);
         d.to(d.parts_.hand, {.alpha = 1.f, .time = 50});
       },
       100},
      // A swipe right.
      {[](SwypeDemo& d) { d.to(d.parts_.hand, {.x = 1.1f * d.parts_.width, .alpha = 0.f, .time = 750, .easing = kSwipe}); },
       800},
      {[](SwypeDemo& d) { d.to(d.parts_.hand, {.alpha = 1.f, .time = 50}); }, 100},
      // A swipe left.
      {[](SwypeDemo& d) { d.to(d.parts_.hand, {.x = 0.4f * d.parts_.width, .alpha = 0.f, .time = 750, .easing = kSwipe}); },
       800},
      {[](SwypeDemo& d) {
         // Starts enlarged and shrinks to normal size, as if the hand were coming down to the
         // screen before the tap.
         d.place(d.parts_.hand, 0.75f * d.parts_.width, 0.55f * d.parts_.height, 1.5f, 0);
         d.to(d.parts_.hand, {.xScale = 1.f, .yScale = 1.f, .alpha = 1.f, .time = 400});
       },
       500},
      // A tap: press …
      {[](SwypeDemo& d) { d.to(d.parts_.hand, {.xScale = 0.8f, .yScale = 0.8f, .time = 100}); }, 150},
      // … and release.
      {[](SwypeDemo& d) { d.to(d.parts_.hand, {.xScale = 1.f, .yScale = 1.f, .time = 100}); }, 600},
      {[](SwypeDemo& d) { d.to(d.parts_.hand, {.xScale = 1.5f, .yScale = 1.5f, .alpha = 0.f, .time = 500}); }, 550},
      // The buttons that stay, labelled; the hand onto PREVIEW.
      {[](SwypeDemo& d) {
         const auto& p = d.parts_;
         const TweenParams bright{.alpha = 1.f, .time = 300};
         d.to(p.overlay, {.alpha = 0.25f, .time = 300});
         d.to(p.helpBox, {.alpha = 0.25f, .time = 300});
         // Keeps the y that buildLabels() worked out, so the phrases stay in the space they were
         // sized for.
         d.place(p.demoText, p.width / 2, p.demoText->y, 1, 0);
         d.to(p.demoText, bright);
         d.to(p.helpText, {.alpha = 0.125f, .time = 300});
         d.to(p.backLabel, {.alpha = 0.125f, .time = 300});
         for (const DisplayPtr& o : {p.previewBar, p.volumeIcon, p.learnIcon, p.soundBox, p.soundLabel}) d.to(o, bright);
         // Needs no place(): the tap's last step faded the hand by alpha alone, so it is still
         // visible and glides here from the tap's position while it fades in.
         d.to(p.hand,
              {.x = 0.25f * p.width, .y = 0.2125f * p.height, .xScale = 0.5f, .yScale = 0.5f, .alpha = 0.75f, .time = 300});
       },
       550},
      {[](SwypeDemo& d) { d.to(d.parts_.hand, {.xScale = 0.4f, .yScale = 0.4f, .time = 100}); }, 150},
      {[](SwypeDemo& d) { d.to(d.parts_.hand, {.xScale = 0.5f, .yScale = 0.5f, .time = 100}); }, 1000},
      // Onto the sound button.
      {[](SwypeDemo& d) { d.to(d.parts_.hand, {.x = 0.25f * d.parts_.width, .y = 0.6925f * d.parts_.height, .time = 300}); },
       550},
      {[](SwypeDemo& d) { d.to(d.parts_.hand, {.xScale = 0.4f, .yScale = 0.4f, .time = 100}); }, 150},
      {[](SwypeDemo& d) {
         d.to(d.parts_.hand, {.xScale = 0.5f, .yScale = 0.5f, .time = 100});
         d.to(d.parts_.videoButton, {.xScale = 0.125f, .yScale = 0.125f, .alpha = 0.f, .time = 500});
       },
       2000},
      // Everything back to its resting look.
      {[](SwypeDemo& d) {
         // Mostly alphas are restored, since the help text and BACK label are already at normal
         // scale. The overlay fades but stays marked visible, so running() remains true through
         // this step.
         const auto& p = d.parts_;
         d.to(p.hand, {.xScale = 1.5f, .yScale = 1.5f, .alpha = 0.f, .time = 300});
         d.to(p.demoText, {.alpha = 0.f, .time = 500});
         d.to(p.overlay, {.alpha = 0.f, .time = 500});
         d.to(p.helpText, {.alpha = 1.f, .time = 500});
         d.to(p.backLabel, {.alpha = 1.f, .time = 300});
         d.to(p.previewBar, {.alpha = p.previewBarAlpha, .time = 500});
         d.to(p.volumeIcon, {.alpha = p.iconAlpha, .time = 500});
         d.to(p.learnIcon, {.alpha = p.iconAlpha, .time = 500});
         d.to(p.soundBox, {.alpha = p.soundBoxAlpha, .time = 500});
         d.to(p.soundLabel, {.alpha = p.soundLabelAlpha, .time = 500});
       },
       0},
  };
  return table;
}

}  // namespace trillora
