// The breath lesson: a text on breath support and, below it, the paced
// breathing exercise. The singer breathes in while the pacer (a circle under
// two crosses) grows and out, hissing on a tight "S", while it shrinks,
// through eight in/out cycles of changing, partly long lengths that repeat
// until the singer stops. A count-down label and a breath sound mark each
// half; the screen stays awake while the exercise runs.
#pragma once

#include <array>
#include <memory>
#include <optional>

#include "app/screen.h"
#include "platform/audio/sample_id.h"
#include "screens/scenebasics.h"

namespace trillora {

class SceneBasicsBreath : public Screen {
 public:
  struct Cycle {
    double inMs, outMs;
  };
  // The eight cycles, in milliseconds: one pass is 139 s of breathing.
  static constexpr std::array<Cycle, 8> kCycles{{{4000, 4000},
                                                 {6000, 10000},
                                                 {6000, 12000},
                                                 {2000, 12000},
                                                 {4000, 16000},
                                                 {2000, 16000},
                                                 {4000, 20000},
                                                 {1000, 20000}}};
  static constexpr double kPauseMs = 200;     // between one half's end and the next
  static constexpr double kRestMs = 150;      // the pacer coming to rest after a stop
  static constexpr double kTextFadeMs = 100;
  static constexpr int kChannel = 1;          // both breath sounds play here
  static constexpr float kPacerY = 0.7f;      // of the screen height
  static constexpr float kPacerSize = 0.15f;  // of the screen height, at rest; twice that breathing in
  static constexpr const char* kIdleLabel = "tap to begin";

  explicit SceneBasicsBreath(AppContext& ctx) : Screen(ctx) {}
  ~SceneBasicsBreath() override;

  static const char* lessonText();

  // --- the screen's operations ---
  void tapPacer();  // starts a stopped exercise, stops a running one
  void startBreathing();
  void stopBreathing();

  // --- state, for tests ---
  bool running() const { return running_; }
  int cycle() const { return cycle_; }
  bool nextHalfIsIn() const { return nextIn_; }
  const Text& label() const { return *label_; }
  const ImageObject& circle() const { return *circle_; }
  const ImageObject& cross(int which) const { return which == 1 ? *cross1_ : *cross2_; }
  LessonTextBox& textBox() { return text_; }

 protected:
  void build() override;
  void willAppear() override;
  void didAppear() override;
  void willDisappear() override;
  void teardown() override { releaseSounds(); }
  // Back to the lesson menu.
  void goBack() override;

 private:
  void beginHalf();
  void breatheIn(double ms);
  void breatheOut(double ms);
  void countDown();
  void showCount(const char* half);
  void playBreath(std::optional<SampleId> sound, double ms);
  void cancelPacerTweens();
  void releaseSounds();

  bool running_ = false;
  int cycle_ = 1;      // 1..8
  bool nextIn_ = true;
  int count_ = 0;      // whole seconds left in the half
  const char* half_ = "IN ";
  TimerHandle phaseTimer_, countTimer_;

  LessonTextBox text_;
  std::shared_ptr<ImageObject> circle_, cross1_, cross2_;
  std::shared_ptr<Text> label_;
  std::optional<SampleId> inSound_, outSound_;
  float pacerSize_ = 96;
};

}  // namespace trillora
