// The dashboard: the singer's voice type and practice statistics, a help
// text, and the way to the reference material: the singing basics, app
// support and tutorials, the sound reference, and the singer setup again
// (RESET). It stores nothing; the statistics are read afresh from the
// profile every time the screen is about to appear.
#pragma once

#include <memory>
#include <string>

#include "app/screen.h"
#include "screens/scenebasics.h"

namespace trillora {

class SceneIntro : public Screen {
 public:
  explicit SceneIntro(AppContext& ctx) : Screen(ctx) {}
  // The label that shows the statistics panel opens the progress screen.
  static constexpr const char* kProgressDoor = "PROGRESS >";

  static const char* helpText();
  // "VOICE TYPE:", the time spent and the range sung, as the statistics
  // frame shows them.
  static std::string formatSingerStats(const MyData& d);
  // Seconds of practice as "H hr M m": minutes rounded up, a full 60 minutes
  // carried into the hour.
  static std::string timeSpentText(int seconds);
  // The range from the lowest to the highest key sung: "O oct N notes" and
  // the two notes' names in angle brackets (no names before anything was sung).
  static std::string rangeSungText(int lowest, int highest);

  // The screen's operations.
  void openSingingBasics();
  void openAppSupport();
  void openSoundReference();
  void openProgress();
  void resetSinger();
  void openRangeTest();
  void goBack() override;  // home

  // The statistics as shown, one line of the frame per line.
  const std::string& statsText() const { return statsText_; }
  ScrollView& helpBox() { return *help_.view; }

 protected:
  void build() override;
  void willAppear() override;
  void didAppear() override;

 private:
  void showStats();

  LessonTextBox help_;
  GroupPtr stats_;
  float statsSize_ = 12;
  std::string statsText_;
};

}  // namespace trillora
