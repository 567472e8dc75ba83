#include "practice/sceneswype.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "app/theme.h"
#include "catalogue/notes.h"
#include "catalogue/profile.h"
#include "catalogue/storedfiles.h"
#include "platform/audio/sound.h"
#include "platform/native/native.h"

namespace trillora {

const char* const SceneSwype::kManualHelp =
    "SWIPE up/down to practice the scale.\n\nSWIPE left/right to advance scales.\n\nTAP to turn on autoplay.";
const char* const SceneSwype::kAutoplayHelp =
    "SWIPE up/down to change direction.\n\nSWIPE left/right to advance scales.\n\nTAP to turn off autoplay.";

namespace {

const char* kWidestHelpLine = "SWIPE up/down to practice the scale.";
constexpr float kTitleSize = 22, kTitleMargin = 8;

}  // namespace

SceneSwype::SceneSwype(AppContext& ctx)
    : ScreenWith(ctx),
      sequencer_(std::make_unique<Sequencer>(ctx, clock(), *this, mutableArgs())),
      visit_(ctx, *sequencer_, args()),
      demo_(std::make_unique<SwypeDemo>(ctx.rt, clock(), SwypeDemo::Hooks{.begin = [this] { beginDemo(); },
                                                                 .storeSeen = [this] { storeDemoSeen(); },
                                                                 .finish = [this] { finishDemo(); }})) {}

void SceneSwype::teardown() {
  // Discarded while another screen shows (the sharing center after an
  // import): leaving already stopped the practice, and that screen's sounds
  // play on; the base stops this screen's timers.
  if (live_) live_->stopListening();
}

// The name is cut to kTitleBytes, counted in bytes, and the arrows are added after the cut, so a
// long name cannot push them out. "Major" with a neighbour on both sides becomes "< scale: Major
// >".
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

  panel_ = std::make_unique<StatePanel>(rt, clock(), [this] { return sequencer_->autoplay(); });
  panel_->build(v, W, H);

  title_ = rt.newText(v, " ", W / 2, 0.047f * H, theme::kBoldFont, kTitleSize, 0, TextAlign::Center);
  title_->setFillColor(theme::white());

  noteName_ = rt.newText(v, " ", W / 2, 0.40f * H, theme::kBoldFont, 120, 0, TextAlign::Center);
  noteName_->setFillColor(theme::white());
  noteName_->alpha = 0;

  preview_ = std::make_unique<PreviewBar>(rt, clock(), W, H);
  preview_->buildWord(v);

  // Live pitch: the needle and the MIC button in the panel, under the
  // demonstration's overlay.
  live_ = std::make_unique<LivePitchPanel>(ctx_, clock(), *sequencer_, W, H, [this] { return demoRunning() || ratePromptOpen(); });
  live_->buildPanelParts(v);

  demo_->buildOverlay(v, W, H);

  // The PREVIEW bar with the note display inside it (the dots span 11.5% to
  // about 18.8% of the height).
  preview_->buildBar(v);
  dots_ = std::make_unique<NoteDots>(rt, clock(), W, H);
  dots_->build(v);
  live_->buildTrace(v);

  // The sound button (routine practice) or the "sound reference" button.
  sound_ = std::make_unique<SoundButton>(rt, clock());
  sound_->build(v, W / 2, 0.645f * H, 0.8f * W, std::min(48.f, 0.07f * H));

  help_ = std::make_unique<PracticeHelp>(rt, clock(), W, H, [this](float w) { demo_->setHelpBlockWidth(w); });
  // The help box between the sound button and the BACK bar, whatever the screen's shape.
  help_->build(v, 0.8f * H, sound_->bottom() + 4, 0.9f * H - 4, kWidestHelpLine, kManualHelp);

  // The demonstration's labels lie between the PREVIEW bar and the sound button.
  demo_->buildLabels(v, 0.218f * H, sound_->top() - 4);
  demo_->buildButton(v, *help_->box(), [this] {
    if (demoRunning()) endDemo();
    else demo_->restart();
  });

  // The BACK bar: the bottom tenth.
  backBar_ = newRect(v, W / 2, 0.95f * H, W, 0.1f * H);
  backBar_->name = "backBar";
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

  ratePrompt_ = std::make_unique<RatePrompt>(ctx_, v, clock(), [this] { goBackFromPractice(false); });
  ratePrompt_->buildIfDue();

  SwypeDemoParts& p = demo_->parts();
  p.helpBox = help_->box(), p.helpText = help_->lines(), p.backLabel = backLabel_;
  p.previewBar = preview_->bar(), p.volumeIcon = preview_->icon(), p.learnIcon = sound_->icon();
  p.soundBox = sound_->box(), p.soundLabel = sound_->label();
  p.helpX = help_->linesX(), p.helpY = help_->linesY(), p.helpBoxY = help_->box()->y, p.helpBlockWidth = help_->blockWidth();
  p.previewBarAlpha = PreviewBar::kBarAlpha, p.iconAlpha = PreviewBar::kIconAlpha;
  p.soundBoxAlpha = SoundButton::kBoxAlpha, p.soundLabelAlpha = SoundButton::kLabelAlpha;
  p.helpBoxAlpha = PracticeHelp::kBoxAlpha;

