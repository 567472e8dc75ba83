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
const char* const SceneSwype::kDemoText = "{\ntap for scale preview\n\n\n\n\n\ntap for sound help\n}";

namespace {

// The microphone settings' lines.
const char* kCheckIntro = "CHECK plays three clicks and listens for them: keep quiet for two seconds.";
const char* kCheckListening = "Listening for the clicks...";
const char* kCheckMeasured = "Measured and saved: the notes are judged with it.";
const char* kCheckFailed = "The clicks were not heard: turn the sound up and try again.";
const char* kClickFile = "micclick.wav";

const char* kWidestHelpLine = "SWIPE up/down to practice the scale.";
const char* kRateText =
    "Great reviews ensure we're able to continue providing you with new features & updates in the future. Would you "
    "like to rate the app?";

// Tints of the state panel and the help box.
const Color kIdlePanel = theme::practicePanel();
const Color kAutoplayGold = theme::autoplayGold();
constexpr float kIdlePanelAlpha = 0.125f, kAutoplayPanelAlpha = 0.25f, kFlashAlpha = 0.5f;
constexpr float kGradientFlashAlpha = 0.375f;
constexpr double kTintMs = 400;
// The dots of the note display.
const Color kDotBlue = theme::dotBlue();
const Color kDotGold = theme::gold();
const char* kDotStroke = "graphic/stroke.png";
const char* kDotStrokeLit = "graphic/stroke2.png";
// The parts that dim when idle and light up for the demonstration.
constexpr float kPreviewBarAlpha = 0.5f, kIconAlpha = 0.75f, kSoundBoxAlpha = 0.5f, kSoundLabelAlpha = 0.75f;
constexpr float kHelpBoxAlpha = 0.25f;
constexpr float kHelpTextSize = 14;
constexpr float kTitleSize = 22, kTitleMargin = 8;
constexpr float kHandWidth = SwypeDemo::kHandWidth, kHandHeight = SwypeDemo::kHandHeight;

}  // namespace

SceneSwype::SceneSwype(AppContext& ctx)
    : ScreenWith(ctx),
      sequencer_(std::make_unique<Sequencer>(ctx, *this, mutableArgs())),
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
  stopListening();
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

