/*
 * Draws what LivePitch hears: a tuner meter with needle and note name, the sung trace over one
 * column per pattern step, the accuracy of a finished repetition, and the microphone buttons,
 * message and delay panel. The build methods create the display objects and must run before
 * setListening(), setHidden() or show(), which use them unchecked. While listening, show() runs
 * once a frame and, by means of cursors into LivePitch's lists, draws just what was added since
 * the last frame; a new trace generation resets them. Lanes and strokes are hidden and reused, not
 * destroyed. Taps go to the owner through hooks.
 */
#include "practice/livepitchview.h"

#include <algorithm>
#include <cmath>

#include "app/theme.h"
#include "catalogue/notes.h"
#include "catalogue/records.h"

namespace trillora {

const char* const LivePitchView::kNoDeviceMessage = "No microphone found.";
const char* const LivePitchView::kRefusedMessage = "Microphone access refused: allow it in the device's settings.";

namespace {

// The meter spans ±60 cents; the needle stops at its ends.
constexpr float kMeterCents = 60, kNeedleStopCents = 57;
// Half the meter is 90 units for 60 cents, so a cent is 1.5 units. The needle's stop at 57 cents
// puts its centre 85.5 units out and its edge 87.5, still on the meter.
constexpr float kMeterWidth = 180, kMeterHeight = 6, kNeedleWidth = 4, kNeedleHeight = 24;
constexpr float kPillHeight = 22;
constexpr float kTraceWidth = 2.f;
// A new trace point only this far from the last one: a trace has a few
// hundred points however long the repetition.
constexpr float kTraceStep = 0.6f;
// Counts strokes, not points: each silence or new note begins another one, and past the limit no
// more are drawn until the trace is cleared.
constexpr size_t kMaxSegments = 160;
constexpr double kAccuracyFadeMs = 200;
// The trace band, across the state panel between the PREVIEW bar and the meter.
constexpr float kBandY = 0.355f, kBandWidth = 0.86f, kBandHeight = 0.16f;

// Cents from the note, a wrong octave folded onto it (the pitch class right
// within the amber zone); `octaves` says how many octaves off it was.
float foldOctaves(float cents, int& octaves) {
  // 1205 cents rounds to one octave and leaves 5, so the result is 5 with octaves = 1. 700 cents
  // also rounds to one octave but lies 500 from it, so it comes back as 700 with octaves = 0: a
  // wrong note, not a displaced one.
  const float o = std::round(cents / 1200.f);
  octaves = 0;
  if (o != 0 && std::fabs(cents - 1200.f * o) <= LivePitchView::kAmberCents) {
    octaves = static_cast<int>(o);
    return cents - 1200.f * o;
  }
  return cents;
}

Color zoneColour(float cents) {
  // Flat and sharp are coloured alike, and a reading exactly on a limit belongs to the better
  // zone.
  const float c = std::fabs(cents);
  return c <= LivePitchView::kGoldCents ? theme::tuneGold() : c <= LivePitchView::kAmberCents ? theme::tuneAmber() : theme::tuneRed();
}

// The nearest key: 48.6 becomes 49, and a pitch beyond either end of the keyboard becomes its
// outermost key.
int onKeyboard(float key) { return std::clamp(static_cast<int>(std::lround(key)), kLowestKey, kHighestKey); }

}  // namespace

LivePitchView::LivePitchView(Runtime& rt, ScreenClock clock, float width, float height, Hooks hooks)
    : rt_(rt), clock_(std::move(clock)), W_(width), H_(height), hooks_(std::move(hooks)) {}

// ---- building ----

void LivePitchView::buildPanelParts(Group& parent) {
  const float W = W_, H = H_;
  // The meter, its texts and the accuracy sit in a group of their own so that setHidden() can hide
  // them together. The buttons and the message go straight into the parent and are not hidden with
  // it.
  panelParts_ = newGroup(parent);
  Group& g = *panelParts_;
  meterX_ = W / 2 + 24;
  meterY_ = 0.515f * H;
  meterHalf_ = kMeterWidth / 2;
  const float unit = meterHalf_ / kMeterCents;  // content units per cent

  meter_ = newRoundedRect(g, meterX_, meterY_, kMeterWidth, kMeterHeight, kMeterHeight / 2);
  meter_->setFillColor(theme::meterTrack());
  // Rectangles are placed by their centre, hence the midpoint of the two limits: at 1.5 units per
  // cent, a zone from 40 to 60 cents would be centred 75 units right of the middle and 30 wide.
  auto zone = [&](float fromCents, float toCents, Color c) {
    auto r = newRect(g, meterX_ + unit * (fromCents + toCents) / 2, meterY_, unit * (toCents - fromCents), kMeterHeight);
    c.a = 0.8f;
    r->setFillColor(c);
    return r;
  };
  redLow_ = zone(-kMeterCents, -kAmberCents, theme::tuneRed());
  amberLow_ = zone(-kAmberCents, -kGoldCents, theme::tuneAmber());
  amberHigh_ = zone(kGoldCents, kAmberCents, theme::tuneAmber());
  redHigh_ = zone(kAmberCents, kMeterCents, theme::tuneRed());
  gold_ = newRoundedRect(g, meterX_, meterY_, unit * 2 * kGoldCents, kMeterHeight, 1);
  Color gold = theme::tuneGold();
  gold.a = 0.8f;
  gold_->setFillColor(gold);
  needle_ = newRoundedRect(g, meterX_, meterY_, kNeedleWidth, kNeedleHeight, kNeedleWidth / 2);
  needle_->setFillColor(theme::tuneGold());
  needle_->isVisible = false;

  label_ = rt_.newText(g, " ", meterX_ - meterHalf_ - 14, meterY_, theme::kBoldFont, 24, 0, TextAlign::Right);
  label_->setFillColor(theme::white());
  // Between the two buttons, whatever the height of the screen.
  hint_ = rt_.newText(g, "right note, octave up", W / 2 + 12, meterY_ + 21, theme::kBoldFont, 13, 0, TextAlign::Center);
  hint_->setFillColor(theme::tuneAmber());
  hint_->isVisible = false;
  accuracy_ = rt_.newText(g, " ", W / 2, 0.465f * H, theme::kBoldFont, 24, 0, TextAlign::Center);
  accuracy_->setFillColor(theme::brightGold());
  accuracy_->alpha = 0;
  // These stay hidden until setListening(true) shows them. The needle and the hint are not in the
  // list, as they wait for a fresh reading.
  for (DisplayObject* o : {(DisplayObject*)meter_.get(), (DisplayObject*)gold_.get(), (DisplayObject*)redLow_.get(),
                           (DisplayObject*)amberLow_.get(), (DisplayObject*)amberHigh_.get(), (DisplayObject*)redHigh_.get(),
                           (DisplayObject*)label_.get()})
    o->isVisible = false;

  // The buttons in the panel's lower corners; their taps never reach the swipe area.
  const float pillY = 0.5975f * H - kPillHeight / 2 - 6;
  Button::Options mic;
  mic.width = 66;
  mic.height = kPillHeight;
  mic.cornerRadius = 6;
  mic.x = 0.96f * W - mic.width / 2 - 8;
  mic.y = pillY;
  // The area that takes taps is larger than the pill drawn, 86 by 36 against 66 by 22.
  mic.tapWidth = 86;
  mic.tapHeight = 36;
  mic.fill = Paint::solid(theme::blue());
  mic.label = "MIC";
  mic.font = theme::kBoldFont;
  mic.fontSize = 12;
  mic.onTap = [this] {
    // A hook left unset makes the tap do nothing; calling an empty std::function would throw.
    if (hooks_.toggle) hooks_.toggle();
  };
  micButton_ = Button::create(rt_, parent, mic);

  // Copied from the MIC button for its row, font and tap area. The tap handler is copied as well,
  // so it has to be replaced below or this button would switch the microphone.
  Button::Options delay = mic;
  delay.width = 86;
  delay.x = 0.04f * W + delay.width / 2 + 8;
  delay.label = kDelayLabel;
  delay.onTap = [this] {
    if (hooks_.openSettings) hooks_.openSettings();
  };
  delayButton_ = Button::create(rt_, parent, delay);
  delayButton_->isVisible = false;

  // Right-aligned to the MIC button's right edge, so a long message grows to the left, and wraps
  // at 0.8 of the screen's width.
  message_ = rt_.newText(parent, " ", mic.x + mic.width / 2, pillY - 24, theme::kFont, 13, 0.8f * W, TextAlign::Right);
  message_->setFillColor(theme::white());
  message_->isVisible = false;
}

void LivePitchView::buildTrace(Group& parent) {
  band_ = {W_ / 2, kBandY * H_, kBandWidth * W_, kBandHeight * H_};
  trace_ = newGroup(parent);
  // band_ holds the centre and the size, while the clip box wants its top left corner. On a screen
  // 320 wide the band is 275.2 wide and begins at 160 - 137.6 = 22.4.
  trace_->clip = Group::ClipBox{band_.x - band_.w / 2, band_.y - band_.h / 2, band_.w, band_.h};
  trace_->isVisible = false;
  auto back = newRoundedRect(*trace_, band_.x, band_.y, band_.w, band_.h, 8);
  back->setFillColor(theme::meterTrack());
  back->alpha = 0.35f;
  // The note itself: the line the voice should lie on.
  auto centre = newLine(*trace_, band_.x - band_.w / 2 + 4, band_.y, band_.x + band_.w / 2 - 4, band_.y);
  centre->setStrokeColor(theme::white(0.3f));
  centre->strokeWidth = 1;
}

void LivePitchView::buildSettings(Group& parent) {
  const float W = W_, H = H_;
  settings_ = newGroup(parent);
  Group& g = *settings_;
  auto cover = newRect(g, W / 2, H / 2, W, H);
  cover->setFillColor(theme::black());
  cover->alpha = 0.625f;
  // The cover spans the whole screen and keeps touches from the practice beneath. It is created
  // first so that the panel and its buttons lie above it.
  cover->swallowTouches();
  const float panelW = 0.86f * W, panelH = 0.44f * H;
  auto panel = newRoundedRect(g, W / 2, H / 2, panelW, panelH, 16);
  panel->setFillColor(theme::panelBlue());
  panel->setStrokeColor(theme::panelGold());
  panel->strokeWidth = 2;
  auto title = rt_.newText(g, "Microphone delay", W / 2, H / 2 - panelH / 2 + 28, theme::kBoldFont, 20, 0, TextAlign::Center);
  title->setFillColor(theme::panelGold());
  const float tripY = H / 2 - panelH / 2 + 68;
  // The width leaves room for the - and + buttons on the same line: their inner edges are panelW /
  // 2 - 53 from the middle, the text reaches at most panelW / 2 - 55.
  settingsTrip_ = rt_.newText(g, " ", W / 2, tripY, theme::kBoldFont, 15, panelW - 110, TextAlign::Center);
  settingsTrip_->setFillColor(theme::white());
  settingsStatus_ = rt_.newText(g, " ", W / 2, H / 2 + 0.035f * H, theme::kFont, 14, panelW - 36, TextAlign::Center);
  settingsStatus_->setFillColor(theme::white(0.85f));
  Button::Options check;
  check.width = 110;
  check.height = 38;
  check.x = W / 2 - 62;
  check.y = H / 2 + panelH / 2 - 34;
  check.fill = theme::goldButton();
  check.label = "CHECK";
  check.font = theme::kBoldFont;
  check.fontSize = 16;
  check.labelColor = theme::inkNavy();
  check.onTap = [this] {
    if (hooks_.check) hooks_.check();
  };
  Button::create(rt_, g, check);
  Button::Options close = check;
  close.x = W / 2 + 62;
  close.fill = theme::blueButton();
  close.label = "CLOSE";
  close.labelColor = theme::white();
  close.onTap = [this] {
    if (hooks_.closeSettings) hooks_.closeSettings();
  };
  Button::create(rt_, g, close);
  // The delay by hand, for headphones and Bluetooth, where no click is heard.
  for (const int sign : {-1, 1}) {
    Button::Options step = check;
    step.width = 38;
    step.height = 32;
    step.x = W / 2 + static_cast<float>(sign) * (panelW / 2 - 34);
    step.y = tripY;
    step.fill = theme::blueButton();
    step.label = sign < 0 ? "-" : "+";
    step.fontSize = 20;
    step.labelColor = theme::white();
    step.onTap = [this, sign] {
      if (hooks_.adjust) hooks_.adjust(sign * kAdjustMs);
    };
    Button::create(rt_, g, step);
  }
  settings_->isVisible = false;
}

// ---- state ----

void LivePitchView::setPattern(Pattern p) {
  pattern_ = std::move(p);
  // The columns depend on the number of steps, so what was drawn for the old pattern no longer
  // fits. With the cursors back at zero, the next show() lays out the notes and readings LivePitch
  // still holds anew.
  clearTrace();
}

void LivePitchView::setListening(bool on) {
  listening_ = on;
  if (auto* box = micButton_->box()) box->fill = Paint::solid(on ? theme::brightGold() : theme::blue());
  micButton_->setLabel(on ? "MIC ON" : "MIC");
  if (auto* l = micButton_->label()) l->setFillColor(on ? theme::inkNavy() : theme::white());
  delayButton_->isVisible = on && !hidden_;
  for (DisplayObject* o : {(DisplayObject*)meter_.get(), (DisplayObject*)gold_.get(), (DisplayObject*)redLow_.get(),
                           (DisplayObject*)amberLow_.get(), (DisplayObject*)amberHigh_.get(), (DisplayObject*)redHigh_.get(),
                           (DisplayObject*)label_.get()})
    o->isVisible = on;
  label_->setText(" ");
  needle_->isVisible = false;
  hint_->isVisible = false;
  // The running fade is cancelled before alpha is set, or it would go on changing alpha
  // afterwards.
  rt_.tweens().cancel(accuracy_.get());
  accuracy_->alpha = 0;
  trace_->isVisible = on;
  clearTrace();
  if (!on) closeSettings();
  panelParts_->isVisible = !hidden_;
}

void LivePitchView::setHidden(bool hidden) {
  // Remembered, because setListening() and showNeedle() consult it too. Listening goes on while
  // hidden, and the trace and the delay button return only if it is still on.
  hidden_ = hidden;
  panelParts_->isVisible = !hidden;
  trace_->isVisible = listening_ && !hidden;
  delayButton_->isVisible = listening_ && !hidden;
}

void LivePitchView::showMessage(const std::string& text) {
  message_->setText(text);
  message_->isVisible = true;
  message_->alpha = 1;
  rt_.tweens().cancel(message_.get());
  // An earlier message's timer and fade must both go, or they would hide the new message before
  // its time was up.
  clock_.cancel(messageTimer_);
  messageTimer_ = clock_.startTimer(kMessageMs, [this](const TimerEvent&) {
    clock_.tween(message_, {.alpha = 0.f, .time = 400, .onComplete = [this] { message_->isVisible = false; }});
  });
}

void LivePitchView::settleMessage() {
  message_->isVisible = false;
}

std::string LivePitchView::message() const { return message_->isVisible ? message_->text() : ""; }

bool LivePitchView::needleShown() const { return needle_->isVisible; }
std::string LivePitchView::noteLabel() const { return label_->text(); }
bool LivePitchView::octaveHintShown() const { return hint_->isVisible; }
std::string LivePitchView::octaveHint() const { return hint_->isVisible ? hint_->text() : ""; }
std::string LivePitchView::accuracyText() const { return accuracy_->text(); }
bool LivePitchView::accuracyShown() const { return accuracy_->alpha > 0; }
int LivePitchView::tracePoints() const {
  int n = 0;
  // Counts strokes in use only: those waiting to be reused still hold the points of an earlier
  // trace.
  for (int i = 0; i < segmentsUsed_; ++i) n += static_cast<int>(segments_[size_t(i)]->points.size());
  return n;
}

// ---- every frame ----

void LivePitchView::show(LivePitch& live, double nowMs) {
  if (!listening_) return;
  drawNewTrace(live);
  showNeedle(live, nowMs);
  // Taking the results empties LivePitch's list, so each repetition counts once. One that was cut
  // short, or in which nothing was sung, is neither shown nor added to the visit's sum. If several
  // arrive in one frame all are added, and the last is the one left showing.
  for (const auto& r : live.takeResults())
    if (r.complete && r.percent) {
      showAccuracy(*r.percent);
      visitPercentSum_ += *r.percent;
      ++visitRepetitions_;
    }
}

void LivePitchView::clearTrace() {
  // Hidden but kept in their lists, for the next trace to take again from the front.
  for (int i = 0; i < lanesUsed_; ++i) lanes_[size_t(i)]->isVisible = false;
  for (int i = 0; i < segmentsUsed_; ++i) segments_[size_t(i)]->isVisible = false;
  lanesUsed_ = segmentsUsed_ = 0;
  open_.reset();
  drawnReadings_ = drawnNotes_ = noteCursor_ = 0;
  lastX_ = -1e9f;
}

std::shared_ptr<Line> LivePitchView::nextSegment(float x, float y) {
  // The caller gets no stroke once the limit is reached; its readings then leave no mark, while
  // the lanes and the needle carry on.
  if (static_cast<size_t>(segmentsUsed_) == kMaxSegments) return nullptr;
  std::shared_ptr<Line> l;
  if (static_cast<size_t>(segmentsUsed_) < segments_.size()) {
    l = segments_[size_t(segmentsUsed_)];
    l->x = x;
    l->y = y;
    // The old points go before the new start is added, or the last trace's stroke would reappear
    // joined to this one.
    l->points.clear();
    l->append(x, y);
    l->isVisible = true;
  } else {
    l = newLine(*trace_, x, y, x, y);
    // A new line comes with both its ends at the same place. Cut to one point, it starts out like
    // a reused stroke.
    l->points.resize(1);
    l->setStrokeColor(theme::sungTrace());
    l->strokeWidth = kTraceWidth;
    segments_.push_back(l);
  }
  ++segmentsUsed_;
  return l;
}

void LivePitchView::drawNewTrace(LivePitch& live) {
  // LivePitch has begun its lists again, so the cursors into the old ones mean nothing; reading on
  // from them would skip the start of the new trace.
  if (live.traceGeneration() != shownGeneration_) {
    clearTrace();
    shownGeneration_ = live.traceGeneration();
  }
  const auto& notes = live.traceNotes();
  // A lane for each note as it sounds, in its step's column: the gold zone.
  const int steps = std::max<int>(1, static_cast<int>(pattern_.dots.size()));
  // At least one step is assumed above, so an empty pattern does not divide by zero. A band 275.2
  // wide with 8 steps has columns of 34.4.
  const float column = band_.w / static_cast<float>(steps), left = band_.x - band_.w / 2;
  const float unit = traceUnitsPerCent();
  for (; drawnNotes_ < notes.size(); ++drawnNotes_) {
    const auto& t = notes[drawnNotes_];
    // A note outside the pattern has no column. It gets no lane, but the cursor still moves past
    // it.
    if (t.step < 1 || t.step > steps) continue;
    std::shared_ptr<RoundedRect> lane;
    if (static_cast<size_t>(lanesUsed_) < lanes_.size()) {
      lane = lanes_[size_t(lanesUsed_)];
    } else {
      lane = newRoundedRect(*trace_, 0, 0, 1, 1, 2);
      Color c = theme::targetLane();
      c.a = 0.22f;  // a wide band: lighter than a thin lane
      lane->setFillColor(c);
      lanes_.push_back(lane);
    }
    ++lanesUsed_;
    // Steps count from 1, so the half taken off gives the column's middle: with columns of 34.4,
    // step 3 lies 2.5 * 34.4 = 86 right of the band's left edge.
    lane->x = left + column * (static_cast<float>(t.step) - 0.5f);
    lane->y = band_.y;
    lane->width = std::max(1.f, column - 2);
    lane->height = 2 * kGoldCents * unit;
    lane->isVisible = true;
  }
  const auto& readings = live.trace();
  for (; drawnReadings_ < readings.size(); ++drawnReadings_) {
    const auto& r = readings[drawnReadings_];
    // A silence ends the stroke, so the voice's next entry is not joined to the last by a line
    // across the gap.
    if (!r.voiced) {
      open_.reset();
      continue;
    }
    while (noteCursor_ + 1 < notes.size() && r.atMs >= notes[noteCursor_ + 1].fromMs) ++noteCursor_;
    // The cursor only moves forward, to the latest note whose window has begun, which relies on
    // notes and readings both being in time order. With no note yet there is nothing to measure
    // the reading against.
    if (noteCursor_ >= notes.size()) continue;
    const auto& t = notes[noteCursor_];
    if (t.step < 1 || t.step > steps) continue;
    // Measured against the full step and not the window, so a window cut short does not stretch
    // the trace: from 1000 ms with a step of 500, a reading at 1250 lies halfway across the
    // column. Later readings stay at its right edge.
    const double phase = t.stepMs > 0 ? std::clamp((r.atMs - t.fromMs) / t.stepMs, 0.0, 1.0) : 0;
    const float x = left + column * (static_cast<float>(t.step - 1) + static_cast<float>(phase));
    int octaves = 0;
    const float cents = foldOctaves(100.f * (r.key - static_cast<float>(t.key)), octaves);
    // Screen y grows downwards, so a sharp voice is drawn above the centre line. Beyond
    // kTraceCents the trace runs along the limit.
    const float y = band_.y - std::clamp(cents, -kTraceCents, kTraceCents) * unit;
    // A new note begins a new stroke.
    if (open_ && t.step != openStep_) open_.reset();
    openStep_ = t.step;
    // lastX_ stays put when a point is skipped, so small advances add up until one is drawn. A new
    // stroke is exempt and gets its first point at once.
    if (open_ && x - lastX_ < kTraceStep) continue;
    if (!open_) {
      open_ = nextSegment(x, y);
    } else {
      open_->append(x, y);
    }
    lastX_ = x;
  }
}

void LivePitchView::showNeedle(const LivePitch& live, double nowMs) {
  const bool fresh = live.hasFreshReading(nowMs) && !hidden_;
  const auto& r = live.latest();
  if (!fresh) {
    // The last note's name stays, dimmed, while the needle and the hint vanish. This runs once
    // when the reading goes stale, as the needle is hidden from then on.
    if (needle_->isVisible) {
      needle_->isVisible = false;
      hint_->isVisible = false;
      label_->alpha = 0.45f;
    }
    return;
  }
  float cents;
  int key;
  int octaves = 0;
  if (auto target = live.targetAt(r.atMs)) {
    // The right note an octave off reads as the right note, and says so.
    key = target->key;
    cents = foldOctaves(100.f * (r.key - static_cast<float>(key)), octaves);
  } else {
    // Between notes the needle reads the nearest key, as a tuner does.
    key = onKeyboard(r.key);
    cents = 100.f * (r.key - static_cast<float>(key));
  }
  // A target's key comes from the pattern and may lie off the keyboard, so it is limited for the
  // name. The cents are already worked out from the unlimited key.
  key = std::clamp(key, kLowestKey, kHighestKey);
  const std::string name = verboseNoteName(key);
  if (label_->text() != name) label_->setText(name);
  // 20 cents sharp moves the needle 30 units right, and 100 cents stops it at 85.5. needleCents_
  // below keeps the value before this limit.
  const float x = meterX_ + std::clamp(cents, -kNeedleStopCents, kNeedleStopCents) * meterHalf_ / kMeterCents;
  const bool octave = octaves != 0;
  // Also yields the downward text when octaves is 0, but then the hint is neither set nor shown.
  const char* hint = octaves > 0 ? "right note, octave up" : "right note, octave down";
  if (octave && hint_->text() != hint) hint_->setText(hint);
  label_->alpha = 1;
  needle_->isVisible = true;
  needleCents_ = cents;
  needle_->x = x;
  needle_->setFillColor(zoneColour(cents));
  hint_->isVisible = octave;
}

void LivePitchView::showAccuracy(int percent) {
  accuracy_->setText(std::to_string(percent) + " % in tune");
  rt_.tweens().cancel(accuracy_.get());
  accuracy_->alpha = 0;
  // Fading in takes 200 ms and fading out 400. The delay leaves out those 600, so the figure is on
  // screen for kAccuracyMs from start to end.
  clock_.tween(accuracy_, {.alpha = 1.f, .time = kAccuracyFadeMs, .onComplete = [this] {
                                 clock_.tween(accuracy_, {.alpha = 0.f,
                                                              .time = kAccuracyFadeMs * 2,
                                                              .delay = kAccuracyMs - 3 * kAccuracyFadeMs});
                               }});
}

// ---- settings ----

void LivePitchView::openSettings(const std::string& roundTrip, const std::string& status) {
  setSettingsText(roundTrip, status);
  settings_->isVisible = true;
  settingsOpen_ = true;
}

void LivePitchView::setSettingsText(const std::string& roundTrip, const std::string& status) {
  settingsTrip_->setText(roundTrip);
  settingsStatus_->setText(status);
}

void LivePitchView::closeSettings() {
  // setListening(false) also ends here, so the call has to do nothing when buildSettings() has not
  // run.
  if (!settings_) return;
  settings_->isVisible = false;
  settingsOpen_ = false;
}

}  // namespace trillora