  addBackLayer([this] { return ratePromptOpen(); }, [this] { answerRatePrompt(false); });
  addBackLayer([this] { return live_->settingsOpen(); }, [this] { live_->closeSettings(); });
  addBackLayer([this] { return demoRunning(); }, [this] { endDemo(); });
}

// ---- showing and leaving ----

bool SceneSwype::routinePractice() const { return sequencer_->routinePractice(); }

bool SceneSwype::demoRunning() const { return demo_->running(); }

std::string SceneSwype::titleText() const { return title_ ? title_->text() : ""; }
std::string SceneSwype::helpText() const { return help_ ? help_->text() : ""; }

// A missing profile counts as a first visit. Nothing can then record that the demonstration was
// seen, so it starts again on the next visit.
bool SceneSwype::firstVisit() const { return !ctx_.mydata.singerdata || !ctx_.mydata.singerdata->swypehelp; }

void SceneSwype::willAppear() {
  sequencer_->beginVisit();
  live_->beginVisit();
  visit_.begin();
  setTitle();
  title_->x = W_ / 2;
  ratePrompt_->reset();
  demo_->prepare(routinePractice());
  help_->setVisible(!firstVisit());
  // The screen that opened this one is built afresh when the singer returns.
  discard(routinePractice() ? scene::sceneroutines.name : scene::sceneopt.name);
}

void SceneSwype::didAppear() {
  // Listening first, so that the preview's notes are heard too.
  if (live_->wanted()) live_->startListening(false);
  showSoundButton();
  help_->setVisible(true);
  if (firstVisit()) {
    help_->setLines(kManualHelp);
    demo_->restart();
  } else {
    drawPattern();
    sequencer_->previewScale();
    showHelpText(kManualHelp);
  }
}

// The base has stopped every timer and tween: what they left halfway settles.
void SceneSwype::willDisappear() {
  live_->stopListening();
  live_->settle();
  preview_->settle();
  sequencer_->stopPractice();
  settleDemo();
  settleNoteName();
  help_->hideLines();
  panel_->rest();
  help_->setGold(false);
  dots_->hideAll();
  sound_->hide();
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
  if (routinePractice()) {
    // The list is rebuilt and scrolled to the routine practised.
    goTo(scene::sceneroutines, RoutineListArgs{.justcreatedaroutine = args().justcreatedaroutine}, transition::back);
  } else {
    ScalePickerArgs back;
    if (setScaleIndex) back.passscaleindex = sequencer_->whichscale();
    goTo(scene::sceneopt, back, transition::back);
  }
}

void SceneSwype::openSoundReference() {
  const PracticeEntry* e = sequencer_->currentEntry();
  SoundRefArgs a;
  if (e && e->sound) a.passtosoundref = *e->sound;
  goTo(scene::scenesounds, a, transition::open);
}

// ---- the rating prompt ----

void SceneSwype::showRatePrompt() {
  live_->interrupt();
  live_->setHidden(true);
  sequencer_->cancelTimers();
  ratePrompt_->open();
}

void SceneSwype::answerRatePrompt(bool rate) { ratePrompt_->answer(rate); }

// ---- what the screen shows ----

void SceneSwype::setTitle() {
  const PracticeEntry* e = sequencer_->currentEntry();
  title_->setText(titleFor(e ? e->name : "", sequencer_->hasPreviousEntry(), sequencer_->hasNextEntry()));
  // Fourteen wide letters and both arrows are wider than the screen: the
  // title shrinks to fit, so the arrows stay in sight.
  title_->setSize(kTitleSize);
  // The width must be measured at the full size, which is why the size is set back just before;
  // otherwise one long title would leave the next ones small. With W at 320 the room is 304, and a
  // title 380 wide gets floor(22 × 304 / 380) = 17. Rounding down keeps it inside the room.
  const float room = W_ - 2 * kTitleMargin;
  if (title_->width > room) title_->setSize(std::floor(kTitleSize * room / title_->width));
}

void SceneSwype::slideTitleIn(int delta) {
  setTitle();
  ctx_.rt.tweens().cancel(title_.get());
  title_->x = delta > 0 ? 1.5f * W_ : -0.5f * W_;
  tween(title_, {.x = W_ / 2, .time = 200});
}

void SceneSwype::showSoundButton() {
  const PracticeEntry* e = sequencer_->currentEntry();
  sound_->show(e ? e->sound : std::nullopt);
}

void SceneSwype::drawPattern() {
  clock().cancel(redrawTimer_);
  const PracticeEntry* e = sequencer_->currentEntry();
  LivePitchView::Pattern shape = dots_->draw(e ? &e->pattern : nullptr);
  if (e) live_->setPattern(std::move(shape));  // the sung trace is drawn over the same dots
}

