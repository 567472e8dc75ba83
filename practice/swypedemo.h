// The practice screen's first-visit demonstration, as a table of steps: a hand
// shows the four swipes and the tap, then points at PREVIEW and at the sound
// button while their labels light up. Each step animates the screen's parts and
// names the time to the next step; the screen supplies the parts and what the
// demonstration does to the practice itself (beginning, storing that it was
// seen, finishing).
#pragma once

#include <functional>
#include <vector>

#include "platform/display.h"
#include "app/screenclock.h"
#include "platform/runtime.h"
#include "platform/tween.h"
#include "platform/widgets/button.h"

namespace trillora {

// What the demonstration moves, and where those parts rest.
struct SwypeDemoParts {
  DisplayPtr overlay, helpBox, helpText, hand, demoText, backLabel;
  std::shared_ptr<Button> videoButton;
  DisplayPtr previewBar, volumeIcon, learnIcon, soundBox, soundLabel;
  std::shared_ptr<Button> demoButton;  // gold while the demonstration runs
  float width = 360, height = 640;
  float helpX = 0, helpY = 0, helpBoxY = 0, helpBlockWidth = 0;
  float previewBarAlpha = 0.5f, iconAlpha = 0.75f, soundBoxAlpha = 0.5f, soundLabelAlpha = 0.75f, helpBoxAlpha = 0.25f;
};

class SwypeDemo {
 public:
  struct Hooks {
    std::function<void()> begin;      // before the first step: practice halted, the manual look restored
    std::function<void()> storeSeen;  // the demonstration counts as seen
    std::function<void()> finish;     // after the last step has settled
  };
  static constexpr double kHandWidth = 96, kHandHeight = 120;

  static const char* const kText;

  SwypeDemo(Runtime& rt, ScreenClock clock, Hooks hooks) : rt_(rt), clock_(std::move(clock)), hooks_(std::move(hooks)) {}

  // The demonstration's own parts, each on top of what the parent holds then.
  // The dark overlay: what the demonstration shows lies above it.
  void buildOverlay(Group& parent, float width, float height);
  // The labels, centred in the space from `top` to `bottom`.
  void buildLabels(Group& parent, float top, float bottom);
  // The DEMO button in the help box's lower right corner, which starts or ends the demonstration.
  void buildButton(Group& parent, const RoundedRect& helpBox, std::function<void()> onTap);
  // The VIDEO button over the BACK bar, then the hand on top.
  void buildVideoAndHand(Group& parent, std::function<void()> onVideo);
  // The parts the screen owns go here once built; the demonstration's own are set.
  SwypeDemoParts& parts() { return parts_; }
  const SwypeDemoParts& parts() const { return parts_; }
  // A new visit: the demonstration's parts hidden, the VIDEO button's label for its kind.
  void prepare(bool routinePractice);
  // The DEMO button gold while the demonstration runs.
  void lightButton(bool lit);
  bool running() const { return parts_.overlay && parts_.overlay->isVisible; }
  // The help text's block changes width with its text.
  void setHelpBlockWidth(float w) { parts_.helpBlockWidth = w; }

  // Runs the current step (0 starts from the beginning) and schedules the next.
  void run();
  void restart() {
    step_ = 0;
    run();
  }
  // Stops the timer; the step count starts again from 0.
  void cancel();
  // Ended early: the parts vanish or settle into their resting look over `ms`.
  void settleParts(double ms);
  // The parts back in their resting look at once, the demonstration's own hidden.
  void restParts();
  int step() const { return step_; }
  int stepCount() const;

 private:
  struct Step {
    void (*play)(SwypeDemo&);
    double nextMs;  // after this step; the last step ends the demonstration instead
  };
  static const std::vector<Step>& steps();
  void to(const DisplayPtr& o, TweenParams p);
  void place(const DisplayPtr& o, float x, float y, float scale, float alpha);
  void ending();

  Runtime& rt_;
  ScreenClock clock_;  // its screen's, so they stop when it is hidden
  Hooks hooks_;
  SwypeDemoParts parts_;
  int step_ = 0;
  TimerHandle timer_;
};

}  // namespace trillora
