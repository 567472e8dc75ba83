#include "practice/sceneswype.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "catalogue/notes.h"
#include "catalogue/profile.h"
#include "catalogue/storedfiles.h"
#include "platform/audio/sound.h"
#include "platform/native/native.h"
#include "platform/widgets/widget_style.h"

namespace trillora {

const char* const SceneSwype::kManualHelp =
    "SWIPE up/down to practice the scale.\n\nSWIPE left/right to advance scales.\n\nTAP to turn on autoplay.";
const char* const SceneSwype::kAutoplayHelp =
    "SWIPE up/down to change direction.\n\nSWIPE left/right to advance scales.\n\nTAP to turn off autoplay.";
const char* const SceneSwype::kDemoText = "{\ntap for scale preview\n\n\n\n\n\ntap for sound help\n}";

namespace {

const char* kWidestHelpLine = "SWIPE up/down to practice the scale.";
const char* kRateText =
    "Great reviews ensure we're able to continue providing you with new features & updates in the future. Would you "
    "like to rate the app?";

// Tints of the state panel and the help box.
const Color kIdlePanel = Color::rgb(0.1f, 0.2f, 0.4f);
const Color kAutoplayGold = Color::rgb(0.75f, 0.59f, 0.1f);
constexpr float kIdlePanelAlpha = 0.125f, kAutoplayPanelAlpha = 0.25f, kFlashAlpha = 0.5f;
constexpr float kGradientFlashAlpha = 0.375f;
constexpr double kTintMs = 400;
// The dots of the note display.
const Color kDotBlue = Color::rgb(0, 0.612f, 1);
const Color kDotGold = Color::rgb(0.65f, 0.49f, 0);
const char* kDotStroke = "graphic/stroke.png";
const char* kDotStrokeLit = "graphic/stroke2.png";
// The parts that dim when idle and light up for the demonstration.
constexpr float kPreviewBarAlpha = 0.5f, kIconAlpha = 0.75f, kSoundBoxAlpha = 0.5f, kSoundLabelAlpha = 0.75f;
constexpr float kHelpBoxAlpha = 0.25f;
constexpr float kHelpTextSize = 14;
constexpr float kHandWidth = 96, kHandHeight = 120;
const char* kDemoTag = "swypedemo";

}  // namespace

SceneSwype::SceneSwype(AppContext& ctx) : ctx_(ctx), sequencer_(std::make_unique<Sequencer>(ctx, *this)) {}

SceneSwype::~SceneSwype() {
  ctx_.rt.cancelTimer(demoTimer_);
  ctx_.rt.cancelTimer(redrawTimer_);
  ctx_.rt.removeKeyListener(keyListener_);
}

void SceneSwype::destroy() {
  // Discarded while another screen shows (the sharing center after an
  // import): leaving already stopped the practice, and that screen's sounds
  // play on; only this screen's timers go.
  ctx_.rt.cancelTimer(demoTimer_);
  ctx_.rt.cancelTimer(redrawTimer_);
  ctx_.rt.removeKeyListener(keyListener_);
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

void SceneSwype::create() {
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

  title_ = rt.newText(v, " ", W / 2, 0.047f * H, "TrilloraFont-Bold", 22, 0, TextAlign::Center);
  title_->setFillColor(widget_style::white());

  noteName_ = rt.newText(v, " ", W / 2, 0.40f * H, "TrilloraFont-Bold", 120, 0, TextAlign::Center);
  noteName_->setFillColor(widget_style::white());
  noteName_->alpha = 0;

  previewWord_ = rt.newText(v, "PREVIEW", W / 2, 0.5f * H, "TrilloraFont-Bold", 44, 0, TextAlign::Center);
  previewWord_->setFillColor(widget_style::blue());
  previewWord_->alpha = 0;

  // The demonstration's overlay: what it shows lies above it.
  demoOverlay_ = newRect(v, W / 2, H / 2, W, H);
  demoOverlay_->setFillColor(Color::rgb(0, 0, 0));
  demoOverlay_->swallowTouches();
  demoOverlay_->alpha = 0;
  demoOverlay_->isVisible = false;

  // The PREVIEW bar with the note display inside it (the dots span 11.5% to
  // about 18.8% of the height).
  previewBar_ = newRoundedRect(v, W / 2, 0.152f * H, 0.9f * W, 0.118f * H, 12);
  previewBar_->setFillColor(widget_style::blue());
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

  // The sound button (routine practice) or the "sound reference" button.
  const float soundY = 0.645f * H, soundW = 0.8f * W, soundH = std::min(48.f, 0.07f * H);
  soundBox_ = newRoundedRect(v, W / 2, soundY, soundW, soundH, 12);
  soundBox_->setFillColor(widget_style::blue());
  soundBox_->alpha = kSoundBoxAlpha;
  const float learn = soundH - 10;
  learnIcon_ = newImage(v, "graphic/learn.png", W / 2 - soundW / 2 + 12 + learn / 2, soundY, learn, learn);
  learnIcon_->alpha = kIconAlpha;
  soundLabel_ = rt.newText(v, "sound reference", W / 2 + learn / 2, soundY, "TrilloraFont-Bold", 20, 0, TextAlign::Center);
  soundLabel_->setFillColor(widget_style::white());
  soundLabel_->alpha = kSoundLabelAlpha;
  for (DisplayObject* o : {(DisplayObject*)soundBox_.get(), (DisplayObject*)learnIcon_.get(), (DisplayObject*)soundLabel_.get()})
    o->isVisible = false;

  // The help box: a block as wide as the widest manual line, centred, its
  // lines left-aligned.
  TextMetrics& m = rt.textMetrics();
  const float blockW = m.width(widget_style::font(), kHelpTextSize, kWidestHelpLine);
  const float blockH = 5 * m.lineHeight(widget_style::font(), kHelpTextSize);
  helpBoxY_ = 0.8f * H;
  helpBox_ = newRoundedRect(v, W / 2, helpBoxY_, blockW + 36, blockH + 18, 14);
  helpBox_->setFillColor(widget_style::blue());
  helpBox_->alpha = kHelpBoxAlpha;
  helpX_ = W / 2 - blockW / 2;
  helpY_ = helpBoxY_;
  helpText_ = newGroup(v);
  helpText_->x = helpX_;
  helpText_->y = helpY_;
  helpBlockW_ = setLines(*helpText_, kManualHelp, widget_style::font(), kHelpTextSize, TextAlign::Left);
  helpShown_ = kManualHelp;

  // The demonstration's labels, in the space between the PREVIEW bar and the
  // sound button: the phrases on the second and the eighth of nine lines.
  const float demoTop = 0.218f * H, demoBottom = soundY - soundH / 2 - 4;
  const float lineAt20 = m.lineHeight(widget_style::font(), 20);
  const float demoSize = std::clamp(20 * (demoBottom - demoTop) / 9 / lineAt20, 12.f, 26.f);
  demoText_ = newGroup(v);
  demoText_->x = W / 2;
  demoText_->y = (demoTop + demoBottom) / 2;
  setLines(*demoText_, kDemoText, "TrilloraFont-Bold", demoSize, TextAlign::Center);
  for (auto& line : demoText_->children()) line->setFillColor(widget_style::brightGold());
  demoText_->isVisible = false;

  Button::Options demo;
  demo.width = 52;
  demo.height = 22;
  demo.cornerRadius = 6;
  demo.x = W / 2 + helpBox_->width / 2 - demo.width / 2 - 8;
  demo.y = helpBoxY_ + helpBox_->height / 2 - demo.height / 2 - 6;
  demo.tapWidth = W / 4;
  demo.tapHeight = 0.09f * H;
  demo.fill = Paint::solid(widget_style::blue());
  demo.label = "DEMO";
  demo.font = "TrilloraFont-Bold";
  demo.fontSize = 12;
  demo.onTap = [this] {
    if (demoRunning()) endDemo();
    else {
      demoStep_ = 0;
      runDemo();
    }
  };
  demoButton_ = Button::create(rt, v, demo);

  // The BACK bar: the bottom tenth.
  backBar_ = newRect(v, W / 2, 0.95f * H, W, 0.1f * H);
  backBar_->setFillColor(widget_style::deepNavy());
  backBar_->addTouchListener([](const TouchEvent&) { return true; });
  backBar_->addTapListener([this](const TapEvent&) {
    leavePractice();
    return true;
  });
  backLabel_ = rt.newText(v, "BACK", W / 2, 0.95f * H, "TrilloraFont-Bold", 24, 0, TextAlign::Center);
  backLabel_->setFillColor(widget_style::white());

  Button::Options video;
  video.x = W / 2;
  video.y = 0.95f * H;
  video.width = 0.82f * W;
  video.height = std::min(44.f, 0.075f * H);
  video.cornerRadius = video.height / 2;
  video.fill = Paint::solid(Color::hex(0x1d4f9c));
  video.strokeColor = widget_style::brightGold();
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

  if (!ctx_.mydata.singerdata || ctx_.mydata.singerdata->ratecount != -1) buildRatePrompt();

  backKey_ = std::make_unique<BackKeyLayers>(
      std::vector<BackLayer>{{[this] { return ratePromptOpen_; }, [this] { answerRatePrompt(false); }},
                             {[this] { return demoRunning(); }, [this] { endDemo(); }}},
      [this] { leavePractice(); });
}

void SceneSwype::buildRatePrompt() {
  Runtime& rt = ctx_.rt;
  Group& v = view();
  const float W = W_, H = H_;
  rateCover_ = newRect(v, W / 2, H / 2, W, H);
  rateCover_->setFillColor(Color::rgb(0, 0, 0));
  rateCover_->swallowTouches();
  const float panelW = 310;
  rateText_ = rt.newText(v, kRateText, W / 2, 0, widget_style::font(), 16, panelW - 40, TextAlign::Center);
  const float panelH = 64 + rateText_->height + 84;
  const float cy = 0.45f * H, top = cy - panelH / 2;
  ratePanel_ = newRoundedRect(v, W / 2, cy, panelW, panelH, 18);
  ratePanel_->setFillColor(Color::hex(0x102a5c));
  ratePanel_->setStrokeColor(widget_style::brightGold());
  ratePanel_->strokeWidth = 2;
  v.toFront(rateText_.get());
  rateText_->y = top + 58 + rateText_->height / 2;
  rateText_->setFillColor(widget_style::white());
  rateTitle_ = rt.newText(v, "HAVE A SEC?", W / 2, top + 30, "TrilloraFont-Bold", 24, 0, TextAlign::Center);
  rateTitle_->setFillColor(widget_style::brightGold());
  Button::Options b;
  b.width = 128;
  b.height = 44;
  b.cornerRadius = 22;
  b.y = top + panelH - 40;
  b.font = "TrilloraFont-Bold";
  b.x = W / 2 - 72;
  b.label = "RATE!";
  b.fill = Paint::solid(widget_style::brightGold());
  b.labelColor = widget_style::navy();
  b.onTap = [this] { answerRatePrompt(true); };
  rateButton_ = Button::create(rt, v, b);
  b.x = W / 2 + 72;
  b.label = "DECLINE";
  b.fill = Paint::solid(widget_style::blue());
  b.labelColor = widget_style::white();
  b.onTap = [this] { answerRatePrompt(false); };
  declineButton_ = Button::create(rt, v, b);
  for (DisplayObject* o : {(DisplayObject*)rateCover_.get(), (DisplayObject*)ratePanel_.get(),
                           (DisplayObject*)rateTitle_.get(), (DisplayObject*)rateText_.get(),
                           (DisplayObject*)rateButton_.get(), (DisplayObject*)declineButton_.get()})
    o->isVisible = false;
}

// ---- showing and leaving ----

bool SceneSwype::routinePractice() const { return sequencer_->routinePractice(); }

// A visit lasts by the clock, time spent suspended included: only what the
// app schedules stops while it is away.
int SceneSwype::nowSeconds() const { return static_cast<int>(std::floor(ctx_.rt.hostTime() / 1000)); }

bool SceneSwype::demoRunning() const { return demoOverlay_ && demoOverlay_->isVisible; }

std::string SceneSwype::titleText() const { return title_ ? title_->text() : ""; }
std::string SceneSwype::helpText() const { return helpShown_; }

float SceneSwype::setLines(Group& g, const std::string& text, const std::string& font, float size, TextAlign align) {
  g.removeAll();
  std::vector<std::string> pieces;
  size_t from = 0;
  for (size_t lf; (lf = text.find('\n', from)) != std::string::npos; from = lf + 1) pieces.push_back(text.substr(from, lf - from));
  pieces.push_back(text.substr(from));
  const float lineH = ctx_.rt.textMetrics().lineHeight(font, size);
  const float top = -lineH * float(pieces.size()) / 2;
  float widest = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    // An empty piece keeps its line (a blank, so it has a height).
    auto t = ctx_.rt.newText(g, pieces[i].empty() ? " " : pieces[i], 0, top + lineH * (float(i) + 0.5f), font, size, 0, align);
    t->setAnchor(align == TextAlign::Left ? 0.f : 0.5f, 0.5f);
    t->setFillColor(widget_style::white());
    widest = std::max(widest, t->width);
  }
  ctx_.rt.markDirty();
  return widest;
}

void SceneSwype::show(Phase p) {
  Runtime& rt = ctx_.rt;
  const bool firstVisit = !ctx_.mydata.singerdata || !ctx_.mydata.singerdata->swypehelp;
  if (p == Phase::Will) {
    sequencer_->beginVisit();
    shownAt_ = nowSeconds();
    setTitle();
    title_->x = W_ / 2;
    if (rateCover_) {
      for (DisplayObject* o : {(DisplayObject*)rateCover_.get(), (DisplayObject*)ratePanel_.get(),
                               (DisplayObject*)rateTitle_.get(), (DisplayObject*)rateText_.get(),
                               (DisplayObject*)rateButton_.get(), (DisplayObject*)declineButton_.get()}) {
        o->isVisible = false;
        o->xScale = o->yScale = 0.5f;
      }
      rateCover_->xScale = rateCover_->yScale = 1;
    }
    ratePromptOpen_ = false;
    videoButton_->isVisible = false;
    videoButton_->setLabel(routinePractice() ? "VIDEO: training with routines" : "VIDEO: working with scales");
    hand_->isVisible = false;
    demoOverlay_->isVisible = false;
    demoText_->isVisible = false;
    demoStep_ = 0;
    helpBox_->isVisible = helpText_->isVisible = !firstVisit;
    // The screen that opened this one is built afresh when the singer returns.
    rt.scenes().removeScene(routinePractice() ? "sceneroutines" : "sceneopt");
    return;
  }
  showSoundButton();
  helpBox_->isVisible = helpText_->isVisible = true;
  if (firstVisit) {
    helpBlockW_ = setLines(*helpText_, kManualHelp, widget_style::font(), kHelpTextSize, TextAlign::Left);
    helpShown_ = kManualHelp;
    demoStep_ = 0;
    runDemo();
  } else {
    drawPattern();
    sequencer_->previewScale();
    showHelpText(kManualHelp);
  }
  rt.removeKeyListener(keyListener_);
  keyListener_ = rt.addKeyListener([this](const KeyEvent& e) { return backKey_->onKey(ctx_.mydata, e); });
}

void SceneSwype::hide(Phase p) {
  if (p != Phase::Will) return;
  Runtime& rt = ctx_.rt;
  sequencer_->stopPractice();
  rt.cancelTimer(demoTimer_);
  rt.cancelTimer(redrawTimer_);
  if (demoRunning()) {
    // Left while the demonstration ran: its parts go without ending it.
    cancelScreenAnimations();
    finishDemoCommon();
  }
  demoStep_ = 0;
  rt.tweens().cancel(helpText_.get());
  helpText_->isVisible = false;
  tintPanel(Tint::Idle);
  rt.tweens().cancel(panel_.get());
  panel_->alpha = kIdlePanelAlpha;
  setHelpBoxColour(false);
  if (auto* box = demoButton_->box()) box->fill = Paint::solid(widget_style::blue());
  for (auto& d : dots_) {
    rt.tweens().cancel(d.get());
    d->isVisible = false;
  }
  for (DisplayObject* o : {(DisplayObject*)soundBox_.get(), (DisplayObject*)learnIcon_.get(), (DisplayObject*)soundLabel_.get()})
    o->isVisible = false;
  accountVisit();
  rt.removeKeyListener(keyListener_);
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
  if (routinePractice() && spent >= kRoutineUsageSeconds && d.justcreatedaroutine) {
    const int i = *d.justcreatedaroutine;
    if (i >= 1 && i <= static_cast<int>(d.routineusage.size())) {
      ++d.routineusage[size_t(i - 1)];
      saveRoutineUsage(ctx_.store, d.routineusage);
    }
  }
}

void SceneSwype::leavePractice() {
  if (demoRunning()) {
    endDemo();
    return;
  }
  if (ratePromptOpen_ || ctx_.rt.scenes().transitioning()) return;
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
    ctx_.rt.scenes().gotoScene("sceneroutines", slide);
  } else {
    if (setScaleIndex) ctx_.mydata.passscaleindex = sequencer_->whichscale();
    ctx_.rt.scenes().gotoScene("sceneopt", slide);
  }
}

