#include "screens/scalepicker.h"

#include "app/textlayout.h"

#include <algorithm>
#include <cmath>

#include "catalogue/notes.h"
#include "catalogue/scales.h"
#include "platform/audio/sound.h"
#include "platform/native/native.h"
#include "app/pianokey.h"
#include "app/theme.h"

namespace trillora {

namespace {
constexpr float kRowHeight = 32;
constexpr int kVisibleRows = 5;
constexpr float kScaleColumnWidth = 188, kTempoColumnWidth = 78;  // BASE takes the rest
constexpr float kLabelSize = 17, kScalePadding = 12;
constexpr float kStripHeight = 40;
constexpr float kBlackWidth = 0.62f, kBlackHeight = 0.62f;  // of a white key
constexpr float kDotGap = 6;  // between the contour band's foot and the headings bar
constexpr int kBandUnits = 20;
constexpr float kMaxDotRadius = 6.5f;

// The contour band, as fractions of the screen height (its foot also less the picker's height).
constexpr float kBandTop = 0.115f, kBandFoot = 0.735f;

const char* kWhiteKey = "graphic/whitesmall.jpg";
const char* kBlackKey = "graphic/blacksmall.jpg";
const char* kDotOutline = "graphic/stroke.png";
const char* kPlayedDotOutline = "graphic/stroke2.png";

const std::vector<int> kNoPattern;
constexpr double kFrameSlackMs = 100;
}  // namespace

bool ScalePicker::isBlackKey(int key) {
  switch (key % 12) {
    case 0: case 2: case 5: case 7: case 10: return true;
    default: return false;
  }
}

ScalePicker::ScalePicker(AppContext& ctx, ScreenClock clock, Group& parent, Options options)
    : ctx_(ctx), clock_(std::move(clock)), options_(std::move(options)) {
  Runtime& rt = ctx_.rt;
  const float W = rt.contentWidth(), H = rt.contentHeight();
  const float pickerH = kRowHeight * kVisibleRows;
  bandFoot_ = kBandFoot * H - pickerH;
  bandTop_ = std::min(std::max({kBandTop * H, options_.top + 2, options_.dotsTop + kMaxDotRadius}),
                      bandFoot_ - kBandUnits);
  headingsTop_ = bandFoot_ + kDotGap;
  stripTop_ = headingsTop_ + kHeadingsHeight + pickerH;
  stripHeight_ = kStripHeight;

  scaleRows_ = ctx_.mydata.scalelibrary.size();

  group_ = newGroup(parent);
  group_->name = "scalepicker";
  buildContour(*group_, W);
  buildHeadings(*group_, W);
  buildWheel(*group_, W);
  buildKeyStrip(*group_, W);
}

ScalePicker::~ScalePicker() {
  if (group_) group_->removeSelf();
}

// ---- building ----

void ScalePicker::buildContour(Group& g, float W) {
  const float top = options_.top, h = std::max(1.f, headingsTop_ - top);
  auto mount = newImage(g, "graphic/mount.jpg", W / 2, top + h / 2, W, h);
  mount->name = "contour";
  dots_.reserve(kHighestKey);
  for (int i = 0; i < kHighestKey; ++i) {
    auto d = newCircle(g, 0, 0, 4);
    d->stroke = Paint::picture(kDotOutline);
    d->strokeWidth = 1.5f;
    d->isVisible = false;
    dots_.push_back(d);
  }
  dotLooks_.assign(kHighestKey, DotLook::Hidden);
}

void ScalePicker::buildHeadings(Group& g, float W) {
  auto bar = newRect(g, W / 2, headingsTop_ + kHeadingsHeight / 2, W, kHeadingsHeight);
  bar->fill = theme::headingsBar();
  bar->name = "headings";
  const float centres[] = {kScaleColumnWidth / 2, kScaleColumnWidth + kTempoColumnWidth / 2,
                           (kScaleColumnWidth + kTempoColumnWidth + W) / 2};
  const char* titles[] = {"SCALE", "B.P.M.", "BASE"};
  for (int i = 0; i < 3; ++i) {
    auto t = ctx_.rt.newText(g, titles[i], centres[i], headingsTop_ + kHeadingsHeight / 2, theme::kBoldFont, 13,
                             0, TextAlign::Center);
    t->setFillColor(theme::brightGold());
  }
}

std::string ScalePicker::fitLabel(TextMetrics& m, const std::string& name, const std::string& font, float size,
                                  float width) {
  // A long name ends in an ellipsis where the column would cut it.
  return fitToWidth(m, name, font, size, width);
}

int ScalePicker::startRow(std::optional<int> wanted, int fallback, int rows) const {
  // Memory from an earlier visit may name a row the lists no longer have.
  const int row = wanted.value_or(fallback);
  return std::clamp(row, 1, std::max(rows, 1));
}

void ScalePicker::buildWheel(Group& g, float W) {
  const MyData& d = ctx_.mydata;
  PickerWheel::Column scale, tempo, base;
  for (auto* c : {&scale, &tempo, &base}) c->font = theme::kFont;
  // Names are measured and cut only for the rows that come into view.
  scale.rows = scaleRows_;
  scale.labelOf = [&metrics = ctx_.rt.textMetrics(), &library = d.scalelibrary, font = scale.font](int row) {
    return fitLabel(metrics, library.at(row).name, font, kLabelSize, kScaleColumnWidth - 2 * kScalePadding);
  };
  tempos_ = d.tempolist.empty() ? makeTempoList() : d.tempolist;
  for (int bpm : tempos_) tempo.labels.push_back(std::to_string(bpm));
  if (d.notenames.size() == size_t(kHighestKey)) {
    base.labels = d.notenames;
  } else {
    for (int row = 1; row <= kHighestKey; ++row) base.labels.push_back(shortNoteName(kHighestKey + 1 - row));
  }

  // The BASE column starts on the singer's lowest note.
  const int lownote = std::clamp(singerVoiceType(d).lownote, kLowestKey, kHighestKey);

  scale.startRow =
      startRow(options_.scaleStartRow ? options_.scaleStartRow : d.restorescaleindex, kDefaultScaleRow, scaleRows_);
  tempo.startRow = startRow(d.restoretempoindex, kDefaultTempoRow, int(tempo.labels.size()));
  base.startRow = startRow(d.restorenoteindex, kHighestKey + 1 - lownote, kHighestKey);

  scale.width = kScaleColumnWidth;
  scale.align = TextAlign::Left;
  scale.padding = kScalePadding;
  tempo.width = kTempoColumnWidth;
  for (auto* c : {&scale, &tempo, &base}) c->fontSize = kLabelSize;

  PickerWheel::Options o;
  o.x = 0;
  o.y = headingsTop_ + kHeadingsHeight;
  o.width = W;
  o.rowHeight = kRowHeight;
  o.visibleRows = kVisibleRows;
  o.background = Paint::picture("graphic/titlebg.jpg");
  o.columns = {scale, tempo, base};
  wheel_ = PickerWheel::create(ctx_.rt, g, std::move(o));
}

void ScalePicker::buildKeyStrip(Group& g, float W) {
  whiteWidth_ = W / 52;
  keys_.resize(kHighestKey);
  keyLooks_.assign(kHighestKey, KeyLook::Plain);
  auto backing = newRect(g, W / 2, stripTop_ + stripHeight_ / 2, W, stripHeight_);
  backing->setFillColor(theme::pickerFoot());
  // White keys first, so the black ones stand over the gaps between them.
  int white = 0;
  for (int k = kLowestKey; k <= kHighestKey; ++k) {
    if (isBlackKey(k)) continue;
    auto r = newRect(g, (float(white) + 0.5f) * whiteWidth_, stripTop_, whiteWidth_, stripHeight_);
    r->anchorY = 0;
    keys_[size_t(k - 1)] = r;
    ++white;
  }
  white = 0;
  for (int k = kLowestKey; k <= kHighestKey; ++k) {
    if (!isBlackKey(k)) {
      ++white;
      continue;
    }
    // Over the boundary after the white keys so far.
    auto r = newRect(g, float(white) * whiteWidth_, stripTop_, whiteWidth_ * kBlackWidth, stripHeight_ * kBlackHeight);
    r->anchorY = 0;
    keys_[size_t(k - 1)] = r;
  }
  for (int k = kLowestKey; k <= kHighestKey; ++k) {
    keys_[size_t(k - 1)]->name = "key" + std::to_string(k);
    setKeyLook(k, KeyLook::Plain);
  }
}

// ---- reading and resolving ----

std::optional<int> ScalePicker::scaleRow() const { return wheel_->value(kScaleColumn); }
std::optional<int> ScalePicker::tempoRow() const { return wheel_->value(kTempoColumn); }
std::optional<int> ScalePicker::baseRow() const { return wheel_->value(kBaseColumn); }

bool ScalePicker::validateChoice() {
  // The BASE column turning to a fitted key is our own doing, not the
  // singer's: it counts as chosen, so a quick second PREVIEW or START goes on.
  finishFitTurn();
  const char* message = !scaleRow()   ? "Please select a SCALE value"
                        : !tempoRow() ? "Please select a BPM value"
                        : !baseRow()  ? "Please select a BASE value"
                                      : nullptr;
  if (!message) return true;
  if (ctx_.native) ctx_.native->showAlert("Error", message, {"OK"});
  return false;
}

ScalePicker::Choice ScalePicker::resolveChoice(double scrollMs) {
  Choice c;
  c.whichscale = scaleRow().value_or(1);
  const int b = std::clamp(tempoRow().value_or(kDefaultTempoRow), 1, int(tempos_.size()));
  c.bpm = tempos_[size_t(b - 1)];
  c.tempoMs = stepMsForTempo(c.bpm);
  c.chosenKey = kHighestKey + 1 - baseRow().value_or(1);
  c.startnote = fittedStartKey(c.chosenKey, patternOf(c.whichscale));
  if (c.startnote != c.chosenKey) {
    const int row = kHighestKey + 1 - c.startnote;
    fitTurn_.reset();
    // The turn arrives on the first frame after its time.
    if (scrollMs > 0) fitTurn_ = FitTurn{row, ctx_.rt.now() + scrollMs + kFrameSlackMs};
    wheel_->scrollToRow(kBaseColumn, row, scrollMs, [this] { fitTurn_.reset(); });
  }
  return c;
}

void ScalePicker::finishFitTurn() {
  if (!fitTurn_) return;
  const FitTurn turn = *fitTurn_;
  fitTurn_.reset();
  // Only while that turn can still be running: a finger that took the column
  // over meanwhile keeps it.
  if (wheel_->moving(kBaseColumn) && ctx_.rt.now() <= turn.until) wheel_->scrollToRow(kBaseColumn, turn.row, 0);
}

const std::vector<int>& ScalePicker::patternOf(int row) const {
  if (row < 1 || row > scaleRows_ || row > ctx_.mydata.scalelibrary.size()) return kNoPattern;
  return ctx_.mydata.scalelibrary.at(row).pattern;
}

// ---- lifecycle ----

void ScalePicker::start() {
  clock_.cancel(previewTimer_);
  clock_.cancel(redrawTimer_);
  drawnScale_ = drawnBase_ = dotsScale_ = 0;
  previewing_ = false;
  stepCounter_ = 0;
  hideDots();
  plainKeys();
  resumeRedraw();
}

void ScalePicker::resumeRedraw() {
  clock_.cancel(redrawTimer_);
  // Quiet: a tick that changes nothing costs no frame.
  redrawTimer_ = clock_.startQuietTimer(kRedrawMs, [this](const TimerEvent&) { redrawTick(); }, 0);
}

void ScalePicker::stop() {
  previewing_ = false;
  hideDots();
  plainKeys();
  finishFitTurn();  // the memory holds the key actually used
  MyData& d = ctx_.mydata;
  // A column still turning leaves its memory as it was.
  if (auto s = scaleRow()) d.restorescaleindex = *s;
  if (auto t = tempoRow()) d.restoretempoindex = *t;
  if (auto b = baseRow()) d.restorenoteindex = *b;
  if (ctx_.sound) ctx_.sound->stopAll();
}

void ScalePicker::settle() {
  stopPreview();
  // The fade-in ends with the dots opaque; a pulse ends at the normal size.
  for (int i = 1; i <= kHighestKey; ++i) {
    auto& d = dots_[size_t(i - 1)];
    d->xScale = d->yScale = 1;
    if (dotLooks_[size_t(i - 1)] != DotLook::Hidden) d->alpha = 1;
    keys_[size_t(i - 1)]->xScale = 1;
  }
}

// ---- the redraw ----

void ScalePicker::redrawTick() {
  if (options_.onTick) options_.onTick();
  if (previewing_) return;
  const auto s = scaleRow(), b = baseRow();
  bool changed = false;
  // Against the row whose dots stand, not the drawn row: SCALE may turn away
  // and back while BASE turns, and the dots must follow it.
  if (s && *s != dotsScale_) {
    hideDots();
    placeDots(patternOf(*s));
    dotsScale_ = *s;
    for (int i = 1; i <= kHighestKey; ++i) {
      if (dotLooks_[size_t(i - 1)] == DotLook::Hidden) continue;
      dots_[size_t(i - 1)]->alpha = 0;
      clock_.tween(dots_[size_t(i - 1)], {.alpha = 1.f, .time = kDotFadeInMs});
    }
    changed = true;
  }
  if (s && b && (*s != drawnScale_ || *b != drawnBase_)) {
    drawnScale_ = *s;
    drawnBase_ = *b;
    // No fit here: the keys of a scale that would pass C8 are shown up to C8 only.
    plainKeys();
    lightKeys(kHighestKey + 1 - *b, patternOf(*s), KeyLook::Lit);
    changed = true;
  }
  if (changed) ctx_.rt.markDirty();
}

// ---- PREVIEW ----

void ScalePicker::preview() {
  if (!validateChoice()) return;
  const Choice c = resolveChoice();
  clock_.cancel(previewTimer_);  // notes already sounding ring on

  previewPattern_ = patternOf(c.whichscale);
  previewKey_ = c.startnote;
  previewRow_ = c.whichscale;
  previewMs_ = c.tempoMs;
  stepCounter_ = 0;

  // Drawn at once: dots without fading, the scale's keys gold.
  hideDots();
  placeDots(previewPattern_);
  for (int i = 1; i <= kHighestKey; ++i)
    if (dotLooks_[size_t(i - 1)] != DotLook::Hidden) dots_[size_t(i - 1)]->alpha = 1;
  plainKeys();
  lightKeys(previewKey_, previewPattern_, KeyLook::Played);

  previewing_ = true;
  const int n = int(previewPattern_.size());
  if (n == 0) {
    endPreview();
    return;
  }
  previewStep();
  // Steps 2..n, then one more firing when the last step's time is up.
  previewTimer_ = clock_.startTimer(
      previewMs_,
      [this, n](const TimerEvent& e) {
        if (e.count < n) previewStep();
        else endPreview();
      },
      n);
}

void ScalePicker::previewStep() {
  previewing_ = true;
  ++stepCounter_;
  const int n = int(previewPattern_.size());
  if (stepCounter_ < 1 || stepCounter_ > n) return;
  const int v = previewPattern_[size_t(stepCounter_ - 1)];
  if (v == kHeldStep) return;  // a held step sounds nothing and marks nothing, but takes its time
  const int key = previewKey_ + v;
  if (key < kLowestKey || key > kHighestKey) return;
  // Without a due time the play is timed at the app clock: inside the step
  // timer that is the step's nominal time.
  playPianoKey(ctx_, key);

  lightKeys(previewKey_, previewPattern_, KeyLook::Lit);
  // A stored pattern may be longer than there are dots; its later steps
  // still sound and mark their keys.
  const int dots = std::min(n, kHighestKey);
  for (int i = 1; i <= dots; ++i)
    if (dotLooks_[size_t(i - 1)] == DotLook::Played) setDotLook(i, DotLook::Shown);
  const double pulse = kPulseSteps * previewMs_;
  setKeyLook(key, KeyLook::Played);
  clock_.tweenFrom(keys_[size_t(key - 1)], {.xScale = kKeyPulseScale, .time = pulse});
  if (stepCounter_ <= dots) {
    setDotLook(stepCounter_, DotLook::Played);
    clock_.tweenFrom(dots_[size_t(stepCounter_ - 1)],
                     {.xScale = kDotPulseScale, .yScale = kDotPulseScale, .time = pulse});
  }
}

void ScalePicker::stopPreview() {
  clock_.cancel(previewTimer_);
  if (previewing_) endPreview();
}

void ScalePicker::endPreview() {
  clock_.cancel(previewTimer_);
  previewing_ = false;
  // The next tick draws the current choice afresh.
  drawnScale_ = drawnBase_ = dotsScale_ = 0;
}

// ---- dots and keys ----

void ScalePicker::hideDots() {
  for (int i = 1; i <= kHighestKey; ++i) {
    if (dotLooks_[size_t(i - 1)] == DotLook::Hidden && !dots_[size_t(i - 1)]->isVisible) continue;
    setDotLook(i, DotLook::Hidden);
  }
}

void ScalePicker::placeDots(const std::vector<int>& pattern) {
  const int n = std::min(int(pattern.size()), kHighestKey);
  if (n == 0) return;
  const float W = ctx_.rt.contentWidth();
  const int m = highestOffset(pattern);
  // One unit per half step; a custom scale taller than the band is drawn
  // with smaller units so that it stays inside it.
  const float units = float(std::max(kBandUnits, m + 1));
  const float unit = (bandFoot_ - bandTop_) / units;
  const float lift = std::max(0.f, float(kBandUnits - 1 - m) / 2);
  const float slot = W / float(n);
  const float r = std::clamp(0.36f * slot, 2.5f, kMaxDotRadius);
  for (int i = 1; i <= n; ++i) {
    const int v = pattern[size_t(i - 1)];
    if (v == kHeldStep) continue;  // keeps its slot, has no dot
    auto& d = dots_[size_t(i - 1)];
    d->x = (float(i) - 0.5f) * slot;
    d->y = bandFoot_ - 1 - (float(v) + lift) * unit;
    d->setRadius(r);
    setDotLook(i, DotLook::Shown);
  }
}

void ScalePicker::setDotLook(int i, DotLook look) {
  auto& d = dots_[size_t(i - 1)];
  dotLooks_[size_t(i - 1)] = look;
  ctx_.rt.tweens().cancel(d.get());
  d->xScale = d->yScale = 1;
  switch (look) {
    case DotLook::Hidden:
      d->isVisible = false;
      d->alpha = 1;
      d->setFillColor(theme::litBlue());
      d->stroke = Paint::picture(kDotOutline);
      break;
    case DotLook::Shown:
      d->isVisible = true;
      d->setFillColor(theme::litBlue());
      d->stroke = Paint::picture(kDotOutline);
      break;
    case DotLook::Played:
      d->isVisible = true;
      d->alpha = 1;
      d->setFillColor(theme::playedGold());
      d->stroke = Paint::picture(kPlayedDotOutline);
      break;
  }
}

void ScalePicker::setKeyLook(int key, KeyLook look) {
  auto& k = keys_[size_t(key - 1)];
  keyLooks_[size_t(key - 1)] = look;
  ctx_.rt.tweens().cancel(k.get());
  k->xScale = 1;
  switch (look) {
    case KeyLook::Plain: k->fill = Paint::picture(isBlackKey(key) ? kBlackKey : kWhiteKey); break;
    case KeyLook::Lit: k->setFillColor(theme::litBlue()); break;
    case KeyLook::Played: k->setFillColor(theme::playedGold()); break;
  }
}

void ScalePicker::plainKeys() {
  for (int k = kLowestKey; k <= kHighestKey; ++k)
    if (keyLooks_[size_t(k - 1)] != KeyLook::Plain) setKeyLook(k, KeyLook::Plain);
}

void ScalePicker::lightKeys(int startKey, const std::vector<int>& pattern, KeyLook look) {
  for (int v : pattern) {
    if (v == kHeldStep) continue;
    const int key = startKey + v;
    if (key < kLowestKey || key > kHighestKey) continue;  // past C8: skipped
    setKeyLook(key, look);
  }
}

ScalePicker::KeyLook ScalePicker::keyLook(int key) const {
  if (key < kLowestKey || key > kHighestKey) return KeyLook::Plain;
  return keyLooks_[size_t(key - 1)];
}

ScalePicker::DotLook ScalePicker::dotLook(int i) const {
  if (i < 1 || i > kHighestKey) return DotLook::Hidden;
  return dotLooks_[size_t(i - 1)];
}

}  // namespace trillora
