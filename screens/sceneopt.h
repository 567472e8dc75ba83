// The scale practice picker: the singer chooses any one scale, a tempo and a
// base note on the scale picker panel, may hear it with PREVIEW, and with
// START practises it on its own (free practice) on the practice screen. It is
// also where custom scales are deleted, with the trash icon that shows while a
// custom scale is chosen.
#pragma once

#include <memory>
#include <optional>

#include "app/backkey.h"
#include "app/context.h"
#include "app/helppopup.h"
#include "platform/scene.h"
#include "platform/widgets/button.h"
#include "screens/scalepicker.h"

namespace trillora {

class SceneOpt : public Scene {
 public:
  static constexpr const char* kName = "sceneopt";
  static constexpr double kTrashFadeInMs = 400, kTrashFadeOutMs = 100;
  static constexpr double kSweepUpMs = 200;  // the SCALE column's sweep to row 1 and back to a new scale

  explicit SceneOpt(AppContext& ctx) : ctx_(ctx) {}
  ~SceneOpt() override;
  void create() override;
  void show(Phase p) override;
  void hide(Phase p) override;
  void destroy() override;

  // The screen's operations.
  void startFreePractice();
  void deleteCustomScale();
  void goHome();
  void showScalesHelp();
  void closeScalesHelp();
  void previewScale();

  // --- state, for tests ---
  ScalePicker& panel() { return *panel_; }
  bool helpOpen() const { return help_ && help_->isOpen(); }
  bool trashShown() const { return trashShown_; }
  int deletionCandidate() const { return candidate_; }
  const Button& trashButton() const { return *trash_; }

 private:
  // Points `scales` at the scale library, every entry without a sound.
  void setScalesToLibrary();
  // At every redraw tick, previews included: the icon follows the SCALE column.
  void checkTrash();
  void setTrashShown(bool shown);
  void removeCandidate(int row);
  // Discards this screen and opens it anew on the current library.
  void reopenAnew();
  void endReopen();
  void setHelpButtonGolden(bool golden);
  void blockTouches();

  AppContext& ctx_;
  std::unique_ptr<ScalePicker> panel_;
  std::shared_ptr<Button> helpButton_, trash_;
  std::unique_ptr<HelpPopup> help_;
  std::unique_ptr<BackKeyLayers> backKey_;
  std::shared_ptr<Rect> blocker_;
  int keyListener_ = 0;

  int trashSeenRow_ = 0;  // the SCALE row the last trash check noted
  int candidate_ = 0;     // the custom scale the trash icon deletes
  bool trashShown_ = false;
  std::optional<int> sweepRow_;  // where the SCALE column returns once the screen has appeared
  TimerHandle reopenTimer_;
  // Answers to the delete question may come after the screen is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace trillora
