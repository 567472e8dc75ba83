/*
 * Bends a looping vowel sharp and flat around a steady piano note and moves the meter in step.
 * startDemo resets the state and makes the first tick itself; from then on tick re-arms its own
 * timer, updates the playback rate and calls beginPhase as each phase opens, which starts
 * animations as long as the phase. running_ gates the loop, and stopDemo leads sound and meter
 * back to rest.
 */
#include "screens/scenebasicspitchovrly.h"

#include "app/pianokey.h"
#include "app/mydata.h"
#include "app/theme.h"
#include "platform/audio/sound.h"

namespace trillora {

namespace {
constexpr float kTitleSize = 30, kLabelSize = 16, kHintSize = 12;
constexpr float kCoverAlpha = 0.75f;
constexpr float kLabelGrowth = 1.5f;
constexpr double kVowelFadeInMs = 500, kPopMs = 200;
}  // namespace

SceneBasicsPitchOvrly::~SceneBasicsPitchOvrly() {
  if (ctx_.sound && vowel_) ctx_.sound->release(*vowel_);
}

void SceneBasicsPitchOvrly::build() {
  Runtime& rt = ctx_.rt;
  Group& v = view();
  W_ = rt.contentWidth();
  H_ = rt.contentHeight();

  // The dark layer over the lower nine tenths; the lesson's title bar stays in sight.
  auto cover = newRect(v, W_ / 2, H_ * 0.55f, W_, H_ * 0.9f);
  cover->setFillColor(theme::black());
  cover->alpha = kCoverAlpha;
  cover->isHitTestable = true;
  cover->swallowTouches();

  const float mid = H_ * kMeterY, bandH = H_ * kMeterHeight;
  auto title = rt.newText(v, "SINGER DEMO", W_ / 2, mid - bandH / 2 - 34, theme::kBoldFont, kTitleSize, 0,
                          TextAlign::Center);
  title->setFillColor(theme::brightGold());

  buildIconButton(rt, v,
                  {.image = "graphic/x.png",
                   .x = W_ - 26,
                   .y = H_ * 0.1f + 26,
                   .size = 32,
                   .imageSize = 32,
                   .tapWidth = 48,
                   .tapHeight = 48,
                   .onTap = [this] { closeDemo(); }});

  // The meter: red at the top (sharp), blue at the foot (flat).
  meter_ = newRect(v, W_ / 2, mid, W_ - 16, bandH);
  meter_->fill = Paint::gradient(theme::sharpRed(), theme::flatBlue(), Paint::Direction::Down);
  meter_->alpha = 0.5f;
  meter_->isHitTestable = true;
  meter_->addTapListener([this](const TapEvent&) {
    tapMeter();
    return true;
  });
  sharp_ = rt.newText(v, "SHARP (too high)", W_ / 2, mid - bandH / 4, theme::kFont, kLabelSize, 0, TextAlign::Center);
  flat_ = rt.newText(v, "FLAT (too low)", W_ / 2, mid + bandH / 4, theme::kFont, kLabelSize, 0, TextAlign::Center);
  for (auto& l : {sharp_, flat_}) {
    l->setFillColor(theme::white());
    l->alpha = 0;
  }
  onKey_ = newRect(v, W_ / 2, mid, W_ - 40, 6);
  onKey_->strokeWidth = 1.5f;
  onKey_->setStrokeColor(theme::white());
  fillOnKeyLine(true);
  voice_ = newRect(v, W_ / 2, mid, W_ - 70, 3);
  voice_->setFillColor(theme::white());
  voice_->alpha = 0.5f;
  auto hint = rt.newText(v, kHint, W_ / 2, mid + bandH / 2 + 14, theme::kFont, kHintSize, 0, TextAlign::Center);
  hint->setFillColor(theme::white(0.85f));

  if (ctx_.sound) vowel_ = ctx_.sound->load("sound/pitch/ah.wav");
}

// Clears only the flag: a tick that still comes in sees it and returns without touching the meter
// or scheduling another.
void SceneBasicsPitchOvrly::teardown() { running_ = false; }

void SceneBasicsPitchOvrly::closeDemo() {
  if (ctx_.rt.scenes().overlay() == name()) ctx_.rt.scenes().hideOverlay(transition::slowFade);
}

void SceneBasicsPitchOvrly::tapMeter() {
  if (running_) stopDemo();
  else startDemo();
}

void SceneBasicsPitchOvrly::startDemo() {
  if (running_) return;
  running_ = true;
  if (ctx_.sound && vowel_)
    ctx_.sound->play(*vowel_, {.channel = kChannel, .count = 0, .fadeInMs = kVowelFadeInMs});
  factor_ = 1;
  phase_ = 1;
  ticks_ = 0;
  // A restart soon after a stop can catch the line on its 250 ms way back to rest, so that tween
  // is cut off and the line set in place.
  ctx_.rt.tweens().cancel(voice_.get());
  voice_->y = meterMiddle();
  tick();
}

void SceneBasicsPitchOvrly::tick() {
  if (!running_) return;
  if (ticks_ == 1 || ticks_ == 21) {
    playPianoKey(ctx_, kNoteKey);
  }
  // The 41st call finds ticks_ at 40, moves to the next phase (6 wraps to 1, as 6 % 6 + 1) and
  // then counts itself as tick 1 of it.
  if (ticks_ == kTicksPerPhase) {
    phase_ = phase_ % kPhases + 1;
    ticks_ = 0;
  }
  ++ticks_;
  if (ticks_ == 1) beginPhase();
  // Forty steps of 1.00125 take the factor to about 1.051 in phase 2, and phase 3 brings it back
  // to about 0.9999. Phase 5 lowers it to about 0.951 and phase 6 returns it. Phases 1 and 4 hold
  // it as it stands.
  switch (phase_) {
    case 2: case 6: factor_ *= kSharper; break;
    case 3: case 5: factor_ *= kFlatter; break;
    default: break;
  }
  if (phase_ != 1 && phase_ != 4) fillOnKeyLine(false);
  if (ctx_.sound) ctx_.sound->setRate(kChannel, factor_);
  // Each tick schedules the next on its own due time, so the ticks keep their 30 ms.
  tick_ = startTimer(kTickMs, [this](const TimerEvent&) { tick(); });
}

// Starts the animations of the phase just entered. y grows downwards, so sharp is mid - drift: on
// a height of 640 the line goes from 464 to 412.8, still inside the band, whose top is at 408.
void SceneBasicsPitchOvrly::beginPhase() {
  const float mid = meterMiddle(), drift = H_ * kDrift;
  switch (phase_) {
    case 1:
    case 4:
      fillOnKeyLine(true);
      // tweenFrom ends at the value the object holds when called, so the scale must be back at 1
      // first, or a cut-off pop would leave the line thick.
      ctx_.rt.tweens().cancel(onKey_.get());
      onKey_->yScale = 1;
      tweenFrom(onKey_, {.yScale = 2.f, .time = kPopMs});
      break;
    case 2:
      moveVoiceLine(mid - drift);
      showLabel(sharp_, true, kPhaseMs);
      break;
    case 3:
      moveVoiceLine(mid);
      showLabel(sharp_, false, kPhaseMs);
      break;
    case 5:
      moveVoiceLine(mid + drift);
      showLabel(flat_, true, kPhaseMs);
      break;
    case 6:
      moveVoiceLine(mid);
      showLabel(flat_, false, kPhaseMs);
      break;
    default: break;
  }
}

// Also runs whenever the demo is about to appear or disappear, so it has to work from any state,
// even with nothing started.
void SceneBasicsPitchOvrly::stopDemo() {
  ctx_.rt.cancelTimer(tick_);
  running_ = false;
  if (ctx_.sound) {
    ctx_.sound->setRate(kChannel, 1);
    ctx_.sound->stopAll();
    ctx_.sound->setVolume(0, 1);
  }
  // Phase tweens last up to 1.2 s; left alive, they would pull against the 250 ms return to rest
  // that follows.
  cancelMeterTweens();
  tween(onKey_, {.yScale = 1.f, .time = kRestMs});
  showLabel(sharp_, false, kRestMs);
  showLabel(flat_, false, kRestMs);
  tween(voice_, {.y = meterMiddle(), .time = kRestMs});
  fillOnKeyLine(true);
}

void SceneBasicsPitchOvrly::fillOnKeyLine(bool filled) {
  onKey_->fill = filled ? Paint::solid(theme::blue()) : Paint::none();
}

void SceneBasicsPitchOvrly::moveVoiceLine(float y) {
  ctx_.rt.tweens().cancel(voice_.get());
  tween(voice_, {.y = y, .time = kPhaseMs});
}

// Cancelling first lets the label turn round from whatever size and opacity it has reached.
void SceneBasicsPitchOvrly::showLabel(const std::shared_ptr<Text>& label, bool shown, double ms) {
  ctx_.rt.tweens().cancel(label.get());
  const float scale = shown ? kLabelGrowth : 1.f;
  tween(label, {.xScale = scale, .yScale = scale, .alpha = shown ? 1.f : 0.f, .time = ms});
}

void SceneBasicsPitchOvrly::cancelMeterTweens() {
  Tweens& t = ctx_.rt.tweens();
  for (DisplayObject* o : std::initializer_list<DisplayObject*>{onKey_.get(), voice_.get(), sharp_.get(), flat_.get()})
    t.cancel(o);
}

}  // namespace trillora
