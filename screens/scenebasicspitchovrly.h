// The singer demo, shown modally over the pitch lesson: a sung "ah" loops
// while its playback rate drifts sharp, back, flat and back against the
// piano's C4, and a small meter shows the drift. A tap on the meter starts
// and stops it; the close mark (or the back key, through the lesson) hides
// the demo, which stops it.
//
// The demo runs on a tick every 30 ms (each tick schedules the next): six
// phases of 40 ticks, 1.2 s each, so a cycle lasts 7.2 s. The rate's factor
// carries over from phase to phase.
#pragma once

#include <memory>
#include <optional>

#include "app/screen.h"
#include "platform/audio/sample_id.h"

namespace trillora {

class SceneBasicsPitchOvrly : public Screen {
 public:
  static constexpr double kTickMs = 30;
  static constexpr int kTicksPerPhase = 40;
  static constexpr int kPhases = 6;
  static constexpr int kChannel = 10;       // the vowel loops here
  static constexpr int kNoteKey = 40;       // C4, on the 2nd and 22nd tick of a phase
  static constexpr double kSharper = 1.00125, kFlatter = 0.99875;
  static constexpr float kMeterY = 0.725f;  // of the screen height: the meter's middle
  static constexpr float kMeterHeight = 0.175f;
  static constexpr float kDrift = 0.08f;    // of the screen height: how far the voice line moves
  static constexpr double kPhaseMs = 1200, kRestMs = 250;
  static constexpr const char* kHint = "TAP above to start/stop the demonstration";

  explicit SceneBasicsPitchOvrly(AppContext& ctx) : Screen(ctx) {}
  ~SceneBasicsPitchOvrly() override;

  // --- the screen's operations ---
  void tapMeter();
  void startDemo();
  void stopDemo();
  void closeDemo();

  // --- state, for tests ---
  bool running() const { return running_; }
  int phase() const { return phase_; }
  int tickCount() const { return ticks_; }
  double pitchFactor() const { return factor_; }
  const Rect& onKeyLine() const { return *onKey_; }
  const Rect& voiceLine() const { return *voice_; }
  const Text& sharpLabel() const { return *sharp_; }
  const Text& flatLabel() const { return *flat_; }
  const Rect& meter() const { return *meter_; }
  float meterMiddle() const { return H_ * kMeterY; }

 protected:
  void build() override;
  void willAppear() override { stopDemo(); }
  void willDisappear() override { stopDemo(); }
  void teardown() override;
  // The lesson below handles the back key: it closes this demo first.
  bool listensForBackKey() const override { return false; }

 private:
  void tick();
  void beginPhase();
  void fillOnKeyLine(bool filled);
  void moveVoiceLine(float y);
  void showLabel(const std::shared_ptr<Text>& label, bool shown, double ms);
  void cancelMeterTweens();

  bool running_ = false;
  double factor_ = 1;
  int phase_ = 1;
  int ticks_ = 0;
  TimerHandle tick_;
  std::optional<SampleId> vowel_;

  float W_ = 360, H_ = 640;
  std::shared_ptr<Rect> meter_, onKey_, voice_;
  std::shared_ptr<Text> sharp_, flat_;
};

}  // namespace trillora
