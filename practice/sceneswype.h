// The practice screen: the current scale drawn as a row of dots, the name of
// each note flashed as it sounds, and everything steered by swipes and taps
// on the swipe area (up/down: pitch, left/right: the next or previous scale,
// tap: autoplay). The playing is the practice sequencer's; this screen shows
// what it reports, runs the first-visit demonstration, opens the sound
// reference, writes the visit's time and range to the profile and the
// routine's counter, and asks once for a rating.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/promptmodal.h"
#include "app/screen.h"
#include "platform/widgets/button.h"
#include "practice/latencycheck.h"
#include "practice/livepitch.h"
#include "practice/livepitchview.h"
#include "practice/practice_display.h"
#include "practice/sequencer.h"
#include "practice/swypedemo.h"

namespace trillora {

class SceneSwype : public ScreenWith<PracticeArgs>, public PracticeDisplay {
 public:
  static constexpr int kDots = 88;
  static constexpr int kTitleBytes = 14;
  static constexpr float kTapSlop = 10;    // below this on both axes a touch is a tap
  static constexpr float kSwipeSlop = 25;  // beyond this a touch is a swipe
  static constexpr int kRatePromptSeconds = 180;
  static constexpr int kRatePromptVisits = 6;
  static constexpr int kRoutineUsageSeconds = 60;

  static const char* const kManualHelp;
  static const char* const kAutoplayHelp;
  static const char* const kDemoText;

  explicit SceneSwype(AppContext& ctx);
  ~SceneSwype() override;

  // "scale: " and the first 14 bytes of the name, with "< " and " >" where
  // a previous or next entry exists.
  static std::string titleFor(const std::string& name, bool hasPrevious, bool hasNext);
  // The rating page of the store the app was built for, on the app's web host.
  static std::string ratePagePath(const std::string& store);

  // --- the screen's operations ---
  void drawPattern();
  void showHelpText(const std::string& text);
  void showRatePrompt();
  void answerRatePrompt(bool rate);
  void openSoundReference();
  void leavePractice();
  void runDemo();
  void endDemo();
  // A touch on the swipe area has ended: a tap or a swipe, by its distances.
  void handleGesture(float xStart, float yStart, float x, float y);

  // --- what the sequencer reports ---
  void highlightStep(int step, double popMs) override;
  void unhighlightStep(int step) override;
  void showNoteName(int key) override;
  void repetitionEnded(double redrawAfterMs) override;
  void redrawPattern() override;
  void cadencePlayed(double popMs) override;
  void showBoundMessage(const std::string& message) override;
  void showHelpFor(bool autoplay) override;
  void autoplayChanged(bool on) override;
  void autoplayRepetitionStarted() override;
  void previewStarted() override;
  void entryChanged(int delta) override;
  void sungSampleStarted(const std::string& sound) override;
  void repetitionStarted() override;
  void noteSounded(int step, int key, double stepMs) override;

  // --- live pitch: the microphone ---
  // The MIC button: on (stored in the profile) when the microphone opens,
  // a message by the button when it cannot.
  void toggleLivePitch();
  void openMicSettings();
  void runLatencyCheck();
  void closeMicSettings();

  // --- state, for tests ---
  Sequencer& sequencer() { return *sequencer_; }
  int demoStep() const { return demo_ ? demo_->step() : 0; }
  bool demoRunning() const;
  bool ratePromptOpen() const { return ratePrompt_ && ratePrompt_->isOpen(); }
  bool hasRatePrompt() const { return bool(ratePrompt_); }
  int shownAt() const { return shownAt_; }
  std::string titleText() const;
  std::string helpText() const;
  const std::array<std::shared_ptr<Circle>, kDots>& dots() const { return dots_; }
  const RoundedRect& panel() const { return *panel_; }
  const Text& title() const { return *title_; }
  LivePitch* livePitch() { return live_.get(); }
  LivePitchView& livePitchView() { return *liveView_; }
  LatencyCheck* latencyCheck() { return check_.get(); }

 protected:
  void build() override;
  void willAppear() override;
  void didAppear() override;
  void willDisappear() override;
  void teardown() override;
  void goBack() override { leavePractice(); }

 private:
  enum class Tint { Idle, Autoplay };
  void buildRatePrompt();
  void setTitle();
  void slideTitleIn(int delta);
  void showSoundButton();
  void setDotNormal(Circle& dot);
  void tintPanel(Tint t);
  void flashPanelGradient(bool up);
  void settlePanelTint();
  void setHelpBoxColour(bool gold);
  void flashPreview();
  void beginDemo();
  bool firstVisit() const;
  void cancelScreenAnimations();
  void finishDemoCommon();
  void goBackFromPractice(bool setScaleIndex);
  void accountVisit();
  // One entry of the practice journal per visit.
  void writeJournalEntry(int spentSeconds);
  bool routinePractice() const;
  int nowSeconds() const;
  // The help box's lines, one text object each, so each reads by itself.
  void setHelpLines(const std::string& text);
  // Live pitch.
  bool startListening(bool stored);
  void stopListening();
  void listenFrame(double now);
  void interruptListening();
  std::string roundTripText() const;
  void finishLatencyCheck();

  std::unique_ptr<Sequencer> sequencer_;
  std::unique_ptr<SwypeDemo> demo_;
  float W_ = 360, H_ = 640;

  // Visit state.
  int shownAt_ = 0;
  std::string helpShown_;
  TimerHandle redrawTimer_;

  // Display objects, bottom to top.
  std::shared_ptr<ImageObject> swypeArea_;
  std::shared_ptr<RoundedRect> panel_;
  std::shared_ptr<Text> noteName_, previewWord_;
  std::shared_ptr<Rect> demoOverlay_;
  std::shared_ptr<RoundedRect> previewBar_;
  std::shared_ptr<ImageObject> volumeIcon_;
  GroupPtr dotLayer_;
  std::array<std::shared_ptr<Circle>, kDots> dots_;
  std::shared_ptr<Text> title_;
  std::shared_ptr<RoundedRect> soundBox_;
  std::shared_ptr<ImageObject> learnIcon_;
  std::shared_ptr<Text> soundLabel_;
  std::shared_ptr<RoundedRect> helpBox_;
  GroupPtr helpText_;  // one text object a line, so each line reads by itself
  float helpBlockW_ = 0;
  float helpX_ = 0, helpY_ = 0, helpBoxY_ = 0;
  GroupPtr demoText_;
  std::shared_ptr<Button> demoButton_;
  std::shared_ptr<Rect> backBar_;
  std::shared_ptr<Text> backLabel_;
  std::shared_ptr<Button> videoButton_;
  std::shared_ptr<ImageObject> hand_;
  // The rating prompt (only when it can still come).
  std::unique_ptr<PromptModal> ratePrompt_;
  // Live pitch (none without a microphone stream) and what shows of it.
  std::unique_ptr<LivePitch> live_;
  std::unique_ptr<LivePitchView> liveView_;
  std::unique_ptr<LatencyCheck> check_;
  int listenFrameListener_ = 0;
};

}  // namespace trillora
