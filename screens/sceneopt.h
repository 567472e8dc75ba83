// The scale practice picker: the singer chooses any one scale, a tempo and a
// base note on the scale picker panel, may hear it with PREVIEW, and with
// START practises it on its own (free practice) on the practice screen. It is
// also where custom scales are deleted, with the trash icon that shows while a
// custom scale is chosen.
#pragma once

#include <memory>
#include <optional>

#include "app/screen.h"
#include "platform/widgets/button.h"
#include "screens/scalepicker.h"

namespace trillora {

class SceneOpt : public ScreenWith<ScalePickerArgs> {
 public:
  static constexpr double kTrashFadeInMs = 400, kTrashFadeOutMs = 100;
  static constexpr double kSweepUpMs = 200;  // the SCALE column's sweep to row 1 and back to a new scale

  explicit SceneOpt(AppContext& ctx) : ScreenWith(ctx) {}

  // The screen's operations.
  void startFreePractice();
  void deleteCustomScale();
  void goHome();
  void showScalesHelp();
  void closeScalesHelp();
  void previewScale();

  // --- state, for tests ---
  ScalePicker& panel() { return *panel_; }
  bool trashShown() const { return trashShown_; }
  int deletionCandidate() const { return candidate_; }
  const Button& trashButton() const { return *trash_; }

 protected:
  void build() override;
  void willAppear() override;
  void didAppear() override;
  void willDisappear() override;
  void teardown() override;
  void goBack() override { goHome(); }

 private:
  // At every redraw tick, previews included: the icon follows the SCALE column.
  void checkTrash();
  void setTrashShown(bool shown);
  // The icon's fade, stopped when the screen is hidden, ends where it would have.
  void settleTrash();
  void removeCandidate(int row);

  std::unique_ptr<ScalePicker> panel_;
  std::shared_ptr<Button> trash_;

  int trashSeenRow_ = 0;  // the SCALE row the last trash check noted
  int candidate_ = 0;     // the custom scale the trash icon deletes
  bool trashShown_ = false;
  std::optional<int> sweepRow_;  // where the SCALE column returns once the screen has appeared
};

}  // namespace trillora