void SceneSwype::highlightStep(int step, double popMs) {
  if (step == 1) clock().cancel(redrawTimer_);
  dots_->highlight(step, popMs);
}

void SceneSwype::unhighlightStep(int step) { dots_->unhighlight(step); }

void SceneSwype::repetitionEnded(double redrawAfterMs) {
  live_->repetitionEnded();
  clock().cancel(redrawTimer_);
  redrawTimer_ = startTimer(redrawAfterMs, [this](const TimerEvent&) {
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
  tween(noteName_, {.y = 0.25f * H_, .alpha = 0.f, .time = 400});
}

// A note name whose fade the hide cut short is gone, as the fade leaves it.
void SceneSwype::settleNoteName() { noteName_->alpha = 0; }

void SceneSwype::showHelpText(const std::string& text) { help_->riseIn(text); }
void SceneSwype::showBoundMessage(const std::string& message) { help_->bounceIn(message); }

void SceneSwype::showHelpFor(bool autoplay) {
  const std::string text = autoplay ? kAutoplayHelp : kManualHelp;
  if (help_->text() != text) showHelpText(text);
}

void SceneSwype::autoplayChanged(bool on) {
  if (!on) live_->interrupt();  // the repetition under way stops here
  panel_->tint(on);
  help_->setGold(on);
  if (demoRunning()) return;  // the demonstration shows its own texts
  showHelpText(on ? kAutoplayHelp : kManualHelp);
}

void SceneSwype::autoplayRepetitionStarted() { panel_->tint(true); }
void SceneSwype::previewStarted() { preview_->flash(livePitch() && livePitch()->listening()); }

void SceneSwype::entryChanged(int delta) {
  panel_->tint(false);
  slideTitleIn(delta);
  drawPattern();
  showSoundButton();
}

void SceneSwype::sungSampleStarted(const std::string&) {
  sound_->glow();
}

// ---- gestures ----

void SceneSwype::handleGesture(float xStart, float yStart, float x, float y) {
  if (demoRunning() || ratePromptOpen()) return;
  const float dx = std::fabs(x - xStart), dy = std::fabs(y - yStart);
  const bool tap = dx < kTapSlop && dy < kTapSlop;
  if (tap) {
    // Taps on the PREVIEW and sound buttons run only their own actions.
    auto on = [&](const DisplayPtr& o) { return o->isVisible && o->containsContentPoint({x, y}); };
    if (on(preview_->bar())) {
      sequencer_->previewScale();
      return;
    }
    if (on(sound_->box())) {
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
      panel_->flashGradient(true);
      sequencer_->stepUp();
    } else if (y - yStart > kSwipeSlop) {
      panel_->flashGradient(false);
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
  live_->interrupt();
  live_->setHidden(true);
  live_->closeSettings();
  sequencer_->halt();
  if (help_->text() != kManualHelp) help_->setLines(kManualHelp);
  help_->setGold(false);
  panel_->rest();
  drawPattern();
  demo_->lightButton(true);
}

void SceneSwype::storeDemoSeen() {
  if (auto& p = ctx_.mydata.singerdata) {
    p->swypehelp = true;
    saveSingerdata(ctx_.store, *p);
  }
}

// Visits the whole tree below the view and stops transitions where they stand. Parts may be left
// half moved or half faded, so a caller has to put back the ones that matter to it.
void SceneSwype::cancelScreenAnimations() {
  // A std::function and not a plain lambda, because it has to call itself for the children of a
  // group.
  std::function<void(DisplayObject&)> walk = [&](DisplayObject& o) {
    ctx_.rt.tweens().cancel(&o);
    if (o.isGroup())
      for (auto& c : static_cast<Group&>(o).children()) walk(*c);
  };
  walk(view());
}

// Left while the demonstration ran (not ending it: it is not stored as seen)
// or while its parts settled after it ended: every part it moves rests.
void SceneSwype::settleDemo() {
  if (demoRunning()) finishDemoCommon();
  else demo_->restParts();
  demo_->cancel();
}

// The demonstration's parts gone, the rest in its normal look.
void SceneSwype::finishDemoCommon() {
  demo_->restParts();
  live_->setHidden(false);
}

void SceneSwype::finishDemo() {
  finishDemoCommon();
  sequencer_->previewScale();
}

void SceneSwype::endDemo() {
  cancelScreenAnimations();
  demo_->cancel();
  storeDemoSeen();
  help_->setGold(false);
  panel_->rest();
  demo_->settleParts(100);
  sequencer_->previewScale();
}

// ---- live pitch ----

void SceneSwype::repetitionStarted() { live_->repetitionStarted(); }
void SceneSwype::noteSounded(int step, int key, double stepMs) { live_->noteSounded(step, key, stepMs); }

}  // namespace trillora