std::string SceneSwype::ratePagePath(const std::string& store) {
  if (store == "apple") return "/applemob/";
  if (store == "amazon") return "/amazonmob/";
  if (store == "google") return "/playmob/";
  return "/";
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
  if (ctx_.capture) live_ = std::make_unique<LivePitch>(*ctx_.capture, rt.log(), ctx_.sound ? ctx_.sound->latencyMs() : 0, ctx_.sound);
  liveView_ = std::make_unique<LivePitchView>(rt, W, H,
                                              LivePitchView::Hooks{.toggle = [this] { toggleLivePitch(); },
                                                                   .openSettings = [this] { openMicSettings(); },
                                                                   .check = [this] { runLatencyCheck(); },
                                                                   .closeSettings = [this] { closeMicSettings(); }});
  liveView_->buildPanelParts(v);

  // The demonstration's overlay: what it shows lies above it.
  demoOverlay_ = newRect(v, W / 2, H / 2, W, H);
  demoOverlay_->setFillColor(theme::black());
  demoOverlay_->swallowTouches();
  demoOverlay_->alpha = 0;
  demoOverlay_->isVisible = false;

  // The PREVIEW bar with the note display inside it (the dots span 11.5% to
  // about 18.8% of the height).
  previewBar_ = newRoundedRect(v, W / 2, 0.152f * H, 0.9f * W, 0.118f * H, 12);
  previewBar_->setFillColor(theme::blue());
  previewBar_->alpha = kPreviewBarAlpha;
  const float icon = std::min(36.f, 0.07f * H);
  volumeIcon_ = newImage(v, "graphic/volume.png", 0.05f * W + 10 + icon / 2, 0.152f * H, icon, icon);
  volumeIcon_->alpha = kIconAlpha;
  dotLayer_ = newGroup(v);
  for (int i = 0; i < kDots; ++i) {
    dots_[size_t(i)] = newCircle(*dotLayer_, 0, 0, W / 200);
    setDotNormal(*dots_[size_t(i)]);
    dots_[size_t(i)]->isVisible = false;
  }
  liveView_->buildTrace(v, W / 2, 0.152f * H, 0.9f * W, 0.118f * H);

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

  // The demonstration's labels, in the space between the PREVIEW bar and the
  // sound button: the phrases on the second and the eighth of nine lines.
  const float demoTop = 0.218f * H, demoBottom = soundY - soundH / 2 - 4;
  const float lineAt20 = m.lineHeight(theme::kFont, 20);
  const float demoSize = std::clamp(20 * (demoBottom - demoTop) / 9 / lineAt20, 12.f, 26.f);
  demoText_ = newGroup(v);
  demoText_->x = W / 2;
  demoText_->y = (demoTop + demoBottom) / 2;
  layoutLineBlock(rt, *demoText_, kDemoText,
                  {.size = demoSize, .color = theme::brightGold(), .font = theme::kBoldFont, .align = TextAlign::Center});
  demoText_->isVisible = false;

  Button::Options demo;
  demo.width = 52;
  demo.height = 22;
  demo.cornerRadius = 6;
  demo.x = W / 2 + helpBox_->width / 2 - demo.width / 2 - 8;
  demo.y = helpBoxY_ + helpBox_->height / 2 - demo.height / 2 - 6;
  demo.tapWidth = W / 4;
  demo.tapHeight = 0.09f * H;
  demo.fill = Paint::solid(theme::blue());
  demo.label = "DEMO";
  demo.font = theme::kBoldFont;
  demo.fontSize = 12;
  demo.onTap = [this] {
    if (demoRunning()) endDemo();
    else demo_->restart();
  };
  demoButton_ = Button::create(rt, v, demo);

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

  Button::Options video;
  video.x = W / 2;
  video.y = 0.95f * H;
  video.width = 0.82f * W;
  video.height = std::min(44.f, 0.075f * H);
  video.cornerRadius = video.height / 2;
  video.fill = Paint::solid(theme::linkBlue());
  video.strokeColor = theme::brightGold();
  video.strokeWidth = 2;
  video.label = "VIDEO: working with scales";
  video.fontSize = 16;
  video.onTap = [this] {
    if (ctx_.native)
      ctx_.native->openUrl(ctx_.settings.get("website") + (routinePractice() ? "/vidroutines/" : "/vidscales/"));
  };
  videoButton_ = Button::create(rt, v, video);
  videoButton_->isVisible = false;

  hand_ = newImage(v, "graphic/hand.png", 0.8f * W, 0.65f * H, kHandWidth, kHandHeight);
  hand_->isVisible = false;

  liveView_->buildSettings(v);

  if (!ctx_.mydata.singerdata || ctx_.mydata.singerdata->ratecount != -1) buildRatePrompt();

  demo_->setParts({.overlay = demoOverlay_, .helpBox = helpBox_, .helpText = helpText_, .hand = hand_,
                   .videoButton = videoButton_, .demoText = demoText_, .backLabel = backLabel_,
                   .previewBar = previewBar_, .volumeIcon = volumeIcon_, .learnIcon = learnIcon_,
                   .soundBox = soundBox_, .soundLabel = soundLabel_, .width = W, .height = H, .helpX = helpX_,
                   .helpY = helpY_, .helpBoxY = helpBoxY_, .helpBlockWidth = helpBlockW_,
                   .previewBarAlpha = kPreviewBarAlpha, .iconAlpha = kIconAlpha, .soundBoxAlpha = kSoundBoxAlpha,
                   .soundLabelAlpha = kSoundLabelAlpha, .helpBoxAlpha = kHelpBoxAlpha});

  addBackLayer([this] { return ratePromptOpen(); }, [this] { answerRatePrompt(false); });
  addBackLayer([this] { return liveView_->settingsOpen(); }, [this] { closeMicSettings(); });
  addBackLayer([this] { return demoRunning(); }, [this] { endDemo(); });
}

void SceneSwype::buildRatePrompt() {
  ratePrompt_ = std::make_unique<PromptModal>(
      ctx_, view(), PromptSpec{"HAVE A SEC?", kRateText, "RATE!", "DECLINE", [this](bool rate) {
                                 if (rate && ctx_.native)
                                   ctx_.native->openUrl(ctx_.settings.get("website") +
                                                        ratePagePath(ctx_.native->device().targetStore));
                                 goBackFromPractice(false);
                               }});
}