void SceneSwype::openSoundReference() {
  const PracticeEntry* e = sequencer_->currentEntry();
  if (e && e->sound) ctx_.mydata.passtosoundref = *e->sound;
  else ctx_.mydata.passtosoundref.reset();
  ctx_.rt.scenes().gotoScene("scenesounds", {Effect::Fade, 200});
}

// ---- the rating prompt ----

void SceneSwype::showRatePrompt() {
  Runtime& rt = ctx_.rt;
  if (!rateCover_) buildRatePrompt();
  sequencer_->cancelTimers();
  ratePromptOpen_ = true;
  rateCover_->isVisible = true;
  rateCover_->alpha = 0;
  rt.transitionTo(rateCover_, {.alpha = 0.625f, .time = 500});
  ratePanel_->isVisible = true;
  ratePanel_->alpha = 0;
  ratePanel_->xScale = ratePanel_->yScale = 0.5f;
  rt.transitionTo(ratePanel_, {.xScale = 1.f, .yScale = 1.f, .alpha = 0.75f, .time = 800, .easing = Easing::OutElastic});
  for (DisplayPtr o : {DisplayPtr(rateTitle_), DisplayPtr(rateText_), DisplayPtr(rateButton_), DisplayPtr(declineButton_)}) {
    o->isVisible = true;
    o->alpha = 0;
    o->xScale = o->yScale = 0.5f;
    rt.transitionTo(o, {.xScale = 1.f, .yScale = 1.f, .alpha = 1.f, .time = 600, .easing = Easing::OutElastic});
  }
}

