// The practice sequencer: plays the current entry of the practice list step by
// step on the piano samples and moves it through the singer's range, one
// repetition per gesture or continuously in autoplay, with a two-note cadence
// between autoplay repetitions. It knows no display object; it reports what
// is to be shown through PracticeDisplay.
//
// It works on the practice contract the practice screen was handed
// (PracticeArgs: `scales`, the practice list; `whichscale`, `startnote`,
// `tempo` in ms per step and, in free practice, `resetnote`), moving its start
// key and entry as the singer goes. An entry with a `sound` makes a routine
// practice.
//
// Timing: a repetition's steps are driven by a repeating timer of period T, so
// step k is due at start + k × T exactly; every note played from a timer is
// played at that timer's nominal time (inside a timer callback the app clock
// reads the nominal due time), so the notes lie on the tempo grid to the
// sample however late the main loop runs. While the app is suspended the app
// clock stands still: a repetition under way waits and goes on from the step
// it was at when the app comes back.
//
// Keys: a note is only played on a key 1..88. Free practice starts every
// entry it moves to on `resetnote`, lowered (as the scale picker does) so that
// the scale's top note stays at or below key 88; the keys recorded as lowest
// and highest sung therefore always lie within 1..88.
#pragma once

#include <string>

#include "app/context.h"
#include "app/handoffs.h"
#include "app/screenclock.h"
#include "catalogue/records.h"
#include "platform/audio/sample_id.h"
#include "platform/timer.h"
#include "practice/practice_display.h"

namespace trillora {

class Sequencer {
 public:
  static constexpr const char* kTooHighMessage = "My ears hurt!";
  static constexpr const char* kTooLowMessage = "Luke, I am your father...";

  // clock: the practice screen's, so its timers stop when the screen is hidden.
  Sequencer(AppContext& ctx, ScreenClock clock, PracticeDisplay& display, PracticeArgs& contract);
  ~Sequencer();
  Sequencer(const Sequencer&) = delete;
  Sequencer& operator=(const Sequencer&) = delete;

  // A new visit of the practice screen: holds the practice contract to what
  // can be played and starts the range sung at the start key.
  void beginVisit();

  // --- the operations the practice screen calls ---
  void stepNote();
  void nextRepetition();
  void playCadence();
  void previewScale();
  void playSungSample();
  void stepUp();
  void stepDown();
  void toggleAutoplay();
  void changeScale(int delta);  // +1 next entry, −1 previous
  void stopPractice();

  // Any gesture on the practice screen cancels a pending sung sample.
  void cancelSungSample();
  // The rating prompt: every timer of the sequencer cancelled, nothing under way.
  void cancelTimers();
  // The demonstration: every timer cancelled and autoplay off.
  void halt();

  // m = n − 1 steps between the first and the last note: a 3/6 cadence when m
  // is a multiple of 3 and not of 8, otherwise 4/8.
  static bool isTripleCadence(int m);

  // --- state, for the screen and its accounting ---
  bool autoplay() const { return autoplay_; }
  bool playing() const { return playing_; }
  int notePosition() const { return notePosition_; }
  int direction() const { return direction_; }
  const PracticeEntry* currentEntry() const;
  int entryCount() const;
  int whichscale() const;
  bool hasNextEntry() const { return whichscale() < entryCount(); }
  bool hasPreviousEntry() const { return whichscale() > 1; }
  bool routinePractice() const;  // the current entry has a sound
  int startKey() const;
  double stepMs() const;  // T
  int lowestSung() const { return lowestSung_; }
  int highestSung() const { return highestSung_; }

 private:
  enum class Driver { Manual, Autoplay };
  void startRepetition(Driver driver);
  // The start key that direction d leads to, where the move stays on the keyboard.
  int movedStartKey(int d) const;
  // Plays a key's piano sample at the app clock's time; false off the keyboard.
  bool playKey(int key);
  void turnAutoplayOff();
  void setKeepAwake(bool on);
  void cancelAutoplayTimers();
  int highest() const;
  void setStartKey(int key);

  AppContext& ctx_;
  ScreenClock clock_;
  PracticeDisplay& display_;
  PracticeArgs& contract_;

  int notePosition_ = 0;
  int direction_ = 0;
  bool autoplay_ = false;
  bool playing_ = false;
  TimerHandle manualNoteTimer_, autoplayNoteTimer_, cadenceTimer_, nextRepetitionTimer_, sungSampleTimer_;
  SampleId sungSample_;  // at most one loaded at a time
  int lowestSung_ = 0, highestSung_ = 0;
};

}  // namespace trillora
