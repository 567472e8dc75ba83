// The singing range test, as a panel over the singer setup: "Sing your lowest
// comfortable note", then "Sing your highest comfortable note", each with the
// sung note's name and a needle, live; then the range measured and the voice
// type that suits it, with the two ways to use it.
//
// It listens on the microphone stream itself (the pitch tracker on every
// chunk, on the main thread, each frame while it is open) and judges with
// RangeMeasure. The piano reference tone it plays at a tap is kept out of the
// measurement: readings are set aside while the tone sounds and until its
// last echo has come back through the microphone (the round trip).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/context.h"
#include "app/screenclock.h"
#include "platform/audio/capture_stream.h"
#include "platform/widgets/button.h"
#include "practice/pitchtracker.h"
#include "screens/rangemeasure.h"

namespace trillora {

class RangeTestPanel {
 public:
  // The answers: a preset voice type (1..6), or the measured lowest key for
  // the singer's own range.
  struct Answers {
    std::function<void(int voice)> useVoice;
    std::function<void(int lowest)> useRange;
  };
  enum class Stage { Closed, Lowest, Highest, Result };

  // Its tweens and timers are the screen's (they stop when the screen hides).
  RangeTestPanel(AppContext& ctx, Group& parent, ScreenClock clock, Answers answers);
  ~RangeTestPanel();

  // Why the test cannot run, in one line; none when a microphone may be there.
  std::optional<std::string> unavailableReason() const;
  // Opens the microphone and starts with the lowest note; false (with the
  // reason in `why`) when there is no microphone or it was refused.
  bool open(const std::string& gender, std::string& why);
  void close();
  bool isOpen() const { return stage_ != Stage::Closed; }
  Stage stage() const { return stage_; }

  // The screen's operations.
  void finishRangePhase();        // DONE
  void playRangeReference();      // the piano tone of the current estimate
  void retryRangeTest();          // TRY AGAIN

  std::optional<int> lowest() const { return lowest_; }
  std::optional<int> highest() const { return highest_; }
  int suggested() const { return suggested_; }

 private:
  void build();
  void startPhase(Stage s);
  void listenFrame(double now);
  void showResult();
  void showReading();
  bool narrow() const;

  AppContext& ctx_;
  Group& parent_;
  ScreenClock clock_;  // its screen's
  Answers answers_;
  Stage stage_ = Stage::Closed;
  std::string gender_;
  PitchTracker tracker_;
  std::vector<PitchReading> readings_;
  std::optional<RangeMeasure> measure_;
  std::optional<int> lowest_, highest_;
  int suggested_ = 0;
  double ignoreUntilMs_ = 0;  // the reference tone and its echo
  int frameListener_ = 0;
  TimerHandle phaseTimer_;

  GroupPtr root_, meter_;
  std::shared_ptr<Text> instruction_, status_, noteName_, estimate_;
  std::shared_ptr<Text> rangeLine_, suggestLine_;
  std::shared_ptr<Rect> needleTrack_, needle_;
  std::shared_ptr<Button> playButton_, doneButton_, useVoiceButton_, useRangeButton_, retryButton_;
};

}  // namespace trillora