// ---- showing and leaving ----

bool SceneSwype::routinePractice() const { return sequencer_->routinePractice(); }

// A visit lasts by the clock, time spent suspended included: only what the
// app schedules stops while it is away.
int SceneSwype::nowSeconds() const { return static_cast<int>(std::floor(ctx_.rt.hostTime() / 1000)); }

bool SceneSwype::demoRunning() const { return demoOverlay_ && demoOverlay_->isVisible; }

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
  if (liveView_) liveView_->beginVisit();
  shownAt_ = nowSeconds();
  setTitle();
  title_->x = W_ / 2;
  if (ratePrompt_) ratePrompt_->reset();
  {
    videoButton_->isVisible = false;
    videoButton_->setLabel(routinePractice() ? "VIDEO: training with routines" : "VIDEO: working with scales");
    hand_->isVisible = false;
    demoOverlay_->isVisible = false;
    demoText_->isVisible = false;
    demo_->cancel();
    helpBox_->isVisible = helpText_->isVisible = !firstVisit();
    // The screen that opened this one is built afresh when the singer returns.
    discard(routinePractice() ? scene::sceneroutines.name : scene::sceneopt.name);
  }
}

void SceneSwype::didAppear() {
  // Listening first, so that the preview's notes are heard too.
  if (ctx_.mydata.singerdata && livePitchOn(*ctx_.mydata.singerdata)) startListening(false);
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
  stopListening();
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
  if (auto* box = demoButton_->box()) box->fill = Paint::solid(theme::blue());
  for (auto& d : dots_) {
    rt.tweens().cancel(d.get());
    d->isVisible = false;
  }
  for (DisplayObject* o : {(DisplayObject*)soundBox_.get(), (DisplayObject*)learnIcon_.get(), (DisplayObject*)soundLabel_.get()})
    o->isVisible = false;
  accountVisit();
  if (ctx_.sound) ctx_.sound->stopAll();
}

void SceneSwype::accountVisit() {
  MyData& d = ctx_.mydata;
  const int spent = std::max(0, nowSeconds() - shownAt_);
  if (d.singerdata) {
    SingerProfile& p = *d.singerdata;
    p.seconds += spent;
    const int lowest = sequencer_->lowestSung(), highest = sequencer_->highestSung();
    if (highest > p.highest || p.highest == 0) p.highest = highest;
    if (lowest < p.lowest || p.lowest == 0) p.lowest = lowest;
    saveSingerdata(ctx_.store, p);
  }
  if (routinePractice() && spent >= kRoutineUsageSeconds && args().justcreatedaroutine) {
    d.routinelibrary.raiseUsage(ctx_.store, *args().justcreatedaroutine);
  }
  writeJournalEntry(spent);
}

void SceneSwype::writeJournalEntry(int spent) {
  if (spent <= 0) return;
  MyData& d = ctx_.mydata;
  JournalEntry e;
  std::tie(e.date, e.time) = localNow();
  e.seconds = spent;
  e.lowest = sequencer_->lowestSung();
  e.highest = sequencer_->highestSung();
  const auto& routines = d.routinelibrary.routines();
  if (const auto& i = args().justcreatedaroutine; routinePractice() && i && *i >= 1 && *i <= int(routines.size())) {
    const RoutineRecord& r = routines[size_t(*i - 1)];
    e.kind = "routine";
    e.name = r.name;
    e.hash = r.hash.value_or("");
  } else if (const PracticeEntry* p = sequencer_->currentEntry()) {
    e.kind = "scale";
    e.name = p->name;
    e.hash = p->hash.value_or("");
  }
  if (liveView_) e.accuracy = liveView_->visitAccuracy();
  practiceJournal(d, ctx_.store).add(ctx_.store, std::move(e));
}

