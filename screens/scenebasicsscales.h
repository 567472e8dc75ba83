// The scales lesson: what vocal scales are and how to sing them, then a
// demonstration of the first scale of the library. Its pattern is drawn as a
// row of dots whose heights follow the pitches; LISTEN plays a singer
// performing it on lip bubbles with the piano while the dots light up one
// after another, a step every 350 ms.
//
// The sample and the lighting start together and run side by side: the
// lighting keeps its fixed step and is not steered by the sample afterwards.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "app/screen.h"
#include "platform/audio/sample_id.h"
#include "screens/scenebasics.h"

namespace trillora {

class SceneBasicsScales : public Screen {
 public:
  explicit SceneBasicsScales(AppContext& ctx) : Screen(ctx) {}
  ~SceneBasicsScales() override;

  static constexpr const char* kSamplePath = "sound/scales/simplescale.wav";
  static constexpr double kStepMs = 350;
  static constexpr double kPopMs = 337.5;
  static constexpr int kDots = 88;

  // The screen's operations.
  void drawScale();
  void listen();
  void runStep();
  void goBack() override;  // to the lesson menu

  // What the screen shows, for tests.
  const std::vector<int>& pattern() const { return pattern_; }
  const std::vector<std::shared_ptr<Circle>>& dots() const { return dots_; }
  // The step lit gold (from 1), 0 when none is.
  int litStep() const;
  int stepCounter() const { return step_; }
  bool playing() const { return playing_; }
  std::optional<SampleId> sample() const { return sample_; }
  Button& listenButton() { return *listen_; }
  LessonTextBox& textBox() { return text_; }

 protected:
  void build() override;
  void didAppear() override;
  void willDisappear() override;
  void teardown() override { releaseSample(); }

 private:
  void setDotNormal(Circle& dot);
  void releaseSample();

  LessonTextBox text_;
  std::vector<std::shared_ptr<Circle>> dots_;
  std::shared_ptr<Button> listen_;
  std::vector<int> pattern_;  // the demonstration scale's steps
  int step_ = 0;
  bool playing_ = false;
  TimerHandle stepTimer_, redrawTimer_;
  std::optional<SampleId> sample_;
};

}  // namespace trillora
