#include "practice/sceneswype.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "app/textlayout.h"
#include "catalogue/notes.h"
#include "catalogue/profile.h"
#include "catalogue/storedfiles.h"
#include "platform/audio/sound.h"
#include "platform/native/native.h"
#include "app/theme.h"

namespace trillora {

const char* const SceneSwype::kManualHelp =
    "SWIPE up/down to practice the scale.\n\nSWIPE left/right to advance scales.\n\nTAP to turn on autoplay.";
const char* const SceneSwype::kAutoplayHelp =
    "SWIPE up/down to change direction.\n\nSWIPE left/right to advance scales.\n\nTAP to turn off autoplay.";

namespace {

const char* kWidestHelpLine = "SWIPE up/down to practice the scale.";
// Tints of the state panel and the help box.
const Color kIdlePanel = theme::practicePanel();
const Color kAutoplayGold = theme::autoplayGold();
constexpr float kIdlePanelAlpha = 0.125f, kAutoplayPanelAlpha = 0.25f, kFlashAlpha = 0.5f;
constexpr float kGradientFlashAlpha = 0.375f;
constexpr double kTintMs = 400;
// The parts that dim when idle and light up for the demonstration.
constexpr float kPreviewBarAlpha = 0.5f, kIconAlpha = 0.75f, kSoundBoxAlpha = 0.5f, kSoundLabelAlpha = 0.75f;
constexpr float kHelpBoxAlpha = 0.25f;
constexpr float kHelpTextSize = 14;
constexpr float kTitleSize = 22, kTitleMargin = 8;

}  // namespace

SceneSwype::SceneSwype(AppContext& ctx)
    : ScreenWith(ctx),
      sequencer_(std::make_unique<Sequencer>(ctx, *this, mutableArgs())),
      visit_(ctx, *sequencer_, args()),
      demo_(std::make_unique<SwypeDemo>(ctx.rt, SwypeDemo::Hooks{.begin = [this] { beginDemo(); },
                                                                 .storeSeen =
                                                                     [this] {
                                                                       if (auto& p = ctx_.mydata.singerdata) {
                                                                         p->swypehelp = true;
                                                                         saveSingerdata(ctx_.store, *p);
                                                                       }
                                                                     },
                                                                 .finish =
                                                                     [this] {
                                                                       finishDemoCommon();
                                                                       sequencer_->previewScale();
                                                                     }})) {}

SceneSwype::~SceneSwype() { ctx_.rt.cancelTimer(redrawTimer_); }

void SceneSwype::teardown() {
  // Discarded while another screen shows (the sharing center after an
  // import): leaving already stopped the practice, and that screen's sounds
  // play on; only this screen's timers go.
  if (live_) live_->stopListening();
  demo_->cancel();
  ctx_.rt.cancelTimer(redrawTimer_);
  sequencer_->cancelTimers();
}

std::string SceneSwype::titleFor(const std::string& name, bool hasPrevious, bool hasNext) {
  std::string t = "scale: " + name.substr(0, std::min<size_t>(name.size(), kTitleBytes));
  if (hasPrevious) t = "< " + t;
  if (hasNext) t += " >";
  return t;
}

// ---- building ----

void SceneSwype::build() {
  Runtime& rt = ctx_.rt;
  Group& v = view();
  W_ = rt.contentWidth();
  H_ = rt.contentHeight();
  const float W = W_, H = H_;

  // Every swipe and tap is read on the area behind everything else.
  swypeArea_ = newImage(v, "graphic/swypearea.jpg", W / 2, 0.45f * H, W, 0.9f * H);
  swypeArea_->addTouchListener([this](const TouchEvent& e) {
    if (e.phase == TouchPhase::Ended || e.phase == TouchPhase::Cancelled) handleGesture(e.xStart, e.yStart, e.x, e.y);
    return true;
  });

  panel_ = newRoundedRect(v, W / 2, 0.4175f * H, 0.92f * W, 0.36f * H, 24);
  panel_->setFillColor(kIdlePanel);
  panel_->alpha = kIdlePanelAlpha;

  title_ = rt.newText(v, " ", W / 2, 0.047f * H, theme::kBoldFont, kTitleSize, 0, TextAlign::Center);
  title_->setFillColor(theme::white());

  noteName_ = rt.newText(v, " ", W / 2, 0.40f * H, theme::kBoldFont, 120, 0, TextAlign::Center);
  noteName_->setFillColor(theme::white());
  noteName_->alpha = 0;

  previewWord_ = rt.newText(v, "PREVIEW", W / 2, 0.5f * H, theme::kBoldFont, 44, 0, TextAlign::Center);
  previewWord_->setFillColor(theme::blue());
  previewWord_->alpha = 0;

  // Live pitch: the needle and the MIC button in the panel, under the
  // demonstration's overlay.
  live_ = std::make_unique<LivePitchPanel>(ctx_, *sequencer_, W, H, [this] { return demoRunning() || ratePromptOpen(); });
  live_->buildPanelParts(v);

  demo_->buildOverlay(v, W, H);

  // The PREVIEW bar with the note display inside it (the dots span 11.5% to
  // about 18.8% of the height).
  previewBar_ = newRoundedRect(v, W / 2, 0.152f * H, 0.9f * W, 0.118f * H, 12);
  previewBar_->setFillColor(theme::blue());
  previewBar_->alpha = kPreviewBarAlpha;
  const float icon = std::min(36.f, 0.07f * H);
  volumeIcon_ = newImage(v, "graphic/volume.png", 0.05f * W + 10 + icon / 2, 0.152f * H, icon, icon);
  volumeIcon_->alpha = kIconAlpha;
  dots_ = std::make_unique<NoteDots>(rt, W, H);
  dots_->build(v);
  live_->buildTrace(v, W / 2, 0.152f * H, 0.9f * W, 0.118f * H);

  // The sound button (routine practice) or the "sound reference" button.
  const float soundY = 0.645f * H, soundW = 0.8f * W, soundH = std::min(48.f, 0.07f * H);
  soundBox_ = newRoundedRect(v, W / 2, soundY, soundW, soundH, 12);
  soundBox_->setFillColor(theme::blue());
  soundBox_->alpha = kSoundBoxAlpha;
  const float learn = soundH - 10;
  learnIcon_ = newImage(v, "graphic/learn.png", W / 2 - soundW / 2 + 12 + learn / 2, soundY, learn, learn);
  learnIcon_->alpha = kIconAlpha;
  soundLabel_ = rt.newText(v, "sound reference", W / 2 + learn / 2, soundY, theme::kBoldFont, 20, 0, TextAlign::Center);
  soundLabel_->setFillColor(theme::white());
  soundLabel_->alpha = kSoundLabelAlpha;
  for (DisplayObject* o : {(DisplayObject*)soundBox_.get(), (DisplayObject*)learnIcon_.get(), (DisplayObject*)soundLabel_.get()})
    o->isVisible = false;

  // The help box: a block as wide as the widest manual line, centred, its
  // lines left-aligned.
  TextMetrics& m = rt.textMetrics();
  const float blockW = m.width(theme::kFont, kHelpTextSize, kWidestHelpLine);
  const float blockH = 5 * m.lineHeight(theme::kFont, kHelpTextSize);
  helpBoxY_ = 0.8f * H;
  helpBox_ = newRoundedRect(v, W / 2, helpBoxY_, blockW + 36, blockH + 18, 14);
  helpBox_->setFillColor(theme::blue());
  helpBox_->alpha = kHelpBoxAlpha;
  helpX_ = W / 2 - blockW / 2;
  helpY_ = helpBoxY_;
  helpText_ = newGroup(v);
  helpText_->x = helpX_;
  helpText_->y = helpY_;
  setHelpLines(kManualHelp);

  // The demonstration's labels lie between the PREVIEW bar and the sound button.
  demo_->buildLabels(v, 0.218f * H, soundY - soundH / 2 - 4);
  demo_->buildButton(v, W / 2 + helpBox_->width / 2 - 52 / 2 - 8, helpBoxY_ + helpBox_->height / 2 - 22 / 2 - 6, [this] {
    if (demoRunning()) endDemo();
    else demo_->restart();
  });

  // The BACK bar: the bottom tenth.
  backBar_ = newRect(v, W / 2, 0.95f * H, W, 0.1f * H);
  backBar_->setFillColor(theme::deepNavy());
  backBar_->addTouchListener([](const TouchEvent&) { return true; });
  backBar_->addTapListener([this](const TapEvent&) {
    leavePractice();
    return true;
  });
  backLabel_ = rt.newText(v, "BACK", W / 2, 0.95f * H, theme::kBoldFont, 24, 0, TextAlign::Center);
  backLabel_->setFillColor(theme::white());

  demo_->buildVideoAndHand(v, [this] {
    if (ctx_.native)
      ctx_.native->openUrl(ctx_.settings.get("website") + (routinePractice() ? "/vidroutines/" : "/vidscales/"));
  });

  live_->buildSettings(v);

  ratePrompt_ = std::make_unique<RatePrompt>(ctx_, v, [this] { goBackFromPractice(false); });
  ratePrompt_->buildIfDue();

  SwypeDemoParts& p = demo_->parts();
  p.helpBox = helpBox_, p.helpText = helpText_, p.backLabel = backLabel_;
  p.previewBar = previewBar_, p.volumeIcon = volumeIcon_, p.learnIcon = learnIcon_;
  p.soundBox = soundBox_, p.soundLabel = soundLabel_;
  p.helpX = helpX_, p.helpY = helpY_, p.helpBoxY = helpBoxY_, p.helpBlockWidth = helpBlockW_;
  p.previewBarAlpha = kPreviewBarAlpha, p.iconAlpha = kIconAlpha, p.soundBoxAlpha = kSoundBoxAlpha;
  p.soundLabelAlpha = kSoundLabelAlpha, p.helpBoxAlpha = kHelpBoxAlpha;

  addBackLayer([this] { return ratePromptOpen(); }, [this] { answerRatePrompt(false); });
  addBackLayer([this] { return live_->settingsOpen(); }, [this] { closeMicSettings(); });
  addBackLayer([this] { return demoRunning(); }, [this] { endDemo(); });
}

// ---- showing and leaving ----

bool SceneSwype::routinePractice() const { return sequencer_->routinePractice(); }

bool SceneSwype::demoRunning() const { return demo_->running(); }

std::string SceneSwype::titleText() const { return title_ ? title_->text() : ""; }
std::string SceneSwype::helpText() const { return helpShown_; }

void SceneSwype::setHelpLines(const std::string& text) {
  helpShown_ = text;
  helpBlockW_ = layoutLineBlock(ctx_.rt, *helpText_, text, {.size = kHelpTextSize});
  if (demo_) demo_->setHelpBlockWidth(helpBlockW_);
}

bool SceneSwype::firstVisit() const { return !ctx_.mydata.singerdata || !ctx_.mydata.singerdata->swypehelp; }

void SceneSwype::willAppear() {
  sequencer_->beginVisit();
  live_->beginVisit();
  visit_.begin();
  setTitle();
  title_->x = W_ / 2;
  if (ratePrompt_) ratePrompt_->reset();
  demo_->prepare(routinePractice());
  helpBox_->isVisible = helpText_->isVisible = !firstVisit();
  // The screen that opened this one is built afresh when the singer returns.
  discard(routinePractice() ? scene::sceneroutines.name : scene::sceneopt.name);
}

void SceneSwype::didAppear() {
  // Listening first, so that the preview's notes are heard too.
  if (ctx_.mydata.singerdata && livePitchOn(*ctx_.mydata.singerdata)) live_->startListening(false);
  showSoundButton();
  helpBox_->isVisible = helpText_->isVisible = true;
  if (firstVisit()) {
    setHelpLines(kManualHelp);
    demo_->restart();
  } else {
    drawPattern();
    sequencer_->previewScale();
    showHelpText(kManualHelp);
  }
}

void SceneSwype::willDisappear() {
  Runtime& rt = ctx_.rt;
  live_->stopListening();
  sequencer_->stopPractice();
  rt.cancelTimer(redrawTimer_);
  if (demoRunning()) {
    // Left while the demonstration ran: its parts go without ending it.
    cancelScreenAnimations();
    finishDemoCommon();
  }
  demo_->cancel();
  rt.tweens().cancel(helpText_.get());
  helpText_->isVisible = false;
  tintPanel(Tint::Idle);
  rt.tweens().cancel(panel_.get());
  panel_->alpha = kIdlePanelAlpha;
  setHelpBoxColour(false);
  if (auto* box = demo_->parts().demoButton->box()) box->fill = Paint::solid(theme::blue());
  dots_->hideAll();
  for (DisplayObject* o : {(DisplayObject*)soundBox_.get(), (DisplayObject*)learnIcon_.get(), (DisplayObject*)soundLabel_.get()})
    o->isVisible = false;
  visit_.account(live_->visitAccuracy());
  if (ctx_.sound) ctx_.sound->stopAll();
}

void SceneSwype::leavePractice() {
  if (demoRunning()) {
    endDemo();
    return;
  }
  if (ratePromptOpen() || ctx_.rt.scenes().transitioning()) return;
  if (ratePrompt_->countVisit(visit_.secondsSoFar())) {
    showRatePrompt();
    return;
  }
  goBackFromPractice(true);
}

void SceneSwype::goBackFromPractice(bool setScaleIndex) {
  const Transition slide{Effect::SlideFromLeft, 200};
  if (routinePractice()) {
    // The list is rebuilt and scrolled to the routine practised.
    goTo(scene::sceneroutines, RoutineListArgs{.justcreatedaroutine = args().justcreatedaroutine}, slide);
  } else {
    ScalePickerArgs back;
    if (setScaleIndex) back.passscaleindex = sequencer_->whichscale();
    goTo(scene::sceneopt, back, slide);
  }
}

void SceneSwype::openSoundReference() {
  const PracticeEntry* e = sequencer_->currentEntry();
  SoundRefArgs a;
  if (e && e->sound) a.passtosoundref = *e->sound;
  goTo(scene::scenesounds, a, {Effect::Fade, 200});
}

// ---- the rating prompt ----

void SceneSwype::showRatePrompt() {
  interruptListening();
  live_->setHidden(true);
  sequencer_->cancelTimers();
  ratePrompt_->open();
}

void SceneSwype::answerRatePrompt(bool rate) {
  ratePrompt_->answer(rate);
}

// ---- what the screen shows ----

void SceneSwype::setTitle() {
  const PracticeEntry* e = sequencer_->currentEntry();
  title_->setText(titleFor(e ? e->name : "", sequencer_->hasPreviousEntry(), sequencer_->hasNextEntry()));
  // Fourteen wide letters and both arrows are wider than the screen: the
  // title shrinks to fit, so the arrows stay in sight.
  title_->setSize(kTitleSize);
  const float room = W_ - 2 * kTitleMargin;
  if (title_->width > room) title_->setSize(std::floor(kTitleSize * room / title_->width));
}

void SceneSwype::slideTitleIn(int delta) {
  setTitle();
  ctx_.rt.tweens().cancel(title_.get());
  title_->x = delta > 0 ? 1.5f * W_ : -0.5f * W_;
  ctx_.rt.transitionTo(title_, {.x = W_ / 2, .time = 200});
}

void SceneSwype::showSoundButton() {
  const PracticeEntry* e = sequencer_->currentEntry();
  soundLabel_->setText(e && e->sound ? *e->sound : "sound reference");
  for (DisplayObject* o : {(DisplayObject*)soundBox_.get(), (DisplayObject*)learnIcon_.get(), (DisplayObject*)soundLabel_.get()})
    o->isVisible = true;
  ctx_.rt.markDirty();
}

void SceneSwype::drawPattern() {
  ctx_.rt.cancelTimer(redrawTimer_);
  const PracticeEntry* e = sequencer_->currentEntry();
  LivePitchView::Pattern shape = dots_->draw(e ? &e->pattern : nullptr);
  if (e) live_->setPattern(std::move(shape));  // the sung trace is drawn over the same dots
  ctx_.rt.markDirty();
}

void SceneSwype::highlightStep(int step, double popMs) {
  if (step == 1) ctx_.rt.cancelTimer(redrawTimer_);
  dots_->highlight(step, popMs);
}

void SceneSwype::unhighlightStep(int step) { dots_->unhighlight(step); }

void SceneSwype::repetitionEnded(double redrawAfterMs) {
  Runtime& rt = ctx_.rt;
  live_->repetitionEnded();
  rt.cancelTimer(redrawTimer_);
  redrawTimer_ = rt.performWithDelay(redrawAfterMs, [this](const TimerEvent&) {
    // A repetition begun meanwhile keeps its lit dot.
    if (!sequencer_->playing()) drawPattern();
  });
}

void SceneSwype::redrawPattern() { drawPattern(); }

void SceneSwype::cadencePlayed(double popMs) { dots_->popAll(popMs); }

void SceneSwype::showNoteName(int key) {
  const auto& names = ctx_.mydata.notenames;
  const size_t i = size_t(kHighestKey - key);  // the table lists keys from the top down
  noteName_->setText(names.size() == size_t(kHighestKey) && i < names.size() ? names[i] : shortNoteName(key));
  ctx_.rt.tweens().cancel(noteName_.get());
  noteName_->y = 0.40f * H_;
  noteName_->alpha = 1;
  ctx_.rt.transitionTo(noteName_, {.y = 0.25f * H_, .alpha = 0.f, .time = 400});
}

void SceneSwype::showHelpText(const std::string& text) {
  setHelpLines(text);
  ctx_.rt.tweens().cancel(helpText_.get());
  helpText_->x = helpX_;
  helpText_->xScale = helpText_->yScale = 1;
  helpText_->y = helpY_ + 0.05f * H_;
  helpText_->alpha = 0;
  ctx_.rt.transitionTo(helpText_, {.y = helpY_, .alpha = 1.f, .time = 400});
}

void SceneSwype::showBoundMessage(const std::string& message) {
  setHelpLines(message);
  ctx_.rt.tweens().cancel(helpText_.get());
  helpText_->x = helpX_;
  helpText_->xScale = helpText_->yScale = 1;
  helpText_->alpha = 1;
  helpText_->y = helpY_ + 0.05f * H_;
  ctx_.rt.transitionTo(helpText_, {.y = helpY_, .time = 300, .easing = Easing::OutElastic});
}

void SceneSwype::showHelpFor(bool autoplay) {
  const std::string text = autoplay ? kAutoplayHelp : kManualHelp;
  if (helpShown_ != text) showHelpText(text);
}

void SceneSwype::tintPanel(Tint t) {
  const bool gold = t == Tint::Autoplay;
  panel_->setFillColor(gold ? kAutoplayGold : kIdlePanel);
  ctx_.rt.tweens().cancel(panel_.get());
  panel_->alpha = kFlashAlpha;
  ctx_.rt.transitionTo(panel_, {.alpha = gold ? kAutoplayPanelAlpha : kIdlePanelAlpha, .time = kTintMs});
}

void SceneSwype::flashPanelGradient(bool up) {
  Color clear = kAutoplayGold;
  clear.a = 0;
  // The gold lies where the finger went.
  panel_->fill = Paint::gradient(clear, kAutoplayGold, up ? Paint::Direction::Up : Paint::Direction::Down);
  ctx_.rt.tweens().cancel(panel_.get());
  panel_->alpha = kFlashAlpha;
  // Then the flash fades away and the panel fades back into the state's tint,
  // so a manual screen never keeps autoplay's gold.
  ctx_.rt.transitionTo(panel_, {.alpha = kGradientFlashAlpha, .time = kTintMs, .onComplete = [this] {
                                  ctx_.rt.transitionTo(panel_, {.alpha = 0.f, .time = kTintMs / 2, .onComplete = [this] {
                                                                  settlePanelTint();
                                                                }});
                                }});
}

void SceneSwype::settlePanelTint() {
  const bool gold = sequencer_->autoplay();
  panel_->setFillColor(gold ? kAutoplayGold : kIdlePanel);
  ctx_.rt.tweens().cancel(panel_.get());
  panel_->alpha = 0;
  ctx_.rt.transitionTo(panel_, {.alpha = gold ? kAutoplayPanelAlpha : kIdlePanelAlpha, .time = kTintMs / 2});
}

void SceneSwype::setHelpBoxColour(bool gold) {
  helpBox_->setFillColor(gold ? kAutoplayGold : theme::blue());
  ctx_.rt.markDirty();
}

void SceneSwype::autoplayChanged(bool on) {
  if (!on) interruptListening();  // the repetition under way stops here
  tintPanel(on ? Tint::Autoplay : Tint::Idle);
  setHelpBoxColour(on);
  if (demoRunning()) return;  // the demonstration shows its own texts
  showHelpText(on ? kAutoplayHelp : kManualHelp);
}

void SceneSwype::autoplayRepetitionStarted() { tintPanel(Tint::Autoplay); }

void SceneSwype::previewStarted() { flashPreview(); }

void SceneSwype::flashPreview() {
  Runtime& rt = ctx_.rt;
  rt.tweens().cancel(previewBar_.get());
  previewBar_->alpha = 1;
  rt.transitionTo(previewBar_, {.alpha = kPreviewBarAlpha, .time = 400});
  // The word shrinks in, turns gold and fades.
  rt.tweens().cancel(previewWord_.get());
  previewWord_->setFillColor(theme::blue());
  previewWord_->alpha = 1;
  previewWord_->xScale = previewWord_->yScale = 3;
  rt.transitionTo(previewWord_, {.xScale = 1.f, .yScale = 1.f, .time = 300, .onComplete = [this] {
                                   previewWord_->setFillColor(theme::brightGold());
                                 }});
  rt.transitionTo(previewWord_, {.alpha = 0.f, .time = 1200});
}

void SceneSwype::entryChanged(int delta) {
  tintPanel(Tint::Idle);
  slideTitleIn(delta);
  drawPattern();
  showSoundButton();
}

void SceneSwype::sungSampleStarted(const std::string&) {
  ctx_.rt.tweens().cancel(soundBox_.get());
  soundBox_->alpha = 1;
  ctx_.rt.transitionTo(soundBox_, {.alpha = kSoundBoxAlpha, .time = 400});
}

// ---- gestures ----

void SceneSwype::handleGesture(float xStart, float yStart, float x, float y) {
  if (demoRunning() || ratePromptOpen()) return;
  const float dx = std::fabs(x - xStart), dy = std::fabs(y - yStart);
  const bool tap = dx < kTapSlop && dy < kTapSlop;
  if (tap) {
    // Taps on the PREVIEW and sound buttons run only their own actions.
    auto on = [&](const DisplayPtr& o) { return o->isVisible && o->containsContentPoint({x, y}); };
    if (on(previewBar_)) {
      sequencer_->previewScale();
      return;
    }
    if (on(soundBox_)) {
      openSoundReference();
      return;
    }
  }
  Native* native = ctx_.native;
  if (dy > dx || tap) {
    sequencer_->cancelSungSample();
    dots_->resetAll();
    if (native) native->vibrate();
    if (yStart - y > kSwipeSlop) {
      flashPanelGradient(true);
      sequencer_->stepUp();
    } else if (y - yStart > kSwipeSlop) {
      flashPanelGradient(false);
      sequencer_->stepDown();
    } else if (tap) {
      sequencer_->toggleAutoplay();
    }
    return;
  }
  // Any swipe cancels a pending sung sample, even one that leads nowhere.
  sequencer_->cancelSungSample();
  if (native) native->vibrate();
  if (xStart - x > kSwipeSlop && sequencer_->hasNextEntry()) sequencer_->changeScale(+1);
  else if (x - xStart > kSwipeSlop && sequencer_->hasPreviousEntry()) sequencer_->changeScale(-1);
}

// ---- the demonstration ----

void SceneSwype::runDemo() { demo_->run(); }

// The demonstration's first step: the practice halted and the manual mode's
// look, which it explains, whatever the screen showed (the autoplay text, a
// bound message).
void SceneSwype::beginDemo() {
  demo_->parts().overlay->isVisible = true;  // first: turning autoplay off leaves the help text alone now
  interruptListening();
  live_->setHidden(true);
  closeMicSettings();
  sequencer_->halt();
  if (helpShown_ != kManualHelp) setHelpLines(kManualHelp);
  setHelpBoxColour(false);
  ctx_.rt.tweens().cancel(panel_.get());
  panel_->setFillColor(kIdlePanel);
  panel_->alpha = kIdlePanelAlpha;
  drawPattern();
  if (auto* box = demo_->parts().demoButton->box()) box->fill = Paint::solid(theme::brightGold());
}

void SceneSwype::cancelScreenAnimations() {
  std::function<void(DisplayObject&)> walk = [&](DisplayObject& o) {
    ctx_.rt.tweens().cancel(&o);
    if (o.isGroup())
      for (auto& c : static_cast<Group&>(o).children()) walk(*c);
  };
  walk(view());
}

// The demonstration's parts gone, the rest in its normal look.
void SceneSwype::finishDemoCommon() {
  demo_->restParts();
  live_->setHidden(false);
  ctx_.rt.markDirty();
}

void SceneSwype::endDemo() {
  cancelScreenAnimations();
  demo_->cancel();
  if (auto& p = ctx_.mydata.singerdata) {
    p->swypehelp = true;
    saveSingerdata(ctx_.store, *p);
  }
  setHelpBoxColour(false);
  panel_->setFillColor(kIdlePanel);
  panel_->alpha = kIdlePanelAlpha;
  demo_->settleParts(100);
  sequencer_->previewScale();
}

// ---- live pitch ----

void SceneSwype::repetitionStarted() { live_->repetitionStarted(); }
void SceneSwype::noteSounded(int step, int key, double stepMs) { live_->noteSounded(step, key, stepMs); }
void SceneSwype::interruptListening() { live_->interrupt(); }
void SceneSwype::toggleLivePitch() { live_->toggle(); }
void SceneSwype::openMicSettings() { live_->openSettings(); }
void SceneSwype::runLatencyCheck() { live_->runLatencyCheck(); }
void SceneSwype::closeMicSettings() {
  if (live_) live_->closeSettings();
}

}  // namespace trillora
