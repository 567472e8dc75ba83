// The routine details panel: one routine shown step by step over the screen
// that opens it, each step with its scale (its contour drawn as dots), start
// key, tempo and vocal sound, with the routine's estimated length and, on
// the routine list, how often it was practised. On an editable routine each
// step can be removed or moved up or down. The routine list shows a routine
// of the library in it; the routine editor its working copy, which changes
// only in memory.
//
// Also here: the routine library as the routine screens read and change it
// (one place for it, so that the screens never reach into the library's
// lists themselves), the length estimate and the step changes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/context.h"
#include "app/screenclock.h"
#include "platform/widgets/button.h"
#include "platform/widgets/scroll_view.h"

namespace trillora {

// ---- the routine library, as the routine screens use it (positions from 1) ----

const std::vector<RoutineRecord>& libraryRoutines(const MyData& d);
// Number of presets: routines less customroutines.
int libraryPresetCount(const MyData& d);
bool isCustomRoutine(const MyData& d, int r);
// How many times routine r was practised (0 for a position the counters lack).
int timesPracticed(const MyData& d, int r);
// A step's scale: the first of the library with that hash, else the first
// scale of the library.
const ScaleRecord& stepScale(const MyData& d, const std::string& hash);
// The singer's range, as the presets were laid out for it.
const VoiceType& singerRange(const MyData& d);

// The changes, each saved at once. A change stays for this run even when its
// file could not be written; the answer is false then, or when r names no
// custom routine (nothing changes).
//
// Appends a custom routine (its hash made from its content) to customroutines
// (made when absent) and routines, with a counter of 0; saves
// customroutines.json and routineusage.json. The new routine is the last one.
bool addCustomRoutine(MyData& d, JsonStore& store, RoutineRecord routine);
// Removes custom routine r and its counter, so every later routine keeps its
// own count; saves both files.
bool removeCustomRoutine(MyData& d, JsonStore& store, int r);
// Puts `routine` in place of custom routine r, its hash made anew from the
// new content; the counter stays. Saves customroutines.json.
bool replaceCustomRoutine(MyData& d, JsonStore& store, int r, RoutineRecord routine);

// ---- what the panel computes and changes ----

// The estimated seconds a singer takes through the routine: per step, the
// repetitions needed to reach the far end of the range and back, each as long
// as the scale and a cadence, plus ten seconds.
double estimateRoutineLength(const MyData& d, const RoutineRecord& r);
// Whole minutes, rounded up: 61 s and 120 s are 2, 121 s is 3.
int routineLengthMinutes(double seconds);

// Step changes on a routine held in memory (steps from 1).
void removeStepOf(RoutineRecord& r, int step);
void swapStepsOf(RoutineRecord& r, int i, int j);
// The same on custom routine r of the library, in both lists, with its hash
// made anew and customroutines.json saved. A routine keeps at least one step:
// removing its only step is refused.
bool removeRoutineStep(MyData& d, JsonStore& store, int r, int step);
bool swapRoutineSteps(MyData& d, JsonStore& store, int r, int i, int j);

class RoutineDetails {
 public:
  static constexpr float kLayerAlpha = 0.75f;
  static constexpr float kBandFraction = 0.2f;  // of the screen height, per step
  static constexpr float kDisabledAlpha = 0.25f;
  static constexpr double kFadeMs = 300;
  static constexpr double kRemoveMs = 400, kSwapFadeMs = 200, kSwapMoveMs = 400;
  static constexpr double kRebuildMs = 425;  // after a step change
  static constexpr double kHintDelayMs = 50, kHintScrollMs = 350;
  static constexpr int kScaleNameChars = 12;

  // What the panel shows and what its controls do.
  struct Content {
    // The routine, read afresh at every build.
    std::function<const RoutineRecord&()> routine;
    std::string title;
    bool editable = false;
    // The routine list's parts: "TIMES PRACTICED", read afresh at every
    // build (absent: no line), and the two buttons (absent: none).
    std::function<int()> timesPracticed;
    std::function<void()> addScales;  // "+ ADD SCALE(S) TO ROUTINE"
    std::function<void()> transpose;  // "{} TRANSPOSE ROUTINE"
    // The data changes behind the controls (the animations are the panel's).
    std::function<void(int step)> removeStep;
    std::function<void(int i, int j)> swapSteps;
    // The trash of a routine's only step; absent: it removes the step as any other.
    std::function<void()> onlyStepTrash;
  };

