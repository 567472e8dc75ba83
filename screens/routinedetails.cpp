/*
 * Holds the operations on stored routines and the panel that shows one routine step by step.
 * Routines and steps are numbered from 1 here, and a change to a stored step is made on a copy
 * that the library then takes in place of the old record. The panel draws everything from
 * content_.routine() into one group. A tap on a step control starts an animation, changes the data
 * through a callback in content_, and sets a timer that builds the panel again from the changed
 * data. Until that timer fires, rebuilding_ blocks further step changes, because the bands on
 * screen no longer match the routine.
 */
#include "screens/routinedetails.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "app/furniture.h"
#include "app/theme.h"
#include "catalogue/records.h"

namespace trillora {

// ---- the routine library ----

const std::vector<RoutineRecord>& libraryRoutines(const MyData& d) { return d.routinelibrary.routines(); }

int libraryPresetCount(const MyData& d) { return d.routinelibrary.presetCount(); }

bool isCustomRoutine(const MyData& d, int r) { return d.routinelibrary.isCustom(r); }

// A routine number outside the usage list counts as not practiced.
int timesPracticed(const MyData& d, int r) {
  const auto& usage = d.routinelibrary.routineusage();
  if (r < 1 || r > int(usage.size())) return 0;
  return usage[size_t(r - 1)];
}

// Steps refer to their scale by hash, not by position, so each lookup goes through the index.
const ScaleRecord& stepScale(const MyData& d, const std::string& hash) {
  return d.scalelibrary.at(d.scalelibrary.indexByHash(hash));
}

const VoiceType& singerRange(const MyData& d) { return singerVoiceType(d); }

bool addCustomRoutine(MyData& d, JsonStore& store, RoutineRecord routine) {
  routine.hash.reset();  // made by the library from the content
  return d.routinelibrary.add(store, std::move(routine));
}

bool removeCustomRoutine(MyData& d, JsonStore& store, int r) { return d.routinelibrary.remove(store, r); }

bool replaceCustomRoutine(MyData& d, JsonStore& store, int r, RoutineRecord routine) {
  return d.routinelibrary.replace(store, r, std::move(routine));
}

// ---- the estimate and the step changes ----

double estimateRoutineLength(const MyData& d, const RoutineRecord& r) {
  // The estimate depends on the singer: the same routine lasts longer for a wider range.
  const VoiceType& vt = singerRange(d);
  const int L = vt.lownote, H = vt.highnote;
  double total = 0;
  for (size_t i = 0; i < r.steps(); ++i) {
    const ScaleRecord& scale = stepScale(d, r.scales[i]);
    const int s = r.startnotes[i], b = r.tempos[i];
    const int N = int(scale.pattern.size()), M = highestOffset(scale.pattern);
    // A tempo of zero or less cannot be divided by; such a step adds nothing, not even the fixed
    // 10 seconds.
    if (b <= 0) continue;
    // The longer of two ways: from the start note up to the top of the range, or from the
    // pattern's highest note down to the bottom. For a range of 40 to 64, a start at 45 and a
    // highest offset of 7, these are 19 and 12, so D is 19 and the repetitions below come to (19 -
    // 7) * 2 + 2 = 26.
    const int D = std::max(std::abs(H - s), std::abs(s + M - L));
    // Repetitions up to the far end of the range and back; never below none,
    // whatever a stored scale holds.
    const int repetitions = std::max(0, (D - M) * 2 + 2);
    // In whole numbers first, so that 60 / b adds no rounding of its own.
    total += double(repetitions * (N + 6) * 60) / double(b) + 10;
  }
  return total;
}

int routineLengthMinutes(double seconds) {
  // Written as a negation so that a NaN gives 0 as well.
  if (!(seconds > 0)) return 0;
  // Rounds up, so 153 seconds show as 3 minutes. The small subtraction keeps a sum a hair above
  // 120 seconds at 2 instead of 3.
  return int(std::ceil(seconds / 60 - 1e-9));
}

// The four lists run in parallel with one entry per step. Erasing from all of them keeps each
// later scale with its own tempo, start note and sound. A step outside the routine changes
// nothing.
void removeStepOf(RoutineRecord& r, int step) {
  if (step < 1 || step > int(r.steps())) return;
  const size_t i = size_t(step - 1);
  r.scales.erase(r.scales.begin() + long(i));
  r.tempos.erase(r.tempos.begin() + long(i));
  r.startnotes.erase(r.startnotes.begin() + long(i));
  r.sounds.erase(r.sounds.begin() + long(i));
}

// Exchanges the entries in all four lists, so a step moves as a whole.
void swapStepsOf(RoutineRecord& r, int i, int j) {
  const int n = int(r.steps());
  if (i < 1 || j < 1 || i > n || j > n || i == j) return;
  std::swap(r.scales[size_t(i - 1)], r.scales[size_t(j - 1)]);
  std::swap(r.tempos[size_t(i - 1)], r.tempos[size_t(j - 1)]);
  std::swap(r.startnotes[size_t(i - 1)], r.startnotes[size_t(j - 1)]);
  std::swap(r.sounds[size_t(i - 1)], r.sounds[size_t(j - 1)]);
}

bool removeRoutineStep(MyData& d, JsonStore& store, int r, int step) {
  // Presets cannot be edited; only the singer's own routines pass.
  if (!isCustomRoutine(d, r)) return false;
  // A copy, so a step number refused below leaves the stored routine untouched.
  RoutineRecord changed = libraryRoutines(d)[size_t(r - 1)];
  // The last remaining step cannot be removed here. The panel has onlyStepTrash for that case.
  if (changed.steps() < 2 || step < 1 || step > int(changed.steps())) return false;
  removeStepOf(changed, step);
  return replaceCustomRoutine(d, store, r, std::move(changed));
}

bool swapRoutineSteps(MyData& d, JsonStore& store, int r, int i, int j) {
  if (!isCustomRoutine(d, r)) return false;
  RoutineRecord changed = libraryRoutines(d)[size_t(r - 1)];
  const int n = int(changed.steps());
  // Repeats the limits of swapStepsOf() because that one returns nothing: without them an
  // impossible swap would still be stored and its outcome returned.
  if (i < 1 || j < 1 || i > n || j > n || i == j) return false;
  swapStepsOf(changed, i, j);
  return replaceCustomRoutine(d, store, r, std::move(changed));
}

// ---- the panel ----

namespace {
// The panel, in content units (the screen is 360 wide).
constexpr float kFrameInset = 8;
constexpr float kStepsInset = 14;  // the step list's left and right edges
constexpr float kTitleY = 34, kTitleWidth = 232, kTitleSize = 16;
constexpr float kCloseSize = 28;
constexpr float kButtonHeight = 28;
constexpr float kLineSize = 13;
// Inside a band.
constexpr float kTextTop = 8;
// The scale column ends at 148, just short of the tempo column at 152. Longer text is shrunk by
// fitSize() to stay within its width.
constexpr float kScaleLeft = 44, kScaleWidth = 104;
constexpr float kTempoLeft = 152;
constexpr float kSoundLeft = 196, kSoundWidth = 100;
constexpr float kBandTextSize = 12, kNumberSize = 14, kMoveSize = 36;
constexpr float kBaselineAbove = 8;  // the contour's foot above the band's foot
// The contour: x from an eighth of the width over 0.57 of it; a half step
// raises a dot by this much of the screen height.
constexpr float kDotsLeft = 0.125f, kDotsSpan = 0.57f, kHalfStepRise = 0.003625f;
}  // namespace

// Makes just the hidden group. What it holds is built by open(), once there is a routine to show.
RoutineDetails::RoutineDetails(AppContext& ctx, ScreenClock clock, Group& parent)
    : ctx_(ctx), clock_(std::move(clock)) {
  group_ = newGroup(parent);
  group_->name = "routinedetails";
  group_->isVisible = false;
}

RoutineDetails::~RoutineDetails() {
  if (group_) group_->removeSelf();
}

// Keeps the handle of every tween the panel starts, which is how stopAnimations() can cancel these
// and no others.
void RoutineDetails::animate(const DisplayPtr& obj, TweenParams p) {
  animations_.push_back(clock_.tween(obj, std::move(p)));
}

// What the panel started, and only that: the screen's own tweens run on.
void RoutineDetails::stopAnimations() {
  clock_.cancel(rebuildTimer_);
  clock_.cancel(hintTimer_);
  hintDue_ = false;
  for (TweenHandle h : std::exchange(animations_, {})) ctx_.rt.tweens().cancel(h);
}

// Brings the panel straight to where its animations lead: a pending rebuild is done now, a pending
// scroll hint ends at the top, and the opacity takes its final value.
void RoutineDetails::settle() {
  if (rebuilding_) rebuildAfterStepChange();  // the bands afresh: their animations end with them
  if (std::exchange(hintDue_, false) && steps_) steps_->scrollToTop();
  // The fade in ends opaque, the fade out hidden.
  group_->alpha = open_ ? 1.f : 0.f;
  if (!open_) group_->isVisible = false;
  animations_.clear();
}

// Goes down in steps of half a unit until the text fits. At the smallest size it stops even if the
// text is still too wide, so the caller's width is not guaranteed.
float RoutineDetails::fitSize(const std::string& text, const std::string& font, float size, float width,
                              float smallest) const {
  TextMetrics& m = ctx_.rt.textMetrics();
  while (size > smallest && m.width(font, size, text) > width) size -= 0.5f;
  return size;
}

void RoutineDetails::open(Content content) {
  // Ends a fade out that may still be running from close(), which would otherwise pull the opacity
  // down against the new fade in.
  stopAnimations();
  content_ = std::move(content);
  open_ = true;
  rebuilding_ = false;
  build(true);
  group_->isVisible = true;
  group_->alpha = 0;
  animate(group_, {.alpha = 1.f, .time = kFadeMs});
}

void RoutineDetails::close() {
  if (!open_) return;
  open_ = false;
  rebuilding_ = false;
  // Must come before the fade below is started, or it would cancel that too.
  stopAnimations();
  // The steps and controls go at once; the frame fades out.
  for (auto& b : bands_) b.group->removeSelf();
  bands_.clear();
  for (auto* b : {&add_, &transpose_})
    if (*b) (*b)->removeSelf(), b->reset();
  if (newMarker_) newMarker_->isVisible = false;
  animate(group_, {.alpha = 0.f, .time = kFadeMs, .onComplete = [this] {
                     // Asks again, because the panel may have been opened anew by the time the
                     // fade ends.
                     if (!open_) group_->isVisible = false;
                   }});
}

// Empties the group and drops every pointer into it. build() makes the counter and the empty note
// only in some cases, so a pointer left over would make practicedText() or showsEmptyNote() report
// something no longer on screen.
void RoutineDetails::clearBuilt() {
  group_->removeAll();
  bands_.clear();
  add_.reset();
  transpose_.reset();
  steps_.reset();
  title_ = length_ = practiced_ = empty_ = newMarker_ = nullptr;
  closeIcon_.reset();
  layer_.reset();
  frame_.reset();
}

void RoutineDetails::build(bool hint) {
  Runtime& rt = ctx_.rt;
  const float W = rt.contentWidth(), H = rt.contentHeight();
  const MyData& d = ctx_.mydata;
  const RoutineRecord& routine = content_.routine();
  // Has to be read before clearBuilt() drops the list. A fresh opening starts without an old
  // position.
  const float keepScroll = steps_ && !hint ? steps_->scrollY() : 0;
  clearBuilt();
  Group& g = *group_;

  // A dark layer that takes every touch while the panel is open.
  layer_ = newRect(g, W / 2, H / 2, W, H);
  layer_->fill = Paint::solid(theme::black(kLayerAlpha));
  // Answers with open_, so touches pass through again while the closed panel is still fading out.
  layer_->addTouchListener([this](const TouchEvent&) { return open_; });
  layer_->addTapListener([this](const TapEvent&) { return open_; });
  frame_ = newImage(g, "graphic/mountframe.jpg", W / 2, H / 2, W - 2 * kFrameInset, H - 2 * kFrameInset);

  closeIcon_ = buildIconButton(rt, g,
                               {.image = "graphic/x.png",
                                .x = W - 34,
                                .y = kTitleY,
                                .size = kCloseSize,
                                .imageSize = kCloseSize,
                                .tapWidth = 44,
                                .tapHeight = 44,
                                .onTap = [this] { close(); }});

  const float titleSize = fitSize(content_.title, theme::kBoldFont, kTitleSize, kTitleWidth, 10);
  title_ = rt.newText(g, content_.title, W / 2, kTitleY, theme::kBoldFont, titleSize, 0, TextAlign::Center);
  title_->setFillColor(theme::panelGold());

  // From the foot up: the counter, the estimate, the transposition button.
  const bool library = bool(content_.addScales) || bool(content_.transpose);
  float y = H - 30;
  if (content_.timesPracticed) {
    practiced_ = rt.newText(g, "TIMES PRACTICED: " + std::to_string(content_.timesPracticed()), W / 2, y,
                            theme::kBoldFont, kLineSize, 0, TextAlign::Center);
    y -= 20;
  }
  length_ = rt.newText(g, lengthLine(estimateRoutineLength(d, routine)), W / 2, y, theme::kBoldFont, kLineSize, 0,
                       TextAlign::Center);
  length_->setFillColor(theme::brightGold());
  const float stepsTop = library ? 90.f : 60.f;
  // On a screen 640 high with a counter, the counter stands at 610 and the estimate at 590. The
  // steps then end at 590 - 14 - 28 - 8 = 540 with the buttons, or at 590 - 16 = 574 without them.
  const float stepsBottom = library ? y - 14 - kButtonHeight - 8 : y - 16;

  ScrollView::Options so;
  so.x = kStepsInset;
  so.y = stepsTop;
  so.width = W - 2 * kStepsInset;
  // Keeps some of the list visible on a very short screen. The buttons are placed by this height
  // rather than by stepsBottom, so the lower one stays under the list when the minimum applies.
  so.height = std::max(40.f, stepsBottom - stepsTop);
  const float bandH = kBandFraction * H;
  so.contentHeight = bandH * float(routine.steps());
  steps_ = ScrollView::create(rt, g, so);

  if (routine.steps() == 0) {
    empty_ = rt.newText(g, "Routine is empty!", W / 2, stepsTop + so.height / 2, theme::kBoldFont, 16, 0,
                        TextAlign::Center);
    empty_->setFillColor(theme::white(0.8f));
  }
  for (int i = 1; i <= int(routine.steps()); ++i) bands_.push_back(buildBand(routine, i, bandH * float(i - 1)));
  // The two buttons, once the last band is built.
  if (library) buildButtons(stepsTop, stepsTop + so.height);

  if (hint && routine.steps() > 0) {
    // A hint that the steps scroll: at the bottom, then back to the top.
    steps_->scrollToEnd();
    // Tells settle() that the list still stands at its end and has to be brought back.
    hintDue_ = true;
    hintTimer_ = clock_.startTimer(kHintDelayMs, [this](const TimerEvent&) { scrollHint(); });
  } else if (keepScroll > 0) {
    // Removing a step makes the content shorter, so the old position may lie past the new end.
    steps_->scrollToY(std::min(keepScroll, steps_->maxScrollY()));
  }
}

// Builds one step's row at height `top` inside the scrolling list. The order of the text() calls
// matters: bandTexts() expects the number first, then a heading and a value for scale, tempo and
// sound.
RoutineDetails::Band RoutineDetails::buildBand(const RoutineRecord& r, int step, float top) {
  Runtime& rt = ctx_.rt;
  const MyData& d = ctx_.mydata;
  const float W = rt.contentWidth(), H = rt.contentHeight();
  const float bandH = kBandFraction * H, bw = W - 2 * kStepsInset;
  const size_t i = size_t(step - 1);
  const ScaleRecord& scale = stepScale(d, r.scales[i]);
  Band b;
  b.group = std::make_shared<Group>();
  steps_->insert(b.group);
  b.group->y = top;
  Group& g = *b.group;

  auto text = [&](const std::string& s, float x, float y, const std::string& font, float size, Color c) {
    auto t = rt.newText(g, s, x, y, font, size, 0, TextAlign::Left);
    t->setAnchor(0, 0);
    t->setFillColor(c);
    b.texts.push_back(t);
    return t;
  };
  text(std::to_string(step) + ".", 6, 6, theme::kBoldFont, kNumberSize, theme::brightGold());
  const float lineH = rt.textMetrics().lineHeight(theme::kFont, kBandTextSize);
  // Keeps the index into the note names within the list, whatever start note was stored.
  const int key = std::clamp(r.startnotes[i], kLowestKey, kHighestKey);
  // The names run from the highest key down: the highest key is at index 0, the one below it at 1.
  // If the list does not have one name per key, the bare key number is shown.
  const std::string keyName =
      d.verbosenotes.size() == size_t(kHighestKey) ? d.verbosenotes[size_t(kHighestKey - key)] : std::to_string(key);
  const std::string scaleLine = "SCALE: (" + keyName + ")";
  const std::string scaleName = scale.name.substr(0, kScaleNameChars);
  // Both lines take the smaller of the two sizes, so a long name shrinks its heading with it.
  const float scaleSize = std::min(fitSize(scaleLine, theme::kFont, kBandTextSize, kScaleWidth, 8),
                                   fitSize(scaleName, theme::kFont, kBandTextSize, kScaleWidth, 8));
  text(scaleLine, kScaleLeft, kTextTop, theme::kFont, scaleSize, theme::white());
  text(scaleName, kScaleLeft, kTextTop + lineH, theme::kFont, scaleSize, theme::white());
  text("BPM:", kTempoLeft, kTextTop, theme::kFont, kBandTextSize, theme::white());
  text(std::to_string(r.tempos[i]), kTempoLeft, kTextTop + lineH, theme::kFont, kBandTextSize, theme::white());
  const float soundSize = fitSize(r.sounds[i], theme::kFont, kBandTextSize, kSoundWidth, 8);
  text("SOUND:", kSoundLeft, kTextTop, theme::kFont, kBandTextSize, theme::white());
  text(r.sounds[i], kSoundLeft, kTextTop + lineH, theme::kFont, soundSize, theme::white());

  // The contour: one dot per element, held ones invisible.
  const int n = int(scale.pattern.size());
  const float baseline = bandH - kBaselineAbove;
  const float radius = std::max(1.6f, 0.0035f * H);
  for (int j = 1; j <= n; ++j) {
    const int v = scale.pattern[size_t(j - 1)];
    // Worked out across the screen, then moved left by the inset because the band starts there.
    // For 4 elements on a width of 360 the dots go from 45 + 51.3 - 14 = 82.3 to 236.2. An empty
    // pattern skips the loop, so there is no division by zero.
    const float x = kDotsLeft * W + float(j) * kDotsSpan * W / float(n) - kStepsInset;
    // Values below zero sit on the baseline. On a height of 640 a half step is 2.32 units, so an
    // octave rises by about 28.
    const float y = baseline - (kHalfStepRise * H * float(std::max(v, 0)) + 1);
    auto dot = newCircle(g, x, y, radius);
    dot->setFillColor(theme::dotBlue());
    // A held element still gets its dot, which keeps the dots in step with the pattern's elements.
    dot->isVisible = v != kHeldStep;
    b.dots.push_back(dot);
  }

  auto divider = newRect(g, bw / 2, bandH - 1, bw - 16, 1);
  divider->setFillColor(theme::gold());

  const bool editable = content_.editable;
  const int steps = int(r.steps());
  // The controls capture the step number they were built with. It stays right because a change of
  // steps rebuilds all the bands, and taps in between are turned away by rebuilding_.
  b.trash = buildIconButton(rt, g,
                            {.image = "graphic/trashbuffer.png",
                             .x = 20,
                             .y = bandH * 0.62f,
                             .size = 26,
                             .imageSize = 26,
                             .tapWidth = 40,
                             .tapHeight = 40,
                             .onTap = [this, step] { trashStep(step); }});
  // Controls that cannot be used stay in place, dimmed.
  if (!editable) {
    b.trash->alpha = kDisabledAlpha;
    b.trash->setEnabled(false);
  }
  // The first step cannot go up and the last cannot go down, so a lone step has both arrows
  // dimmed.
  b.up = stepControl(g, "{", bw - 22, bandH * 0.27f, bandH * 0.46f, editable && step > 1,
                     [this, step] { moveStep(step, -1); });
  b.down = stepControl(g, "}", bw - 22, bandH * 0.73f, bandH * 0.46f, editable && step < steps,
                       [this, step] { moveStep(step, +1); });
  return b;
}

std::shared_ptr<Button> RoutineDetails::stepControl(Group& g, const std::string& label, float x, float y, float h,
                                                    bool enabled, std::function<void()> onTap) {
  Button::Options o;
  o.x = x;
  o.y = y;
  o.width = 36;
  o.height = h;
  o.fill = std::nullopt;
  o.label = label;
  o.font = theme::kFont;
  o.fontSize = kMoveSize;
  o.labelColor = theme::brightGold();
  o.pressedLabelColor = theme::white();
  o.onTap = std::move(onTap);
  auto b = Button::create(ctx_.rt, g, o);
  if (!enabled) {
    b->alpha = kDisabledAlpha;
    b->setEnabled(false);
  }
  return b;
}

void RoutineDetails::buildButtons(float stepsTop, float stepsBottom) {
  Runtime& rt = ctx_.rt;
  const float W = rt.contentWidth();
  auto button = [&](const std::string& label, float x, float y, float width, Paint fill, std::function<void()> f) {
    const Button::Options o = pillOptions({.label = label, .x = x, .y = y, .width = width, .height = kButtonHeight,
                                           .fontSize = 13, .fill = fill, .strokeWidth = 1.5f, .onTap = std::move(f)});
    auto b = Button::create(rt, *group_, o);
    // A button whose callback was not given is dimmed like one in a routine that cannot be edited.
    // This happens when the content brings just one of the two.
    if (!content_.editable || !o.onTap) {
      b->alpha = kDisabledAlpha;
      b->setEnabled(false);
    }
    return b;
  };
  add_ = button("+ ADD SCALE(S) TO ROUTINE", W / 2, stepsTop - 6 - kButtonHeight / 2, 260, theme::goldButton(),
                content_.addScales);
  const float ty = stepsBottom + 8 + kButtonHeight / 2;
  transpose_ = button("{} TRANSPOSE ROUTINE", W / 2 - 14, ty, 220, theme::blueButton(), content_.transpose);
  // 110 is half the button's width, so the marker's centre lies 20 past its right edge.
  newMarker_ = rt.newText(*group_, "NEW", W / 2 - 14 + 110 + 20, ty, theme::kBoldFont, 11, 0, TextAlign::Center);
  newMarker_->setFillColor(theme::brightGold());
}

// ---- the controls ----

void RoutineDetails::trashStep(int step) {
  // While a rebuild is pending the step numbers on the old bands may point at other steps, so the
  // tap is dropped.
  if (!open_ || rebuilding_ || !content_.editable) return;
  const int steps = int(content_.routine().steps());
  if (step < 1 || step > steps) return;
  // Removing the only step is left to the callback, with no animation or rebuild from here.
  // Without that callback it is removed like any other step.
  if (steps == 1 && content_.onlyStepTrash) {
    content_.onlyStepTrash();
    return;
  }
  // The band shrinks away, pulling back first.
  for (auto& child : bands_[size_t(step - 1)].group->children())
    animate(child, {.xScale = 0.125f, .yScale = 0.125f, .alpha = 0.f, .time = kRemoveMs, .easing = Easing::InBack});
  // The data changes at once, while the old bands stay on screen for the animation. The rebuild
  // shows what the routine then holds, so a removal that was not carried out brings the band back.
  if (content_.removeStep) content_.removeStep(step);
  afterStepChange();
}

void RoutineDetails::moveStep(int step, int delta) {
  if (!open_ || rebuilding_ || !content_.editable) return;
  const int steps = int(content_.routine().steps());
  const int other = step + delta;
  if (step < 1 || step > steps || other < 1 || other > steps) return;
  const float bandH = kBandFraction * ctx_.rt.contentHeight();
  auto& moving = bands_[size_t(step - 1)].group;
  // The neighbour fades where it is, and the chosen band travels one band height over it. The
  // rebuild then draws both in their new places at full opacity.
  animate(bands_[size_t(other - 1)].group, {.alpha = kDisabledAlpha, .time = kSwapFadeMs});
  animate(moving, {.y = moving->y + float(delta) * bandH, .alpha = kDisabledAlpha, .time = kSwapMoveMs});
  if (content_.swapSteps) content_.swapSteps(step, other);
  afterStepChange();
}

void RoutineDetails::scrollHint() {
  hintDue_ = false;
  if (steps_) steps_->scrollToTop(kHintScrollMs);
}

void RoutineDetails::afterStepChange() {
  // Set together with the timer: the flag blocks more step changes, and it also lets settle() do
  // the rebuild without waiting.
  rebuilding_ = true;
  clock_.cancel(rebuildTimer_);
  rebuildTimer_ = clock_.startTimer(kRebuildMs, [this](const TimerEvent&) { rebuildAfterStepChange(); });
}

void RoutineDetails::rebuildAfterStepChange() {
  rebuilding_ = false;
  // A closed panel has removed its bands and must not get them back during its fade out.
  if (!open_) return;
  // The bands and the two buttons afresh from the data, the frame staying.
  build(false);
  // The step may have been changed before the opening fade was over.
  group_->alpha = 1;
}

// ---- what it shows ----

std::string RoutineDetails::lengthLine(double seconds) {
  return "ROUTINE LENGTH: ~" + std::to_string(routineLengthMinutes(seconds)) + " minutes";
}

// These read what is on screen, not the data, and give an empty text before the first opening.
std::string RoutineDetails::title() const { return title_ ? title_->text() : std::string(); }
std::string RoutineDetails::lengthText() const { return length_ ? length_->text() : std::string(); }
std::string RoutineDetails::practicedText() const { return practiced_ ? practiced_->text() : std::string(); }
bool RoutineDetails::showsEmptyNote() const { return empty_ && empty_->isVisible; }

// Null for a step without a band. The pointer belongs to the band and lasts until the bands are
// next cleared.
const Button* RoutineDetails::trashButton(int step) const {
  return step >= 1 && step <= bandCount() ? bands_[size_t(step - 1)].trash.get() : nullptr;
}
const Button* RoutineDetails::upButton(int step) const {
  return step >= 1 && step <= bandCount() ? bands_[size_t(step - 1)].up.get() : nullptr;
}
const Button* RoutineDetails::downButton(int step) const {
  return step >= 1 && step <= bandCount() ? bands_[size_t(step - 1)].down.get() : nullptr;
}

std::vector<std::string> RoutineDetails::bandTexts(int step) const {
  if (step < 1 || step > bandCount()) return {};
  const auto& t = bands_[size_t(step - 1)].texts;  // number, then three blocks of two lines
  std::vector<std::string> out;
  // Starts after the number and joins the texts in pairs: seven texts give the pairs 1-2, 3-4 and
  // 5-6, so three blocks.
  for (size_t k = 1; k + 1 < t.size(); k += 2) out.push_back(t[k]->text() + "\n" + t[k + 1]->text());
  return out;
}

// Includes the invisible dots of held elements, so the positions match the scale's pattern. A step
// without a band gives an empty list.
std::vector<const Circle*> RoutineDetails::bandDots(int step) const {
  std::vector<const Circle*> out;
  if (step < 1 || step > bandCount()) return out;
  for (auto& d : bands_[size_t(step - 1)].dots) out.push_back(d.get());
  return out;
}

}  // namespace trillora
