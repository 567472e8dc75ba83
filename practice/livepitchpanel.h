// Live pitch on the practice screen: the microphone (LivePitch, none without a
// capture stream), what shows of it (LivePitchView) and the delay check. It
// opens and closes the microphone with the MIC button and stores the choice,
// runs the settings with the delay check and stores what it measured, and
// feeds the view once a frame while listening. The practice screen tells it
// what the sequencer reports and when something covers the practice.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/context.h"
#include "practice/latencycheck.h"
#include "practice/livepitch.h"
#include "practice/livepitchview.h"
#include "practice/sequencer.h"

namespace trillora {

class LivePitchPanel {
 public:
  // covered: the demonstration or the rating prompt hides the live parts.
  LivePitchPanel(AppContext& ctx, ScreenClock clock, Sequencer& sequencer, float width, float height,
                 std::function<bool()> covered);

  // The view's parts, in the screen's stacking order (see LivePitchView).
  void buildPanelParts(Group& parent) { view_->buildPanelParts(parent); }
  // The trace clipped to the PREVIEW bar.
  void buildTrace(Group& parent) { view_->buildTrace(parent); }
  void buildSettings(Group& parent) { view_->buildSettings(parent); }

  void beginVisit() { view_->beginVisit(); }
  // The MIC button: on (stored in the profile) when the microphone opens,
  // a message by the button when it cannot.
  void toggle();
  // Whether a visit starts listening: the `livepitch` setting when it says
  // "on" or "off", else the profile's choice.
  bool wanted() const;
  // stored: the choice goes to the profile.
  bool startListening(bool stored);
  void stopListening();
  // The screen is about to be hidden: what its stopped tweens left halfway settles.
  void settle();
  // The microphone timing panel, with this line (none: how CHECK works).
  void openSettings(const char* status = nullptr);
  // - and +: the round trip set by hand, for headphones and Bluetooth.
  void adjustDelay(int ms);
  void runLatencyCheck();
  void closeSettings();
  bool settingsOpen() const { return view_->settingsOpen(); }
  void setHidden(bool hidden) { view_->setHidden(hidden); }
  void setPattern(LivePitchView::Pattern p) { view_->setPattern(std::move(p)); }
  std::optional<double> visitAccuracy() const { return view_->visitAccuracy(); }

  // What the sequencer reports, as it bears on the judging.
  void repetitionStarted();
  void repetitionEnded();
  void noteSounded(int step, int key, double stepMs);
  // The repetition under way stops here (autoplay off, a cover, the settings).
  void interrupt();

  LivePitch* live() { return live_.get(); }
  LivePitchView& view() { return *view_; }
  LatencyCheck* check() { return check_.get(); }

 private:
  void frame(double now);
  std::string roundTripText() const;
  void finishLatencyCheck();

  AppContext& ctx_;
  Sequencer& sequencer_;
  std::function<bool()> covered_;
  std::unique_ptr<LivePitch> live_;
  std::unique_ptr<LivePitchView> view_;
  std::unique_ptr<LatencyCheck> check_;
  bool setByHand_ = false;  // the round trip shown was last set with - and +
  int frameListener_ = 0;
};

}  // namespace trillora
