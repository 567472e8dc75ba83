// The routine list: every routine of the library, the presets laid out for
// the singer's voice type first, then the singer's own. A tap on a routine
// practises it; its info or edit icon opens the routine details panel; a
// custom routine's trash deletes it; "CREATE CUSTOM ROUTINE" opens the
// routine editor on a new routine. Practice, the editor, the transposition
// screen and the sharing center come back here.
#pragma once

#include <memory>
#include <string>

#include "app/screen.h"
#include "platform/widgets/button.h"
#include "platform/widgets/table_view.h"
#include "screens/routinedetails.h"

namespace trillora {

class SceneRoutines : public ScreenWith<RoutineListArgs> {
 public:
  static constexpr float kRowFraction = 0.09f;     // of the screen height
  static constexpr float kNameAreaFraction = 0.785f;  // of a row: a tap there practises
  static constexpr float kDisabledAlpha = 0.25f;

  explicit SceneRoutines(AppContext& ctx) : ScreenWith(ctx) {}

  // The screen's operations (routines by list position, from 1).
  void startRoutinePractice(int r);
  void confirmRoutineDelete(int r, const std::string& prefix = "");
  void openRoutineDetails(int r, bool editable);
  void closeRoutineDetails();
  void showRoutinesHelp();
  void closeRoutinesHelp();
  void createCustomRoutine();
  void leaveRoutineList();

  // --- state, for tests ---
  TableView& list() { return *list_; }
  RoutineDetails& details() { return *details_; }
  int detailsRoutine() const { return detailsRoutine_; }
  // The row's trash and right-hand icon while the row is drawn.
  Button* rowTrash(int r);
  Button* rowIcon(int r);

 protected:
  void build() override;
  void didAppear() override;
  void willDisappear() override;
  void teardown() override;
  void goBack() override { leaveRoutineList(); }

 private:
  void renderRow(TableView::Row& row);
  void rowTouched(const TableView::RowTouchEvent& e);
  void deleteRoutine(int r);
  void addScalesTo(int r);
  void transpose(int r);

  std::shared_ptr<TableView> list_;
  std::unique_ptr<RoutineDetails> details_;
  int detailsRoutine_ = 0;  // the routine the details panel shows
};

}  // namespace trillora