void SceneSwype::leavePractice() {
  if (demoRunning()) {
    endDemo();
    return;
  }
  if (ratePromptOpen() || ctx_.rt.scenes().transitioning()) return;
  if (auto& p = ctx_.mydata.singerdata) {
    if (nowSeconds() - shownAt_ > kRatePromptSeconds && p->ratecount != -1) ++p->ratecount;
    if (p->ratecount > kRatePromptVisits) {
      p->ratecount = -1;
      saveSingerdata(ctx_.store, *p);
      showRatePrompt();
      return;
    }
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
  if (!ratePrompt_) buildRatePrompt();
  interruptListening();
  liveView_->setHidden(true);
  sequencer_->cancelTimers();
  ratePrompt_->open();
}

void SceneSwype::answerRatePrompt(bool rate) {
  if (ratePrompt_) ratePrompt_->answer(rate);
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

void SceneSwype::setDotNormal(Circle& dot) {
  ctx_.rt.tweens().cancel(&dot);
  dot.xScale = dot.yScale = 1;
  dot.setRadius(W_ / 200);
  dot.setFillColor(kDotBlue);
  dot.stroke = Paint::picture(kDotStroke);
  dot.strokeWidth = H_ / 125;
}

void SceneSwype::drawPattern() {
  ctx_.rt.cancelTimer(redrawTimer_);
  for (auto& d : dots_) {
    setDotNormal(*d);
    d->isVisible = false;
  }
  const PracticeEntry* e = sequencer_->currentEntry();
  if (!e) return;
  const int n = static_cast<int>(e->pattern.size());
  const float y0 = 0.735f * H_ - 0.546875f * H_;
  const float u = (y0 - 0.115f * H_) / 20;
  for (int i = 1; i <= std::min(n, kDots); ++i) {
    const int v = e->pattern[size_t(i - 1)];
    if (v == kHeldStep) continue;  // a held step leaves a gap
    Circle& d = *dots_[size_t(i - 1)];
    d.x = W_ / 4 + float(i) * W_ / (1.75f * float(n));
    d.y = y0 - (u * float(v) + 1);
    d.isVisible = true;
  }
  // The sung trace is drawn over the same dots.
  LivePitchView::Pattern shape;
  shape.spacing = W_ / (1.75f * float(std::max(n, 1)));
  shape.semitone = u;
  for (int i = 1; i <= std::min(n, kDots); ++i) {
    const Circle& d = *dots_[size_t(i - 1)];
    shape.dots.push_back(d.isVisible ? std::optional<Point>(Point{d.x, d.y}) : std::nullopt);
  }
  liveView_->setPattern(std::move(shape));
  ctx_.rt.markDirty();
}

void SceneSwype::highlightStep(int step, double popMs) {
  if (step < 1 || step > kDots) return;
  if (step == 1) {
    // A new repetition: whatever the last one left lit goes back to normal.
    ctx_.rt.cancelTimer(redrawTimer_);
    for (auto& d : dots_) setDotNormal(*d);
  }
  auto& dot = dots_[size_t(step - 1)];
  ctx_.rt.tweens().cancel(dot.get());
  dot->setFillColor(kDotGold);
  dot->stroke = Paint::picture(kDotStrokeLit);
  dot->xScale = dot->yScale = 1;
  ctx_.rt.transitionFrom(dot, {.xScale = 2.f, .yScale = 2.f, .time = popMs});
}

void SceneSwype::unhighlightStep(int step) {
  if (step >= 1 && step <= kDots) setDotNormal(*dots_[size_t(step - 1)]);
}

void SceneSwype::repetitionEnded(double redrawAfterMs) {
  Runtime& rt = ctx_.rt;
  if (live_) live_->repetitionEnded();
  rt.cancelTimer(redrawTimer_);
  redrawTimer_ = rt.performWithDelay(redrawAfterMs, [this](const TimerEvent&) {
    // A repetition begun meanwhile keeps its lit dot.
    if (!sequencer_->playing()) drawPattern();
  });
}

void SceneSwype::redrawPattern() { drawPattern(); }

void SceneSwype::cadencePlayed(double popMs) {
  for (auto& d : dots_) {
    if (!d->isVisible) continue;
    setDotNormal(*d);
    ctx_.rt.transitionFrom(d, {.xScale = 2.f, .yScale = 2.f, .time = popMs});
  }
}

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
    for (auto& d : dots_) setDotNormal(*d);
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
  demoOverlay_->isVisible = true;  // first: turning autoplay off leaves the help text alone now
  interruptListening();
  liveView_->setHidden(true);
  closeMicSettings();
  sequencer_->halt();
  if (helpShown_ != kManualHelp) setHelpLines(kManualHelp);
  setHelpBoxColour(false);
  ctx_.rt.tweens().cancel(panel_.get());
  panel_->setFillColor(kIdlePanel);
  panel_->alpha = kIdlePanelAlpha;
  drawPattern();
  if (auto* box = demoButton_->box()) box->fill = Paint::solid(theme::brightGold());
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
  demoOverlay_->isVisible = false;
  liveView_->setHidden(false);
  demoOverlay_->alpha = 0;
  hand_->isVisible = false;
  videoButton_->isVisible = false;
  demoText_->isVisible = false;
  if (auto* box = demoButton_->box()) box->fill = Paint::solid(theme::blue());
  previewBar_->alpha = kPreviewBarAlpha;
  volumeIcon_->alpha = learnIcon_->alpha = kIconAlpha;
  soundBox_->alpha = kSoundBoxAlpha;
  soundLabel_->alpha = kSoundLabelAlpha;
  backLabel_->alpha = 1;
  backLabel_->xScale = backLabel_->yScale = 1;
  helpBox_->alpha = kHelpBoxAlpha;
  helpBox_->xScale = helpBox_->yScale = 1;
  helpText_->x = helpX_;
  helpText_->y = helpY_;
  helpText_->alpha = 1;
  helpText_->xScale = helpText_->yScale = 1;
  ctx_.rt.markDirty();
}

void SceneSwype::endDemo() {
  Runtime& rt = ctx_.rt;
  cancelScreenAnimations();
  demo_->cancel();
  if (auto& p = ctx_.mydata.singerdata) {
    p->swypehelp = true;
    saveSingerdata(ctx_.store, *p);
  }
  setHelpBoxColour(false);
  panel_->setFillColor(kIdlePanel);
  panel_->alpha = kIdlePanelAlpha;
  if (auto* box = demoButton_->box()) box->fill = Paint::solid(theme::blue());
  // The overlay goes at once; the other parts settle over 100 ms.
  demoOverlay_->isVisible = false;
  demoOverlay_->alpha = 0;
  const double settle = 100;
  auto vanish = [&](const DisplayPtr& o, TweenParams p) {
    p.time = settle;
    p.onComplete = [o] { o->isVisible = false; };
    rt.transitionTo(o, std::move(p));
  };
  vanish(videoButton_, {.xScale = 0.125f, .yScale = 0.125f, .alpha = 0.f});
  vanish(demoText_, {.alpha = 0.f});
  vanish(hand_, {.x = 0.8f * W_, .y = 0.65f * H_, .xScale = 2.f, .yScale = 2.f, .alpha = 0.f});
  rt.transitionTo(backLabel_, {.xScale = 1.f, .yScale = 1.f, .alpha = 1.f, .time = settle});
  rt.transitionTo(helpText_, {.x = helpX_, .y = helpY_, .xScale = 1.f, .yScale = 1.f, .alpha = 1.f, .time = settle});
  rt.transitionTo(helpBox_, {.xScale = 1.f, .yScale = 1.f, .alpha = kHelpBoxAlpha, .time = settle});
  rt.transitionTo(previewBar_, {.alpha = kPreviewBarAlpha, .time = settle});
  for (const DisplayPtr& o : {DisplayPtr(volumeIcon_), DisplayPtr(learnIcon_)})
    rt.transitionTo(o, {.alpha = kIconAlpha, .time = settle});
  rt.transitionTo(soundBox_, {.alpha = kSoundBoxAlpha, .time = settle});
  rt.transitionTo(soundLabel_, {.alpha = kSoundLabelAlpha, .time = settle});
  sequencer_->previewScale();
}

}  // namespace trillora

