// The practice screen: the current scale drawn as a row of dots, the name of
// each note flashed as it sounds, and everything steered by swipes and taps
// on the swipe area (up/down: pitch, left/right: the next or previous scale,
// tap: autoplay). The playing is the practice sequencer's; this screen shows
// what it reports and opens the sound reference. Its other jobs stand apart:
// the visit's accounting (PracticeVisit), live pitch (LivePitchPanel), the
// rating prompt (RatePrompt) and the first-visit demonstration (SwypeDemo).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/screen.h"
#include "platform/widgets/button.h"
#include "practice/livepitchpanel.h"
#include "practice/notedots.h"
#include "practice/practicebuttons.h"
#include "practice/practicehelp.h"
#include "practice/practice_display.h"
#include "practice/practicevisit.h"
#include "practice/rateprompt.h"
#include "practice/sequencer.h"
#include "practice/statepanel.h"
#include "practice/swypedemo.h"

namespace trillora {

class SceneSwype : public ScreenWith<PracticeArgs>, public PracticeDisplay {
 public:
  static constexpr int kDots = NoteDots::kCount;
  static constexpr int kTitleBytes = 14;
  static constexpr float kTapSlop = 10;    // below this on both axes a touch is a tap
  static constexpr float kSwipeSlop = 25;  // beyond this a touch is a swipe

  static const char* const kManualHelp;
  static const char* const kAutoplayHelp;

  explicit SceneSwype(AppContext& ctx);

  // "scale: " and the first 14 bytes of the name, with "< " and " >" where
  // a previous or next entry exists.
  static std::string titleFor(const std::string& name, bool hasPrevious, bool hasNext);
  static std::string ratePagePath(const std::string& store) { return RatePrompt::pagePath(store); }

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

  // --- state, for tests ---
  Sequencer& sequencer() { return *sequencer_; }
  int demoStep() const { return demo_ ? demo_->step() : 0; }
  bool demoRunning() const;
  bool ratePromptOpen() const { return ratePrompt_ && ratePrompt_->isOpen(); }
  bool hasRatePrompt() const { return ratePrompt_ && ratePrompt_->built(); }
  int shownAt() const { return visit_.shownAt(); }
  std::string titleText() const;
  std::string helpText() const;
  const std::array<std::shared_ptr<Circle>, kDots>& dots() const { return dots_->dots(); }
  const RoundedRect& panel() const { return panel_->panel(); }
  const Text& title() const { return *title_; }
  const Text& noteName() const { return *noteName_; }
  const SwypeDemoParts& demoParts() const { return demo_->parts(); }
  LivePitch* livePitch() { return live_->live(); }
  LivePitchView& livePitchView() { return live_->view(); }
  LatencyCheck* latencyCheck() { return live_->check(); }

 protected:
  void build() override;
  void willAppear() override;
  void didAppear() override;
  void willDisappear() override;
  void teardown() override;
  void goBack() override { leavePractice(); }

 private:
  void setTitle();
  void slideTitleIn(int delta);
  void showSoundButton();
  void beginDemo();
  bool firstVisit() const;
  void cancelScreenAnimations();
  void settleDemo();
  void settleNoteName();
  void storeDemoSeen();
  void finishDemoCommon();
  void finishDemo();
  void goBackFromPractice(bool setScaleIndex);
  bool routinePractice() const;

  std::unique_ptr<Sequencer> sequencer_;
  PracticeVisit visit_;
  std::unique_ptr<SwypeDemo> demo_;
  float W_ = 360, H_ = 640;

  TimerHandle redrawTimer_;

  // Display objects, bottom to top.
  std::shared_ptr<ImageObject> swypeArea_;
  std::unique_ptr<StatePanel> panel_;
  std::shared_ptr<Text> noteName_;
  std::unique_ptr<PreviewBar> preview_;
  std::unique_ptr<NoteDots> dots_;
  std::shared_ptr<Text> title_;
  std::unique_ptr<SoundButton> sound_;
  std::unique_ptr<PracticeHelp> help_;
  std::shared_ptr<Rect> backBar_;
  std::shared_ptr<Text> backLabel_;
  std::unique_ptr<RatePrompt> ratePrompt_;
  std::unique_ptr<LivePitchPanel> live_;
};

}  // namespace trillora
