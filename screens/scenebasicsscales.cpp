/*
 * Draws a scale as dots and lights them one by one beside a recorded performance. build takes the
 * pattern and makes a fixed pool of hidden dots; drawScale places and shows those the pattern
 * needs. listen starts the sample and runs the first step at once, then a repeating timer calls
 * runStep for the rest, and after the last one a short timer redraws the row. Dot i belongs to
 * pattern step i throughout, held steps included.
 */
#include "screens/scenebasicsscales.h"

#include <algorithm>

#include "app/theme.h"
#include "catalogue/records.h"
#include "platform/audio/sound.h"
#include "screens/lessontexts.h"

namespace trillora {

namespace {
const char* kDotStroke = "graphic/stroke.png";
const char* kDotStrokeLit = "graphic/stroke2.png";
constexpr float kListenBoxAlpha = 0.25f;
constexpr float kListenLabelAlpha = 0.625f;
constexpr double kFlashMs = 200;
constexpr float kFlashScale = 1.125f;
constexpr float kPopScale = 1.75f;
}  // namespace

SceneBasicsScales::~SceneBasicsScales() { releaseSample(); }

void SceneBasicsScales::build() {
  Runtime& rt = ctx_.rt;
  Group& v = view();
  const float W = rt.contentWidth(), H = rt.contentHeight();

  newImage(v, "graphic/mountframe.jpg", W / 2, H / 2, W, H);
  buildTitleBar(rt, v, kLessonTitleBarShare);
  text_ = buildLessonTextBox(rt, v, H * 0.4f, lessontexts::scales());

  // The demonstration: the library's first scale, one dot per step.
  const auto& scales = ctx_.mydata.scalelibrary.allscales();
  // With an empty library the pattern stays empty: no dots are drawn, and LISTEN plays the sample
  // without any lighting.
  if (!scales.empty()) pattern_ = scales.front().pattern;
  // Steps index straight into dots_, so the pattern may never be longer than the pool.
  if (pattern_.size() > size_t(kDots)) pattern_.resize(size_t(kDots));
  dots_.reserve(size_t(kDots));
  for (int i = 0; i < kDots; ++i) {
    auto d = newCircle(v, 0, 0, W / 100);
    setDotNormal(*d);
    d->isVisible = false;
    dots_.push_back(d);
  }

  Button::Options o;
  o.x = W / 2;
  o.y = H * 0.775f;
  o.width = W * 0.625f;
  o.height = H / 12.5f;
  o.cornerRadius = 8;
  o.fill = Paint::solid(theme::white());
  o.boxAlpha = kListenBoxAlpha;
  o.strokeColor = theme::white();
  o.strokeWidth = 1.5f;
  o.label = "LISTEN";
  o.font = theme::kBoldFont;
  o.fontSize = 30;
  Color label = theme::dotBlue();
  label.a = kListenLabelAlpha;
  o.labelColor = label;
  o.onTap = [this] { listen(); };
  listen_ = Button::create(rt, v, withSpeakerIcon(o, 30, 10, 12, 4));

  buildBackBar(rt, v, [this] { goBack(); });

  if (ctx_.sound) sample_ = ctx_.sound->load(kSamplePath);
}

void SceneBasicsScales::didAppear() {
  text_.view->scrollToTop();
  drawScale();
  playing_ = false;
  step_ = 0;
}

void SceneBasicsScales::willDisappear() {
  if (ctx_.sound) ctx_.sound->stopAll();
  releaseSample();
  for (auto& d : dots_) d->isVisible = false;
  playing_ = false;
}

void SceneBasicsScales::setDotNormal(Circle& dot) {
  // A pop still running would go on changing the scale after the reset.
  ctx_.rt.tweens().cancel(&dot);
  dot.xScale = dot.yScale = 1;
  dot.setFillColor(theme::dotBlue());
  dot.stroke = Paint::picture(kDotStroke);
  dot.strokeWidth = ctx_.rt.contentHeight() / 150;
}

void SceneBasicsScales::drawScale() {
  Runtime& rt = ctx_.rt;
  const float W = rt.contentWidth(), H = rt.contentHeight();
  for (auto& d : dots_) {
    setDotNormal(*d);
    d->isVisible = false;
  }
  const int n = int(pattern_.size());
  if (n == 0) return;
  // The band from 0.5 to 0.75 screen heights, a twentieth of it per half
  // step; the pattern sits near the band's middle.
  const float bottom = H * 0.75f, u = H * 0.0125f;
  // The last term of y lifts lower patterns towards the middle. On a height of 640, bottom is 480
  // and u is 8: with a highest offset of 12 the shift is 28, so offset 0 lands at 451 and offset
  // 12 at 355, around 403 in a band from 320 to 480.
  const int m = highestOffset(pattern_);
  const float column = W / float(n);
  for (int i = 1; i <= n; ++i) {
    const int o = pattern_[size_t(i - 1)];
    if (o == kHeldStep) continue;  // a held step gets no dot
    Circle& d = *dots_[size_t(i - 1)];
    d.x = column * float(i) - column / 2;
    d.y = bottom - (u * float(o) + 1) - float(19 - m) * u / 2;
    d.isVisible = true;
  }
}

void SceneBasicsScales::listen() {
  Runtime& rt = ctx_.rt;
  // Again while it plays: the lighting and the sample start over. A redraw
  // still pending from the last run would clear the new run's gold.
  rt.cancelTimer(stepTimer_);
  rt.cancelTimer(redrawTimer_);
  step_ = 0;

  // The button flashes: from full opacity and a little larger, back to rest.
  if (auto* box = listen_->box()) {
    // A second press can catch the flash halfway. The resting values are put back first because
    // tweenFrom takes them as its end.
    rt.tweens().cancel(box);
    box->alpha = kListenBoxAlpha;
    tweenFrom(box->shared_from_this(), {.alpha = 1.f, .time = kFlashMs});
  }
  rt.tweens().cancel(listen_.get());
  listen_->xScale = listen_->yScale = 1;
  tweenFrom(listen_, {.xScale = kFlashScale, .yScale = kFlashScale, .time = kFlashMs, .easing = Easing::OutBack});

  if (ctx_.sound) {
    ctx_.sound->stopAll();
    // Released when the screen was last hidden: loaded again for this showing.
    if (!sample_) sample_ = ctx_.sound->load(kSamplePath);
    ctx_.sound->play(*sample_);
  }

  const int n = int(pattern_.size());
  // Checked after the sound has started, so an empty pattern still plays. With 9 steps, the first
  // runs now and 8 follow by timer, the last at 2800 ms; a single step needs no timer.
  if (n == 0) return;
  runStep();
  if (n > 1) stepTimer_ = startTimer(kStepMs, [this](const TimerEvent&) { runStep(); }, n - 1);
}

void SceneBasicsScales::runStep() {
  const int n = int(pattern_.size());
  playing_ = true;
  ++step_;
  // A held step skips this block, so the dot of the note being held stays gold until the next
  // sounded step resets them all.
  if (step_ >= 1 && step_ <= n && pattern_[size_t(step_ - 1)] != kHeldStep) {
    for (int i = 1; i <= n; ++i)
      if (pattern_[size_t(i - 1)] != kHeldStep) setDotNormal(*dots_[size_t(i - 1)]);
    auto& dot = dots_[size_t(step_ - 1)];
    dot->setFillColor(theme::playedGold());
    dot->stroke = Paint::picture(kDotStrokeLit);
    tweenFrom(dot, {.xScale = kPopScale, .yScale = kPopScale, .time = kPopMs});
  }
  // playing_ drops as soon as the last step begins, while its dot keeps its gold for another 337.5
  // ms until the redraw.
  if (step_ >= n) {
    playing_ = false;
    redrawTimer_ = startTimer(kPopMs, [this](const TimerEvent&) { drawScale(); });
  }
}

// Reads the answer from the dots themselves, not from step_, so the two can differ: if step 5
// holds step 4, this gives 4 while the counter says 5.
int SceneBasicsScales::litStep() const {
  for (size_t i = 0; i < dots_.size(); ++i) {
    const auto& d = *dots_[i];
    if (d.isVisible && d.stroke.kind == Paint::Kind::Image && d.stroke.image == kDotStrokeLit) return int(i) + 1;
  }
  return 0;
}

void SceneBasicsScales::goBack() {
  if (ctx_.rt.scenes().current() != name()) return;  // already on the way out
  goTo(scene::scenebasics, transition::back);
}

// Runs on hiding, on teardown and on destruction; emptying sample_ makes the later calls do
// nothing and tells listen to load it again.
void SceneBasicsScales::releaseSample() {
  if (!sample_) return;
  if (ctx_.sound) ctx_.sound->release(*sample_);
  sample_.reset();
}

}  // namespace trillora
