/*
 * Runs a breathing pacer under a lesson text. A tap starts a chain that keeps itself going:
 * beginHalf() sets up one in or out breath, moves the state on to the next half and arms a timer
 * that calls beginHalf() again. A second timer ticks the count on the label once a second while
 * tweens grow or shrink the pacer and a sound fades. stopBreathing() breaks the chain by
 * cancelling both timers, then sends the pacer back to rest; the screen also calls it on appearing
 * and on disappearing.
 */
#include "screens/scenebasicsbreath.h"

#include <algorithm>
#include <string>

#include "app/theme.h"
#include "platform/audio/sound.h"
#include "platform/native/native.h"

namespace trillora {

namespace {
constexpr float kLabelSize = 30;
constexpr float kRestAlpha = 0.5f, kInAlpha = 0.75f;
constexpr float kTurn = 270;  // degrees each cross turns per half
}  // namespace

const char* SceneBasicsBreath::lessonText() {
  return "BREATH\n"
         "\n"
         "Breath is the fuel of your voice. The more air that escapes past your vocal folds without being turned "
         "into tone, the smaller and breathier your sound becomes. Hold the palm of your hand in front of your mouth "
         "and whisper a sentence, then speak it out loud: you will feel far more air on your palm while whispering, "
         "even though the sound is quieter. A well supported voice spends its air efficiently, and that takes both "
         "capacity and control.\n"
         "\n"
         "EXERCISE\n"
         "\n"
         "Tap the circle below to begin. Breathe in while it grows, then breathe out while it shrinks, hissing on a "
         "tight \"S\" as you let the air go. The intervals change from one cycle to the next and some of the out "
         "breaths are long: let the air out steadily and evenly, without pushing, so that it lasts until the count "
         "reaches zero. Over time this builds your lung capacity and prepares you for the changing demands of the "
         "songs you sing. Tap the circle again to stop.\n"
         "\n"
         "\n"
         "\n";
}

SceneBasicsBreath::~SceneBasicsBreath() { releaseSounds(); }

// ---- building ----

void SceneBasicsBreath::build() {
  Runtime& rt = ctx_.rt;
  Group& v = view();
  const float W = rt.contentWidth(), H = rt.contentHeight();

  newImage(v, "graphic/mountframe.jpg", W / 2, H / 2, W, H);
  buildTitleBar(rt, v, kLessonTitleBarShare);
  text_ = buildLessonTextBox(rt, v, H * 0.4f, lessonText());

  // The pacer: the circle under the two crosses, the label on them.
  pacerSize_ = H * kPacerSize;
  const float y = H * kPacerY;
  circle_ = newImage(v, "graphic/circ1.png", W / 2, y, pacerSize_, pacerSize_);
  circle_->alpha = kRestAlpha;
  cross1_ = newImage(v, "graphic/cross1.png", W / 2, y, pacerSize_, pacerSize_);
  cross1_->alpha = kRestAlpha;
  cross2_ = newImage(v, "graphic/cross2.png", W / 2, y, pacerSize_, pacerSize_);
  cross2_->alpha = kRestAlpha;
  label_ = rt.newText(v, kIdleLabel, W / 2, y, theme::kFont, kLabelSize, 0, TextAlign::Center);
  label_->setFillColor(theme::white());
  // One tap area over the pacer at rest and its label.
  auto area = newRect(v, W / 2, y, std::max(pacerSize_ * 1.2f, label_->width + 20), pacerSize_ * 1.2f);
  // Invisible but still hit-testable, and separate from the images, so the touch area keeps its
  // size while the pacer doubles.
  area->fill = Paint::none();
  area->isHitTestable = true;
  area->addTapListener([this](const TapEvent&) {
    tapPacer();
    return true;
  });

  buildBackBar(rt, v, [this] { goBack(); });

  if (ctx_.sound) {
    inSound_ = ctx_.sound->load("sound/breath/in.wav");
    outSound_ = ctx_.sound->load("sound/breath/out.wav");
  }
}

// Runs from both teardown() and the destructor. Emptying the handles leaves the second call
// nothing to release.
void SceneBasicsBreath::releaseSounds() {
  if (!ctx_.sound) return;
  if (inSound_) ctx_.sound->release(*inSound_);
  if (outSound_) ctx_.sound->release(*outSound_);
  inSound_.reset();
  outSound_.reset();
}

// ---- showing and hiding ----

void SceneBasicsBreath::willAppear() {
  stopBreathing();
  text_.view->alpha = 0;
}

void SceneBasicsBreath::didAppear() {
  text_.view->scrollToTop();
  tween(text_.view, {.alpha = 1.f, .time = kTextFadeMs});
}

void SceneBasicsBreath::willDisappear() { stopBreathing(); }

void SceneBasicsBreath::goBack() {
  if (ctx_.rt.scenes().current() != name()) return;  // already on the way out
  goTo(scene::scenebasics, transition::back);
}

// ---- the exercise ----

void SceneBasicsBreath::tapPacer() {
  if (running_) stopBreathing();
  else startBreathing();
}

void SceneBasicsBreath::startBreathing() {
  if (running_) return;
  if (ctx_.native) ctx_.native->setKeepAwake(true);
  running_ = true;
  cycle_ = 1;
  nextIn_ = true;
  beginHalf();
}

// Sets up one half and the timer for the next. On the first in breath of 4000 ms the label shows
// IN 4, four ticks bring it to 0, and the next half begins at 4200 ms. The state is moved on here,
// while this half still runs, so nextIn_ and cycle_ describe the coming half: during the first out
// breath cycle_ already reads 2.
void SceneBasicsBreath::beginHalf() {
  if (!running_) return;
  if (ctx_.sound) ctx_.sound->setVolume(0, 1);
  // The last half's tweens must go first, or they could fight the new ones over the same scale,
  // angle and alpha.
  cancelPacerTweens();
  const Cycle& c = kCycles[size_t(cycle_ - 1)];
  const double ms = nextIn_ ? c.inMs : c.outMs;
  half_ = nextIn_ ? "IN " : "OUT ";
  // Every length in kCycles is a whole number of seconds, so the count reaches zero just as the
  // breath ends.
  count_ = int(ms / 1000);
  showCount(half_);
  // The previous half faded the label out; it is shown in full again before this half's fade.
  label_->alpha = 1;
  ctx_.rt.cancelTimer(countTimer_);
  countTimer_ = startTimer(1000, [this](const TimerEvent&) { countDown(); }, count_);
  if (nextIn_) {
    breatheIn(ms);
    nextIn_ = false;
  } else {
    breatheOut(ms);
    nextIn_ = true;
    // Wraps after the last pair: 1 becomes 2, and 8 becomes 8 % 8 + 1 = 1.
    cycle_ = cycle_ % int(kCycles.size()) + 1;
  }
  // Counted from this half's start, on the timer's own time: the halves
  // never drift, however late a frame runs.
  ctx_.rt.cancelTimer(phaseTimer_);
  phaseTimer_ = startTimer(ms + kPauseMs, [this](const TimerEvent&) { beginHalf(); });
}

void SceneBasicsBreath::breatheIn(double ms) {
  tween(label_, {.xScale = 2.f, .yScale = 2.f, .alpha = 0.f, .time = ms});
  // The rotations are target angles either side of upright: cross1 goes from 0 to -270 on the
  // first in breath, then from -270 to 270 on the out breath, and cross2 mirrors it.
  tween(cross1_, {.xScale = 2.f, .yScale = 2.f, .rotation = -kTurn, .alpha = kInAlpha, .time = ms,
                  .easing = Easing::InOutCubic});
  tween(cross2_, {.xScale = 2.f, .yScale = 2.f, .rotation = kTurn, .alpha = kInAlpha, .time = ms,
                  .easing = Easing::InOutCubic});
  tween(circle_, {.xScale = 2.f, .yScale = 2.f, .time = ms});
  playBreath(inSound_, ms);
}

void SceneBasicsBreath::breatheOut(double ms) {
  tween(label_, {.xScale = 1.f, .yScale = 1.f, .alpha = 0.f, .time = ms});
  tween(cross1_, {.xScale = 1.f, .yScale = 1.f, .rotation = kTurn, .alpha = kRestAlpha, .time = ms,
                  .easing = Easing::InOutCubic});
  tween(cross2_, {.xScale = 1.f, .yScale = 1.f, .rotation = -kTurn, .alpha = kRestAlpha, .time = ms,
                  .easing = Easing::InOutCubic});
  tween(circle_, {.xScale = 1.f, .yScale = 1.f, .time = ms});
  playBreath(outSound_, ms);
}

void SceneBasicsBreath::playBreath(std::optional<SampleId> sound, double ms) {
  // Without a sound system or a loaded sample the exercise runs on in silence, paced by the timers
  // alone.
  if (!ctx_.sound || !sound) return;
  // Cut off where the half ends, fading all the way there.
  ctx_.sound->play(*sound, {.channel = kChannel, .maxDurationMs = ms});
  ctx_.sound->fadeOut(kChannel, ms);
}

void SceneBasicsBreath::countDown() {
  if (!running_ || count_ <= 0) return;
  --count_;
  showCount(half_);
}

void SceneBasicsBreath::showCount(const char* half) {
  label_->setText(std::string(half) + std::to_string(count_));
}

// Also called when nothing runs, from willAppear() and willDisappear(), so it must work from any
// state. The old tweens are cancelled before the rest tweens are started, since
// cancelPacerTweens() works on whole objects and would take the new ones away too.
void SceneBasicsBreath::stopBreathing() {
  ctx_.rt.cancelTimer(phaseTimer_);
  ctx_.rt.cancelTimer(countTimer_);
  if (ctx_.native) ctx_.native->setKeepAwake(false);
  cycle_ = 1;
  nextIn_ = true;
  running_ = false;
  cancelPacerTweens();
  label_->setText(kIdleLabel);
  tween(label_, {.xScale = 1.f, .yScale = 1.f, .alpha = 1.f, .time = kRestMs});
  for (auto& cross : {cross1_, cross2_})
    tween(cross, {.xScale = 1.f, .yScale = 1.f, .rotation = 0.f, .alpha = kRestAlpha, .time = kRestMs});
  tween(circle_, {.xScale = 1.f, .yScale = 1.f, .time = kRestMs});
  if (ctx_.sound) {
    ctx_.sound->stop(kChannel);
    ctx_.sound->setVolume(0, 1);
  }
}

void SceneBasicsBreath::cancelPacerTweens() {
  Tweens& t = ctx_.rt.tweens();
  for (auto* o : {static_cast<DisplayObject*>(label_.get()), static_cast<DisplayObject*>(circle_.get()),
                  static_cast<DisplayObject*>(cross1_.get()), static_cast<DisplayObject*>(cross2_.get())})
    t.cancel(o);
}

}  // namespace trillora
