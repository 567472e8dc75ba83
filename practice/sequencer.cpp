#include "practice/sequencer.h"

#include <algorithm>
#include <cmath>

#include "app/pianokey.h"
#include "catalogue/notes.h"
#include "catalogue/scales.h"
#include "catalogue/voices.h"
#include "platform/audio/sound.h"
#include "platform/native/native.h"

namespace trillora {

namespace {

// Where an opener's step length cannot be played: 120 beats per minute.
constexpr double kFallbackStepMs = 500;

// The dot of the sounding step shrinks back over 0.75 of a step; the pattern
// is redrawn as long after the last step.
constexpr double kHighlightSteps = 0.75;
constexpr double kCadencePopSteps = 3;

int clampKey(int key) { return std::clamp(key, kLowestKey, kHighestKey); }
bool onKeyboard(int key) { return key >= kLowestKey && key <= kHighestKey; }

// The offset of the first step that sounds: a custom scale may open with a
// rest, whose −1 is no note (0 for a pattern of rests only).
int firstNoteOffset(const std::vector<int>& pattern) {
  for (int v : pattern)
    if (v != kHeldStep) return v;
  return 0;
}

}  // namespace

Sequencer::Sequencer(AppContext& ctx, ScreenClock clock, PracticeDisplay& display, PracticeArgs& contract)
    : ctx_(ctx), clock_(std::move(clock)), display_(display), contract_(contract) {}

// Its timers are its screen's, stopped with the screen.
Sequencer::~Sequencer() {
  if (autoplay_) setKeepAwake(false);
  if (ctx_.sound && sungSample_) ctx_.sound->release(sungSample_);
}

bool Sequencer::isTripleCadence(int m) { return m % 3 == 0 && m % 8 != 0; }

// ---- the practice contract ----

int Sequencer::entryCount() const { return static_cast<int>(contract_.scales.size()); }

int Sequencer::whichscale() const { return contract_.whichscale; }

const PracticeEntry* Sequencer::currentEntry() const {
  const int i = whichscale();
  if (i < 1 || i > entryCount()) return nullptr;
  return &contract_.scales[static_cast<size_t>(i - 1)];
}

bool Sequencer::routinePractice() const {
  const PracticeEntry* e = currentEntry();
  return e && e->sound.has_value();
}

int Sequencer::startKey() const { return clampKey(contract_.startnote); }

void Sequencer::setStartKey(int key) { contract_.startnote = clampKey(key); }

double Sequencer::stepMs() const {
  const double t = contract_.tempo;
  return std::isfinite(t) && t > 0 ? t : kFallbackStepMs;
}

int Sequencer::highest() const {
  const PracticeEntry* e = currentEntry();
  return e ? highestOffset(e->pattern) : 0;
}

void Sequencer::beginVisit() {
  if (entryCount() > 0) contract_.whichscale = std::clamp(whichscale(), 1, entryCount());
  contract_.startnote = startKey();
  contract_.tempo = stepMs();
  lowestSung_ = highestSung_ = startKey();
}

// ---- playing ----

bool Sequencer::playKey(int key) {
  if (!onKeyboard(key)) return false;
  // Without a `due` the play is timed at the app clock, which inside a timer
  // is its nominal time.
  playPianoKey(ctx_, key);
  return true;
}

void Sequencer::stepNote() {
  const PracticeEntry* e = currentEntry();
  if (!e || e->pattern.empty()) return;
  const int n = static_cast<int>(e->pattern.size());
  const double t = stepMs();
  if (notePosition_ >= n) notePosition_ = 0;  // the entry changed under a running repetition

  ++notePosition_;
  playing_ = true;
  if (notePosition_ == 1) display_.repetitionStarted();
  if (notePosition_ != 1) display_.unhighlightStep(notePosition_ - 1);

  const int v = e->pattern[static_cast<size_t>(notePosition_ - 1)];
  if (v != kHeldStep) {
    const int key = startKey() + v;
    display_.highlightStep(notePosition_, kHighlightSteps * t);
    if (playKey(key)) {
      display_.showNoteName(key);
      display_.noteSounded(notePosition_, key, t);
      lowestSung_ = std::min(lowestSung_, key);
      highestSung_ = std::max(highestSung_, key);
    }
  }

  if (notePosition_ == n) {
    notePosition_ = 0;
    playing_ = false;
    display_.repetitionEnded(kHighlightSteps * t);
    if (autoplay_) {
      const bool triple = isTripleCadence(n - 1);
      clock_.cancel(cadenceTimer_);
      clock_.cancel(nextRepetitionTimer_);
      cadenceTimer_ = clock_.startTimer((triple ? 3 : 4) * t, [this](const TimerEvent&) { playCadence(); });
      nextRepetitionTimer_ =
          clock_.startTimer((triple ? 6 : 8) * t, [this](const TimerEvent&) { nextRepetition(); });
    }
  }
}

void Sequencer::startRepetition(Driver driver) {
  const PracticeEntry* e = currentEntry();
  if (!e || e->pattern.empty()) return;
  TimerHandle& timer = driver == Driver::Manual ? manualNoteTimer_ : autoplayNoteTimer_;
  clock_.cancel(timer);
  const int n = static_cast<int>(e->pattern.size());
  stepNote();
  // n − 1 more steps; a pattern of one step needs no timer (0 would repeat forever).
  if (n > 1) timer = clock_.startTimer(stepMs(), [this](const TimerEvent&) { stepNote(); }, n - 1);
}

int Sequencer::movedStartKey(int d) const {
  // A move never leaves the keyboard nor lifts the top note above key 88: a
  // scale that fills the whole keyboard stays where it is.
  const int start = startKey(), moved = start + d;
  if (moved < kLowestKey || moved > kHighestKey) return start;
  if (d > 0 && moved + highest() > kHighestKey) return start;
  return moved;
}

void Sequencer::playCadence() {
  const PracticeEntry* e = currentEntry();
  if (!e || e->pattern.empty()) return;
  int d = direction_;
  // Reversed where nextRepetition will reverse it.
  if (d == 1 && startKey() + highest() > kHighestKey - 1) d = -1;
  else if (d == -1 && startKey() < 2) d = 1;
  const int k = movedStartKey(d) + firstNoteOffset(e->pattern);
  const int second = k - 12 > 0 ? k - 12 : k + 12;
  playKey(k);
  playKey(second);
  display_.cadencePlayed(kCadencePopSteps * stepMs());
  if (onKeyboard(k)) display_.showNoteName(k);
}

void Sequencer::nextRepetition() {
  if (!autoplay_) return;
  const PracticeEntry* e = currentEntry();
  if (!e || e->pattern.empty()) return;
  display_.showHelpFor(true);
  switch (direction_) {
    case 1:
      if (startKey() + highest() > kHighestKey - 1) {
        display_.showBoundMessage(kTooHighMessage);
        direction_ = -1;
      }
      setStartKey(movedStartKey(direction_));
      break;
    case -1:
      if (startKey() < 2) {
        display_.showBoundMessage(kTooLowMessage);
        direction_ = 1;
      }
      setStartKey(movedStartKey(direction_));
      break;
    case 0:
      // A scale whose first note lies in its upper half descends (the warm-downs).
      direction_ = firstNoteOffset(e->pattern) > highest() / 2.0 ? -1 : 1;
      break;
    default:  // 2 or −2: the singer has just moved the start key by hand
      direction_ /= 2;
      break;
  }
  display_.autoplayRepetitionStarted();
  startRepetition(Driver::Autoplay);
}

void Sequencer::cancelAutoplayTimers() {
  clock_.cancel(cadenceTimer_);
  clock_.cancel(autoplayNoteTimer_);
  clock_.cancel(nextRepetitionTimer_);
}

void Sequencer::setKeepAwake(bool on) {
  if (ctx_.native) ctx_.native->setKeepAwake(on);
}

void Sequencer::stepUp() {
  if (!autoplay_) {
    if (startKey() + highest() < kHighestKey) {
      setStartKey(startKey() + 1);
      display_.showHelpFor(false);
    } else {
      display_.showBoundMessage(kTooHighMessage);
    }
    if (playing_) {
      clock_.cancel(manualNoteTimer_);
      notePosition_ = 0;
    }
    startRepetition(Driver::Manual);
    direction_ = 2;
  } else if (direction_ == 1) {
    // Skip ahead one half step without waiting for the cadence.
    cancelAutoplayTimers();
    notePosition_ = 0;
    nextRepetition();
  } else {
    direction_ = 1;
  }
}

void Sequencer::stepDown() {
  if (!autoplay_) {
    if (startKey() > kLowestKey) {
      setStartKey(startKey() - 1);
      display_.showHelpFor(false);
    } else {
      display_.showBoundMessage(kTooLowMessage);
    }
    if (playing_) {
      clock_.cancel(manualNoteTimer_);
      notePosition_ = 0;
    }
    startRepetition(Driver::Manual);
    direction_ = -2;
  } else if (direction_ == -1) {
    cancelAutoplayTimers();
    notePosition_ = 0;
    nextRepetition();
  } else {
    direction_ = -1;
  }
}

void Sequencer::toggleAutoplay() {
  if (!autoplay_) {
    if (playing_) {
      clock_.cancel(manualNoteTimer_);
      notePosition_ = 0;
    }
    playing_ = false;
    autoplay_ = true;
    setKeepAwake(true);
    display_.autoplayChanged(true);
    nextRepetition();
  } else {
    cancelAutoplayTimers();
    notePosition_ = 0;
    direction_ = 0;
    autoplay_ = false;
    setKeepAwake(false);
    display_.autoplayChanged(false);
    display_.redrawPattern();  // the note already sounding rings out
  }
}

void Sequencer::turnAutoplayOff() {
  cancelAutoplayTimers();
  notePosition_ = 0;
  autoplay_ = false;
  setKeepAwake(false);
  display_.autoplayChanged(false);
}

void Sequencer::previewScale() {
  clock_.cancel(sungSampleTimer_);
  if (autoplay_) {
    turnAutoplayOff();
  } else if (playing_) {
    clock_.cancel(manualNoteTimer_);
    notePosition_ = 0;
  }
  const PracticeEntry* e = currentEntry();
  if (!e || e->pattern.empty()) return;
  display_.previewStarted();
  startRepetition(Driver::Manual);
  direction_ = 0;
  // Three steps after the preview's last note.
  if (e->sound) {
    const double n = static_cast<double>(e->pattern.size());
    sungSampleTimer_ = clock_.startTimer((n + 2) * stepMs(), [this](const TimerEvent&) { playSungSample(); });
  }
}

void Sequencer::playSungSample() {
  const PracticeEntry* e = currentEntry();
  if (!ctx_.sound || !e || !e->sound || !ctx_.mydata.singerdata) return;
  // Releasing the previous recording stops the channel it plays on, and only that.
  if (sungSample_) ctx_.sound->release(sungSample_);
  sungSample_ = {};
  const auto path = sungSamplePath(ctx_.mydata.singerdata->gender, *e->sound);
  if (!path) return;  // a sound this version does not have plays nothing
  sungSample_ = ctx_.sound->load(*path);
  if (ctx_.sound->play(sungSample_) != 0) display_.sungSampleStarted(*e->sound);
}

void Sequencer::cancelSungSample() { clock_.cancel(sungSampleTimer_); }

void Sequencer::changeScale(int delta) {
  if (delta != 1 && delta != -1) return;
  const int to = whichscale() + delta;
  if (to < 1 || to > entryCount()) return;
  contract_.whichscale = to;
  const PracticeEntry& e = contract_.scales[static_cast<size_t>(to - 1)];
  if (!e.sound) {
    // Free practice returns to the key chosen in the scale picker, lowered
    // where this scale would climb above the keyboard (the picker's own fit).
    const int reset = contract_.resetnote.value_or(startKey());
    setStartKey(fittedStartKey(reset, e.pattern));
  } else {
    if (e.startnote) setStartKey(*e.startnote);
    if (e.tempo && *e.tempo > 0) contract_.tempo = stepMsForTempo(*e.tempo);
  }
  if (playing_) clock_.cancel(manualNoteTimer_);
  notePosition_ = 0;
  playing_ = false;
  display_.entryChanged(delta);
  previewScale();
}

void Sequencer::cancelTimers() {
  for (TimerHandle* t :
       {&manualNoteTimer_, &autoplayNoteTimer_, &cadenceTimer_, &nextRepetitionTimer_, &sungSampleTimer_})
    clock_.cancel(*t);
  notePosition_ = 0;
  playing_ = false;
}

void Sequencer::halt() {
  cancelTimers();
  if (autoplay_) turnAutoplayOff();
}

void Sequencer::stopPractice() {
  cancelTimers();
  autoplay_ = false;
  setKeepAwake(false);
  direction_ = 0;
  if (ctx_.sound) ctx_.sound->stopAll();
}

}  // namespace trillora
