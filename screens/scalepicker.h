// The scale picker panel: the part of a screen with which the singer chooses a
// scale, a tempo and a base note, sees the scale drawn as a contour of dots
// and as lit keys on an 88-key strip, and hears it once with PREVIEW. The
// scale practice picker and the routine editor carry one panel each; the host
// screen places its own buttons below the key strip and may add to each
// redraw tick (the practice picker's trash icon).
//
// From the top: the contour area (a picture with up to 88 dots), the headings
// bar "SCALE" "B.P.M." "BASE", the three-column picker wheel and the key strip.
// The SCALE column lists the scale library as it stands when the panel is
// built; B.P.M. lists `tempolist`; BASE lists `notenames`, row i standing for
// key 89 − i.
//
// Timing: the redraw runs on a 100 ms timer from the moment the host has
// appeared until it is about to be hidden, and does nothing unless a row
// changed. Its timers and tweens run on the host screen's clock, so they stop
// when the host is hidden. A preview's steps run on one repeating timer of the step length,
// so step k is due at start + (k − 1) × T exactly and its note is played at
// that nominal time (inside a timer the app clock reads it), as the practice
// sequencer plays. A new preview cancels the old one's timer first.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/context.h"
#include "app/screenclock.h"
#include "catalogue/records.h"
#include "platform/widgets/picker_wheel.h"

namespace trillora {

class ScalePicker {
 public:
  static constexpr int kScaleColumn = 1, kTempoColumn = 2, kBaseColumn = 3;
  static constexpr int kDefaultScaleRow = 4;   // "Presence"
  static constexpr int kDefaultTempoRow = 11;  // 300 beats per minute
  static constexpr double kRedrawMs = 100;
  static constexpr double kDotFadeInMs = 400;
  static constexpr double kPulseSteps = 0.75;  // a played key or dot shrinks back over this much of a step
  static constexpr float kKeyPulseScale = 2, kDotPulseScale = 1.75f;
  static constexpr double kFitScrollMs = 250;  // the BASE column turning to the key a PREVIEW uses

  struct Options {
    float top = 64;  // where the contour area begins (the title bar's foot)
    // The highest a dot may reach: below what the host lays over the area's top.
    float dotsTop = 0;
    // The SCALE start row; absent: the picker memory's `restorescaleindex`, else "Presence".
    std::optional<int> scaleStartRow;
    // The host's part of every redraw tick; runs first, and also while a preview runs.
    std::function<void()> onTick;
  };

  // The choice resolved into what the hand-offs need.
  struct Choice {
    int whichscale = 0;  // SCALE row: index into `scales`
    int bpm = 0;         // the B.P.M. row's tempo
    double tempoMs = 0;  // 60000 / bpm, unrounded
    int chosenKey = 0;   // 89 − BASE row
    int startnote = 0;   // chosenKey, lowered so the scale's top note stays at or below key 88
  };

  enum class KeyLook { Plain, Lit, Played };
  enum class DotLook { Hidden, Shown, Played };

  ScalePicker(AppContext& ctx, ScreenClock clock, Group& parent, Options options);
  ~ScalePicker();
  ScalePicker(const ScalePicker&) = delete;
  ScalePicker& operator=(const ScalePicker&) = delete;

  // --- reading the picker: a row, or nothing while the column turns ---
  std::optional<int> scaleRow() const;
  std::optional<int> tempoRow() const;
  std::optional<int> baseRow() const;

  // Checks SCALE, B.P.M., BASE in that order; the first without a value
  // raises its "Error" alert and the answer is false. BASE still turning to a
  // fitted key is brought there first: that turn is the panel's, not the singer's.
  bool validateChoice();
  // Resolves a validated choice into the scale, the tempo and the start key
  // (fitted). When the fit lowers the start key the BASE column turns to it
  // (over scrollMs; 0 jumps).
  Choice resolveChoice(double scrollMs = kFitScrollMs);

  // PREVIEW: plays the chosen scale once, from its first step again when one runs.
  void preview();
  // Ends a running preview at once, as if its last step had played (notes
  // already sounding ring on); the next redraw draws the choice afresh.
  void stopPreview();

