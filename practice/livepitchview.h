// What the practice screen shows of live pitch: the microphone toggle with
// its message, the sung pitch traced over the dot contour with a lane for
// each target note, the cents needle beside the note's name with its
// "octave" hint, the accuracy figure after each repetition ("87 % in tune"),
// and the microphone's settings with the delay check.
//
// It owns display objects only; the practice screen feeds it from LivePitch
// once a frame (show) and tells it where the dots lie (setPattern).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/screenclock.h"
#include "platform/runtime.h"
#include "platform/widgets/button.h"
#include "practice/livepitch.h"

namespace trillora {

class LivePitchView {
 public:
  static constexpr float kGoldCents = 25, kAmberCents = 50;
  static constexpr double kAccuracyMs = 1600;
  static constexpr double kMessageMs = 3500;
  static const char* const kNoDeviceMessage;
  static const char* const kRefusedMessage;
  static constexpr const char* kDelayLabel = "MIC TIMING";
  static constexpr int kAdjustMs = 10;

  struct Hooks {
    std::function<void()> toggle;       // the MIC button
    std::function<void()> openSettings; // the MIC TIMING button
    std::function<void()> check;        // CHECK in the settings
    std::function<void()> closeSettings;
    std::function<void(int ms)> adjust; // - and + in the settings: the delay by hand
  };
  // Where the dots of the pattern lie: per step (from 1) its dot, absent for a held step.
  struct Pattern {
    std::vector<std::optional<Point>> dots;
    float spacing = 0;   // between two steps' dots
    float semitone = 1;  // how far a half step raises a dot
  };

  LivePitchView(Runtime& rt, ScreenClock clock, float width, float height, Hooks hooks);

  // The visit's accuracy, the mean of its complete repetitions' figures (0..1),
  // for the practice journal; absent when none was judged.
  std::optional<double> visitAccuracy() const {
    if (visitRepetitions_ == 0) return std::nullopt;
    return visitPercentSum_ / 100.0 / visitRepetitions_;
  }
  void beginVisit() { visitPercentSum_ = 0, visitRepetitions_ = 0; }

  // The parts in the state panel (needle, name, hint, figure, the buttons):
  // below the demonstration's overlay.
  void buildPanelParts(Group& parent);
  // The trace in a band of its own across the state panel, above the meter:
  // a column for each step, the sung pitch in cents from its note (±60 cents
  // over the band's height, a wrong octave folded onto the note).
  void buildTrace(Group& parent);
  // The settings panel: above everything but the rating prompt.
  void buildSettings(Group& parent);

  void setPattern(Pattern p);
  // Listening or not: the button's look, and what shows.
  void setListening(bool on);
  bool listening() const { return listening_; }
  // A message by the MIC button that fades by itself.
  void showMessage(const std::string& text);
  // The screen is hidden: a message whose timer or fade it stopped goes, as the fade would have taken it.
  void settleMessage();
  std::string message() const;
  // The demonstration and the rating prompt hide the live parts.
  void setHidden(bool hidden);

  // Once a frame while listening.
  void show(LivePitch& live, double nowMs);
  void clearTrace();

  // The settings panel.
  void openSettings(const std::string& roundTrip, const std::string& status);
  void setSettingsText(const std::string& roundTrip, const std::string& status);
  void closeSettings();
  bool settingsOpen() const { return settingsOpen_; }

  // --- state, for tests ---
  bool needleShown() const;
  float needleCents() const { return needleCents_; }
  std::string noteLabel() const;
  bool octaveHintShown() const;
  std::string accuracyText() const;
  bool accuracyShown() const;
  int traceSegments() const { return segmentsUsed_; }
  int tracePoints() const;
  std::string octaveHint() const;
  // Content units per cent in the trace band, and the band itself.
  float traceUnitsPerCent() const { return band_.h / 2 / kTraceCents; }
  struct Band {
    float x = 0, y = 0, w = 0, h = 0;  // centre and size
  };
  const Band& traceBand() const { return band_; }
  static constexpr float kTraceCents = 60;

 private:
  void drawNewTrace(LivePitch& live);
  void showNeedle(const LivePitch& live, double nowMs);
  void showAccuracy(int percent);
  std::shared_ptr<Line> nextSegment(float x, float y);

  Runtime& rt_;
  ScreenClock clock_;  // its screen's, so they stop when it is hidden
  float W_, H_;
  Hooks hooks_;
  Pattern pattern_;
  bool listening_ = false;
  bool hidden_ = false;

  // The state panel's parts.
  GroupPtr panelParts_;
  std::shared_ptr<Text> label_, hint_, accuracy_, message_;
  std::shared_ptr<RoundedRect> meter_, gold_, needle_;
  std::shared_ptr<Rect> amberLow_, amberHigh_, redLow_, redHigh_;
  std::shared_ptr<Button> micButton_, delayButton_;
  TimerHandle messageTimer_;
  float meterX_ = 0, meterY_ = 0, meterHalf_ = 0;
  float needleCents_ = 0;

  // The trace.
  GroupPtr trace_;
  Band band_;
  std::vector<std::shared_ptr<RoundedRect>> lanes_;
  std::vector<std::shared_ptr<Line>> segments_;
  int lanesUsed_ = 0, segmentsUsed_ = 0;
  std::shared_ptr<Line> open_;  // the segment the next voiced reading extends
  int openStep_ = 0;
  int shownGeneration_ = -1;
  size_t drawnReadings_ = 0, drawnNotes_ = 0, noteCursor_ = 0;
  float lastX_ = -1e9f;

  // The settings.
  GroupPtr settings_;
  std::shared_ptr<Text> settingsTrip_, settingsStatus_;
  bool settingsOpen_ = false;
  double visitPercentSum_ = 0;
  int visitRepetitions_ = 0;
};

}  // namespace trillora