  // parent: the screen's view; the panel lies on top of what it holds now.
  // Its timers and tweens run on the screen's clock.
  RoutineDetails(AppContext& ctx, ScreenClock clock, Group& parent);
  ~RoutineDetails();
  RoutineDetails(const RoutineDetails&) = delete;
  RoutineDetails& operator=(const RoutineDetails&) = delete;

  // openRoutineDetails: builds the panel for the content and fades it in,
  // then hints that the steps scroll.
  void open(Content content);
  // closeRoutineDetails: the steps and controls go, the panel fades out.
  void close();
  bool isOpen() const { return open_; }
  // The screen is being hidden: the fades, the step animations, the rebuild
  // after a step change and the scroll hint, which stop with it, end where
  // they would have.
  void settle();
  // The 425 ms between a step change and the rebuild; the controls wait.
  bool rebuilding() const { return rebuilding_; }

  // The step controls, as their taps run them.
  void trashStep(int step);
  void moveStep(int step, int delta);  // -1: "{", +1: "}"

  // --- what it shows, for the screens and tests ---
  int bandCount() const { return int(bands_.size()); }
  std::string title() const;
  std::string lengthText() const;
  std::string practicedText() const;  // empty without the line
  bool showsEmptyNote() const;
  ScrollView& steps() { return *steps_; }
  const Button* trashButton(int step) const;
  const Button* upButton(int step) const;
  const Button* downButton(int step) const;
  const Button* addButton() const { return add_.get(); }
  const Button* transposeButton() const { return transpose_.get(); }
  // The texts of a band: "SCALE: (C2)\nFoundation", "BPM:\n300", "SOUND:\nlah".
  std::vector<std::string> bandTexts(int step) const;
  // The dots of a band's contour (hidden ones included), left to right.
  std::vector<const Circle*> bandDots(int step) const;
  Group& group() { return *group_; }

  // "ROUTINE LENGTH: ~3 minutes"
  static std::string lengthLine(double seconds);

 private:
  struct Band {
    GroupPtr group;
    std::vector<std::shared_ptr<Text>> texts;
    std::vector<std::shared_ptr<Circle>> dots;
    std::shared_ptr<Button> trash, up, down;
  };
  void build(bool hint);
  void clearBuilt();
  Band buildBand(const RoutineRecord& r, int step, float top);
  void buildButtons(float stepsTop, float stepsBottom);
  std::shared_ptr<Button> stepControl(Group& g, const std::string& label, float x, float y, float h, bool enabled,
                                      std::function<void()> onTap);
  void afterStepChange();
  void animate(const DisplayPtr& obj, TweenParams p);
  void stopAnimations();
  void rebuildAfterStepChange();
  void scrollHint();
  float fitSize(const std::string& text, const std::string& font, float size, float width, float smallest) const;

  AppContext& ctx_;
  ScreenClock clock_;  // the screen's
  Content content_;
  GroupPtr group_;
  std::shared_ptr<Rect> layer_;
  std::shared_ptr<ImageObject> frame_;
  std::shared_ptr<Button> closeIcon_;
  std::shared_ptr<Text> title_, length_, practiced_, empty_, newMarker_;
  std::shared_ptr<ScrollView> steps_;
  std::shared_ptr<Button> add_, transpose_;
  std::vector<Band> bands_;
  bool open_ = false;
  bool rebuilding_ = false;
  bool hintDue_ = false;  // the steps, scrolled to their end, wait to scroll back to the top
  TimerHandle rebuildTimer_, hintTimer_;
  std::vector<TweenHandle> animations_;  // the panel's own, so that it can stop them without the screen's
};

}  // namespace trillora