  // The host has appeared: nothing drawn, no preview, the redraw running.
  void start();
  // The host is about to be hidden: dots hidden, keys plain, the picker
  // memory written, all sound stopped.
  void stop();
  // The host is hidden for a visit and comes back as it was: the preview
  // ends, the dots' fade and the pulses end where they would have.
  void settle();
  // The host is back from such a visit: the redraw runs again over what is drawn.
  void resumeRedraw();

  // --- for the host's layout ---
  PickerWheel& wheel() { return *wheel_; }
  float headingsTop() const { return headingsTop_; }
  float headingsHeight() const { return kHeadingsHeight; }
  float bottom() const { return stripTop_ + stripHeight_; }  // the key strip's foot

  // --- state, for the host and tests ---
  bool previewing() const { return previewing_; }
  int previewStepCount() const { return stepCounter_; }
  // What the last PREVIEW played: its step length, start key (fitted) and scale row.
  double previewStepMs() const { return previewMs_; }
  int previewStartKey() const { return previewKey_; }
  int previewScaleRow() const { return previewRow_; }
  int drawnScaleRow() const { return drawnScale_; }
  int drawnBaseRow() const { return drawnBase_; }
  bool running() const { return clock_.active(redrawTimer_); }
  KeyLook keyLook(int key) const;
  DotLook dotLook(int dot) const;  // 1..88
  const DisplayObject& dot(int dot) const { return *dots_[size_t(dot - 1)]; }
  const DisplayObject& key(int key) const { return *keys_[size_t(key - 1)]; }
  static bool isBlackKey(int key);

 private:
  static constexpr float kHeadingsHeight = 24;
  void buildContour(Group& g, float W);
  void buildHeadings(Group& g, float W);
  void buildWheel(Group& g, float W);
  void buildKeyStrip(Group& g, float W);
  int startRow(std::optional<int> wanted, int fallback, int rows) const;
  static std::string fitLabel(TextMetrics& metrics, const std::string& name, const std::string& font, float size,
                              float width);

  void redrawTick();
  void previewStep();
  void endPreview();
  const std::vector<int>& patternOf(int row) const;
  // Ends the BASE column's turn to a fitted key at once, if it still runs.
  void finishFitTurn();

  void hideDots();
  // Places the dots of a pattern; the other dots stay hidden.
  void placeDots(const std::vector<int>& pattern);
  void setDotLook(int dot, DotLook look);
  void setKeyLook(int key, KeyLook look);
  void plainKeys();
  void lightKeys(int startKey, const std::vector<int>& pattern, KeyLook look);

  AppContext& ctx_;
  ScreenClock clock_;  // the host's, so its timers and tweens stop when the host is hidden
  Options options_;
  GroupPtr group_;
  std::shared_ptr<PickerWheel> wheel_;
  std::vector<std::shared_ptr<Circle>> dots_;  // 88, created once
  std::vector<std::shared_ptr<Rect>> keys_;    // 88, key k at k − 1
  std::vector<DotLook> dotLooks_;
  std::vector<KeyLook> keyLooks_;
  int scaleRows_ = 0;  // the SCALE rows, as built: the scale library's entries
  std::vector<int> tempos_;                 // the B.P.M. rows' tempos

  float bandTop_ = 0, bandFoot_ = 0, headingsTop_ = 0, stripTop_ = 0, stripHeight_ = 0, whiteWidth_ = 0;

  // Panel state.
  int drawnScale_ = 0, drawnBase_ = 0;  // 0 = nothing drawn
  int dotsScale_ = 0;                   // the row whose dots stand (so a turning BASE does not restart their fade)
  bool previewing_ = false;
  int stepCounter_ = 0;
  std::vector<int> previewPattern_;
  int previewKey_ = 0;
  int previewRow_ = 0;
  double previewMs_ = 0;
  TimerHandle previewTimer_, redrawTimer_;
  struct FitTurn { int row; double until; };
  std::optional<FitTurn> fitTurn_;  // the BASE column turning to a fitted key
};

}  // namespace trillora
