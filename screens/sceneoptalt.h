// The routine editor: the singer builds a new custom routine step by step,
// or adds steps to, reorders and shortens one of their own. Each step is a
// choice of the scale picker panel (scale, tempo, start note) completed by a
// vocal sound picked from a list with two taps (the first plays the singer's
// recording of it). Everything happens to a working copy; nothing is stored
// until SAVE. The routine bubble over the contour opens the routine details
// panel on the working copy. It always returns to the routine list.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/namedialog.h"
#include "app/screen.h"
#include "platform/native/text_field.h"
#include "platform/widgets/button.h"
#include "platform/widgets/table_view.h"
#include "screens/routinedetails.h"
#include "screens/scalepicker.h"
#include "screens/sounddialog.h"

namespace trillora {

class SceneOptAlt : public ScreenWith<RoutineEditArgs> {
 public:
  static constexpr float kLayerAlpha = 0.85f;
  static constexpr double kAddedFadeMs = 1000;
  static constexpr double kSavedMs = 1000;  // the saved message, then the move back to the list
  static constexpr double kBubbleGrowMs = 150;
  static constexpr double kBlinkOutMs = 500, kBlinkOutNextMs = 550, kBlinkInMs = 250, kBlinkInNextMs = 1000;
  static const char* const kDefaultName;  // "My Routine"

  // The step chosen by ADD TO ROUTINE, waiting for its sound.
  struct PendingStep {
    std::string scale;  // the scale's hash
    int tempo = 0;      // beats per minute
    int startnote = 0;  // fitted
  };

  explicit SceneOptAlt(AppContext& ctx);

  // The sound dialog's middle line: "Foundation | 300 bpm | C2".
  static std::string stepLine(const std::string& scaleName, int bpm, const std::string& keyName);

  // The screen's operations.
  void addToRoutine();
  void tapSoundRow(int row);
  void closeSoundDialog();
  void openSoundReference();
  void openRoutineDetails();
  void closeRoutineDetails();
  void save();
  void closeNameDialog();
  void saveNewRoutine(const std::string& typed);
  void saveRoutineChanges();
  void backButton();  // the on-screen back button
  void showCreateRoutineHelp();
  void closeCreateRoutineHelp();

  // --- state, for tests ---
  const RoutineRecord& workroutine() const { return work_; }
  bool editingExisting() const { return editing_ != 0; }
  // An existing routine's steps have been added, removed or moved since it was opened.
  bool madeChanges() const { return madechanges_; }
  const std::optional<PendingStep>& pendingStep() const { return pending_; }
  int pendingRow() const { return soundDialog_->markedRow(); }
  bool soundDialogOpen() const { return soundDialog_->isOpen(); }
  bool nameDialogOpen() const { return nameDialog_->isOpen(); }
  bool saving() const { return saving_; }
  std::string bubbleText() const;
  std::string promptText() const;
  ScalePicker& panel() { return *panel_; }
  RoutineDetails& details() { return *details_; }
  TableView& soundList() { return soundDialog_->list(); }
  TextField* nameField() { return nameDialog_->field(); }

 protected:
  void build() override;
  void willAppear() override;
  void didAppear() override;
  void willDisappear() override;
  void teardown() override;
  void goBack() override { askToLeave(); }

 private:
  void buildBottomRow(float top);
  void buildBubble(float top, float bottom);
  void buildFlash();

  void freshStart();
  void blink();
  void setBubbleCount();
  void flashAdded();
  // What the editor's tweens and timers, stopped when it is hidden, leave
  // half-way, put where they would have ended.
  void settleBubble();
  void settleFlash();
  void settleSave();  // when it shows again
  void stopDialogTweens();
  void showLayer(bool on);
  void askToLeave();
  void leave();
  void changedExisting();
  void afterSave(RoutineListArgs back, bool saved);

  std::unique_ptr<ScalePicker> panel_;
  std::unique_ptr<RoutineDetails> details_;
  std::unique_ptr<SoundDialog> soundDialog_;

  // The routine being made (editing_ 0) or changed (editing_: its position).
  RoutineRecord work_;
  int editing_ = 0;
  bool madechanges_ = false;  // cleared when the editor is hidden (a visit to the sound reference excepted)
  std::optional<PendingStep> pending_;
  bool soundRefMark_ = false;  // away at the sound reference: the next appearance is a return
  bool saving_ = false;        // the second between the saved message and leaving

  // Display objects.
  std::shared_ptr<Button> saveButton_;
  std::shared_ptr<Text> saveSecondLine_;
  GroupPtr bubble_;
  std::shared_ptr<RoundedRect> bubbleBox_;
  std::shared_ptr<Text> bubbleText_;
  std::shared_ptr<ImageObject> bubbleIcon_;
  GroupPtr flash_;
  std::shared_ptr<Rect> layer_;
  std::unique_ptr<NameDialog> nameDialog_;
  std::shared_ptr<Text> savedPrompt_;  // "Changes Saved!"
  TimerHandle blinkTimer_;
  std::vector<TweenHandle> blinkTweens_;
};

}  // namespace trillora