namespace trillora {

// ---- live pitch ----

void SceneSwype::repetitionStarted() {
  if (live_) live_->repetitionStarted(ctx_.rt.now());
}

void SceneSwype::noteSounded(int step, int key, double stepMs) {
  if (live_) live_->noteSounded(step, key, ctx_.rt.now(), stepMs);
}

void SceneSwype::interruptListening() {
  if (live_) live_->interrupted(ctx_.rt.now());
}

bool SceneSwype::startListening(bool stored) {
  if (!live_) {
    liveView_->showMessage(LivePitchView::kNoDeviceMessage);
    return false;
  }
  if (const auto& p = ctx_.mydata.singerdata; p && micDelayMs(*p)) live_->setMeasuredRoundTrip(double(*micDelayMs(*p)));
  else live_->setMeasuredRoundTrip(std::nullopt);
  const CaptureStream::Status status = live_->start();
  if (status != CaptureStream::Status::Listening) {
    // Nothing else changes: the stored choice stays for a visit that can listen.
    liveView_->setListening(false);
    liveView_->showMessage(status == CaptureStream::Status::Refused ? LivePitchView::kRefusedMessage
                                                                     : LivePitchView::kNoDeviceMessage);
    return false;
  }
  liveView_->setListening(true);
  liveView_->setHidden(demoRunning() || ratePromptOpen());
  if (!listenFrameListener_) listenFrameListener_ = ctx_.rt.addFrameListener([this](double now) { listenFrame(now); });
  if (stored && ctx_.mydata.singerdata) {
    setLivePitch(*ctx_.mydata.singerdata, true);
    saveSingerdata(ctx_.store, *ctx_.mydata.singerdata);
  }
  return true;
}

void SceneSwype::stopListening() {
  if (listenFrameListener_) ctx_.rt.removeFrameListener(listenFrameListener_);
  if (check_) check_->cancel();
  if (live_) live_->stop();
  if (liveView_) liveView_->setListening(false);
}

void SceneSwype::toggleLivePitch() {
  if (live_ && live_->listening()) {
    stopListening();
    if (auto& p = ctx_.mydata.singerdata) {
      setLivePitch(*p, false);
      saveSingerdata(ctx_.store, *p);
    }
    return;
  }
  startListening(true);
}

void SceneSwype::listenFrame(double now) {
  if (!live_ || !live_->listening()) return;
  // The check hears what LivePitch reads, and may end on it.
  const bool checking = check_ && check_->state() == LatencyCheck::State::Listening;
  live_->update();
  if (checking) {
    check_->update();
    if (check_->state() != LatencyCheck::State::Listening) finishLatencyCheck();
  }
  liveView_->show(*live_, now);
}

std::string SceneSwype::roundTripText() const {
  if (!live_) return "";
  const long ms = std::lround(live_->roundTripMs());
  return "Round trip: " + std::to_string(ms) +
         (live_->measuredRoundTripMs() ? " ms, as measured." : " ms, as the devices report it.");
}

void SceneSwype::openMicSettings() {
  if (!live_ || !live_->listening() || demoRunning() || ratePromptOpen()) return;
  // The practice rests while the settings are open: the check needs quiet.
  sequencer_->halt();
  interruptListening();
  liveView_->openSettings(roundTripText(), kCheckIntro);
}

void SceneSwype::runLatencyCheck() {
  if (!live_ || !liveView_->settingsOpen()) return;
  if (!check_)
    check_ = std::make_unique<LatencyCheck>(ctx_.sound, *live_, [this] { return ctx_.rt.now(); },
                                            (ctx_.store.dir() / kClickFile).string());
  if (check_->state() == LatencyCheck::State::Listening) return;
  sequencer_->halt();
  const bool started = check_->start();
  liveView_->setSettingsText(roundTripText(), started ? kCheckListening : kCheckFailed);
}

void SceneSwype::finishLatencyCheck() {
  const auto result = check_->result();
  ctx_.rt.log().write({{"ev", "latency"},
                       {"measured_ms", result ? EventLog::timeValue(*result) : nlohmann::json(nullptr)},
                       {"known_ms", EventLog::timeValue(live_->knownRoundTripMs())}});
  if (check_->state() == LatencyCheck::State::Measured && result) {
    const int ms = static_cast<int>(std::lround(*result));
    live_->setMeasuredRoundTrip(double(ms));
    if (auto& p = ctx_.mydata.singerdata) {
      setMicDelayMs(*p, ms);
      saveSingerdata(ctx_.store, *p);
    }
    liveView_->setSettingsText(roundTripText(), kCheckMeasured);
  } else {
    liveView_->setSettingsText(roundTripText(), kCheckFailed);
  }
}

void SceneSwype::closeMicSettings() {
  if (check_) check_->cancel();
  if (liveView_) liveView_->closeSettings();
}

}  // namespace trillora