void SceneSwype::answerRatePrompt(bool rate) {
  if (!ratePromptOpen_) return;
  ratePromptOpen_ = false;
  for (DisplayPtr o : {DisplayPtr(rateCover_), DisplayPtr(ratePanel_), DisplayPtr(rateTitle_), DisplayPtr(rateText_),
                       DisplayPtr(rateButton_), DisplayPtr(declineButton_)}) {
    ctx_.rt.tweens().cancel(o.get());
    o->isVisible = false;
  }
  if (rate && ctx_.native)
    ctx_.native->openUrl(ctx_.settings.get("website") + ratePagePath(ctx_.native->device().targetStore));
  goBackFromPractice(false);
}

// ---- what the screen shows ----

void SceneSwype::setTitle() {
  const PracticeEntry* e = sequencer_->currentEntry();
  title_->setText(titleFor(e ? e->name : "", sequencer_->hasPreviousEntry(), sequencer_->hasNextEntry()));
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
  helpShown_ = text;
  helpBlockW_ = setLines(*helpText_, text, widget_style::font(), kHelpTextSize, TextAlign::Left);
  ctx_.rt.tweens().cancel(helpText_.get());
  helpText_->x = helpX_;
  helpText_->xScale = helpText_->yScale = 1;
  helpText_->y = helpY_ + 0.05f * H_;
  helpText_->alpha = 0;
  ctx_.rt.transitionTo(helpText_, {.y = helpY_, .alpha = 1.f, .time = 400});
}

