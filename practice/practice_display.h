// What the practice sequencer tells the practice screen to show. The
// sequencer plays; the screen owns every display object and turns these
// reports into dots, flashes and texts. Every report has an empty default, so
// a screen (or a test) overrides only what it shows.
#pragma once

#include <string>

namespace trillora {

class PracticeDisplay {
 public:
  virtual ~PracticeDisplay() = default;

  // Step `step` (1..n) sounds: its dot is highlighted and pops from double
  // size back to normal over popMs (0.75 of a step).
  virtual void highlightStep(int step, double popMs) {}
  // The step before the sounding one returns to its normal look.
  virtual void unhighlightStep(int step) {}
  // The key that sounds (1..88): its name is flashed.
  virtual void showNoteName(int key) {}
  // A repetition begins: its first step is due now (the app clock's time).
  virtual void repetitionStarted() {}
  // Step `step` sounds key `key` now, for a step of stepMs (what the
  // singer is to sing, for live pitch).
  virtual void noteSounded(int step, int key, double stepMs) {}
  // The last step of a repetition has sounded; the pattern is redrawn
  // redrawAfterMs later.
  virtual void repetitionEnded(double redrawAfterMs) {}
  // The pattern goes back to its normal look now (autoplay turned off).
  virtual void redrawPattern() {}
  // The cadence chord sounds: every dot pops from double size over popMs.
  virtual void cadencePlayed(double popMs) {}
  // The scale cannot go further: "My ears hurt!" or "Luke, I am your father...".
  virtual void showBoundMessage(const std::string& message) {}
  // The help box should hold the text of this mode (after a bound message or
  // a change of mode); the screen leaves it alone when it already does.
  virtual void showHelpFor(bool autoplay) {}
  // Autoplay was turned on or off.
  virtual void autoplayChanged(bool on) {}
  // An autoplay repetition starts (the panel flashes gold anew).
  virtual void autoplayRepetitionStarted() {}
  // A preview starts (the PREVIEW bar and word flash).
  virtual void previewStarted() {}
  // The practice list moved by delta (+1 next, −1 previous): title, pattern
  // and sound label are redrawn for the new entry.
  virtual void entryChanged(int delta) {}
  // The recording of this vocal sound starts (the sound button flashes).
  virtual void sungSampleStarted(const std::string& sound) {}
};

}  // namespace trillora