void SceneSwype::showBoundMessage(const std::string& message) {
  helpShown_ = message;
  helpBlockW_ = setLines(*helpText_, message, widget_style::font(), kHelpTextSize, TextAlign::Left);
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
  ctx_.rt.transitionTo(panel_, {.alpha = kGradientFlashAlpha, .time = kTintMs});
}

void SceneSwype::setHelpBoxColour(bool gold) {
  helpBox_->setFillColor(gold ? kAutoplayGold : widget_style::blue());
  ctx_.rt.markDirty();
}

void SceneSwype::autoplayChanged(bool on) {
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
  previewWord_->setFillColor(widget_style::blue());
  previewWord_->alpha = 1;
  previewWord_->xScale = previewWord_->yScale = 3;
  rt.transitionTo(previewWord_, {.xScale = 1.f, .yScale = 1.f, .time = 300, .onComplete = [this] {
                                   previewWord_->setFillColor(widget_style::brightGold());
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
  if (demoRunning() || ratePromptOpen_) return;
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

void SceneSwype::place(const std::shared_ptr<DisplayObject>& o, float x, float y, float scale, float alpha) {
  ctx_.rt.tweens().cancel(o.get());
  o->x = x;
  o->y = y;
  o->xScale = o->yScale = scale;
  o->alpha = alpha;
  o->isVisible = true;
}

void SceneSwype::demoStepDone(double nextMs) {
  ++demoStep_;
  ctx_.rt.cancelTimer(demoTimer_);
  demoTimer_ = ctx_.rt.performWithDelay(nextMs, [this](const TimerEvent&) { runDemo(); });
}

void SceneSwype::runDemo() {
  Runtime& rt = ctx_.rt;
  const float w = W_, h = H_;
  auto to = [&](const DisplayPtr& o, TweenParams p) {
    p.tag = kDemoTag;
    rt.transitionTo(o, std::move(p));
  };
  constexpr Easing kSwipe = Easing::InOutExpo;
  switch (demoStep_) {
    case 0: {
      rt.cancelTimer(demoTimer_);
      demoOverlay_->isVisible = true;  // first: turning autoplay off leaves the help text alone now
      sequencer_->halt();
      // The demonstration explains the manual mode it leaves behind, whatever
      // the help box held (the autoplay text, a bound message).
      if (helpShown_ != kManualHelp) {
        helpShown_ = kManualHelp;
        helpBlockW_ = setLines(*helpText_, kManualHelp, widget_style::font(), kHelpTextSize, TextAlign::Left);
      }
      place(videoButton_, w / 2, 0.95f * h, 0.125f, 0);
      setHelpBoxColour(false);
      rt.tweens().cancel(panel_.get());
      panel_->setFillColor(kIdlePanel);
      panel_->alpha = kIdlePanelAlpha;
      drawPattern();
      if (auto* box = demoButton_->box()) box->fill = Paint::solid(widget_style::brightGold());
      demoOverlay_->alpha = 0;
      to(demoOverlay_, {.alpha = 0.75f, .time = 500});
      place(helpBox_, w / 2, helpBoxY_, 2, 0);
      to(helpBox_, {.xScale = 1.f, .yScale = 1.f, .alpha = kHelpBoxAlpha, .time = 500});
      // The help text grows about its block's centre.
      place(helpText_, w / 2 - 2 * helpBlockW_, helpY_, 4, 0);
      to(helpText_, {.x = helpX_, .xScale = 1.f, .yScale = 1.f, .alpha = 1.f, .time = 500});
      place(hand_, 0.8f * w, 0.65f * h, 2, 0);
      to(hand_, {.xScale = 1.f, .yScale = 1.f, .alpha = 1.f, .time = 500});
      demoStepDone(550);
      break;
    }
    case 1:  // a swipe up
      to(videoButton_, {.xScale = 1.f, .yScale = 1.f, .alpha = 1.f, .time = 500});
      to(hand_, {.y = 0.4f * h, .alpha = 0.f, .time = 750, .easing = kSwipe});
      demoStepDone(800);
      break;
    case 2:
      to(hand_, {.alpha = 1.f, .time = 50});
      demoStepDone(100);
      break;
    case 3:  // a swipe down
      to(hand_, {.y = 0.65f * h, .alpha = 0.f, .time = 750, .easing = kSwipe});
      demoStepDone(800);
      break;
    case 4:
      place(hand_, 0.4f * w, 0.55f * h, 1, 0);
      to(hand_, {.alpha = 1.f, .time = 50});
      demoStepDone(100);
      break;
    case 5:  // a swipe right
      to(hand_, {.x = 1.1f * w, .alpha = 0.f, .time = 750, .easing = kSwipe});
      demoStepDone(800);
      break;
    case 6:
      to(hand_, {.alpha = 1.f, .time = 50});
      demoStepDone(100);
      break;
    case 7:  // a swipe left
      to(hand_, {.x = 0.4f * w, .alpha = 0.f, .time = 750, .easing = kSwipe});
      demoStepDone(800);
      break;
    case 8:
      place(hand_, 0.75f * w, 0.55f * h, 1.5f, 0);
      to(hand_, {.xScale = 1.f, .yScale = 1.f, .alpha = 1.f, .time = 400});
      demoStepDone(500);
      break;
    case 9:  // a tap: press …
      to(hand_, {.xScale = 0.8f, .yScale = 0.8f, .time = 100});
      demoStepDone(150);
      break;
    case 10:  // … and release
      to(hand_, {.xScale = 1.f, .yScale = 1.f, .time = 100});
      demoStepDone(600);
      break;
    case 11:
      to(hand_, {.xScale = 1.5f, .yScale = 1.5f, .alpha = 0.f, .time = 500});
      demoStepDone(550);
      break;
    case 12: {  // the buttons that stay, labelled; the hand onto PREVIEW
      const TweenParams bright{.alpha = 1.f, .time = 300};
      to(demoOverlay_, {.alpha = 0.25f, .time = 300});
      to(helpBox_, {.alpha = 0.25f, .time = 300});
      place(demoText_, w / 2, demoText_->y, 1, 0);
      to(demoText_, bright);
      to(helpText_, {.alpha = 0.125f, .time = 300});
      to(backLabel_, {.alpha = 0.125f, .time = 300});
      for (const DisplayPtr& o : {DisplayPtr(previewBar_), DisplayPtr(volumeIcon_), DisplayPtr(learnIcon_),
                                  DisplayPtr(soundBox_), DisplayPtr(soundLabel_)})
        to(o, bright);
      to(hand_, {.x = 0.25f * w, .y = 0.2125f * h, .xScale = 0.5f, .yScale = 0.5f, .alpha = 0.75f, .time = 300});
      demoStepDone(550);
      break;
    }
    case 13:
      to(hand_, {.xScale = 0.4f, .yScale = 0.4f, .time = 100});
      demoStepDone(150);
      break;
    case 14:
      to(hand_, {.xScale = 0.5f, .yScale = 0.5f, .time = 100});
      demoStepDone(1000);
      break;
    case 15:  // onto the sound button
      to(hand_, {.x = 0.25f * w, .y = 0.6925f * h, .time = 300});
      demoStepDone(550);
      break;
    case 16:
      to(hand_, {.xScale = 0.4f, .yScale = 0.4f, .time = 100});
      demoStepDone(150);
      break;
    case 17:
      to(hand_, {.xScale = 0.5f, .yScale = 0.5f, .time = 100});
      to(videoButton_, {.xScale = 0.125f, .yScale = 0.125f, .alpha = 0.f, .time = 500});
      demoStepDone(2000);
      break;
    case 18: {
      to(hand_, {.xScale = 1.5f, .yScale = 1.5f, .alpha = 0.f, .time = 300});
      to(demoText_, {.alpha = 0.f, .time = 500});
      to(demoOverlay_, {.alpha = 0.f, .time = 500});
      to(helpText_, {.alpha = 1.f, .time = 500});
      to(backLabel_, {.alpha = 1.f, .time = 300});
      to(previewBar_, {.alpha = kPreviewBarAlpha, .time = 500});
      to(volumeIcon_, {.alpha = kIconAlpha, .time = 500});
      to(learnIcon_, {.alpha = kIconAlpha, .time = 500});
      to(soundBox_, {.alpha = kSoundBoxAlpha, .time = 500});
      to(soundLabel_, {.alpha = kSoundLabelAlpha, .time = 500});
      if (auto& p = ctx_.mydata.singerdata) {
        p->swypehelp = true;
        saveSingerdata(ctx_.store, *p);
      }
      ctx_.rt.cancelTimer(demoTimer_);
      demoTimer_ = rt.performWithDelay(500, [this](const TimerEvent&) {
        finishDemoCommon();
        demoStep_ = 0;
        sequencer_->previewScale();
      });
      break;
    }
    default:
      break;
  }
  rt.markDirty();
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
  demoOverlay_->alpha = 0;
  hand_->isVisible = false;
  videoButton_->isVisible = false;
  demoText_->isVisible = false;
  if (auto* box = demoButton_->box()) box->fill = Paint::solid(widget_style::blue());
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
  rt.cancelTimer(demoTimer_);
  demoStep_ = 0;
  if (auto& p = ctx_.mydata.singerdata) {
    p->swypehelp = true;
    saveSingerdata(ctx_.store, *p);
  }
  setHelpBoxColour(false);
  panel_->setFillColor(kIdlePanel);
  panel_->alpha = kIdlePanelAlpha;
  if (auto* box = demoButton_->box()) box->fill = Paint::solid(widget_style::blue());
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
