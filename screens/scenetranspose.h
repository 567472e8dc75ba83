// Routine transposition: every start note of one custom routine moved up or
// down by the same number of half steps, so that a routine made for one
// voice serves a higher or lower one. The shifts offered keep every start
// key on the keyboard and every note of every step at or below its top key.
// It always returns to the routine list, which shows the routine's details.
#pragma once

#include <memory>
#include <string>

#include "app/screen.h"
#include "platform/widgets/button.h"
#include "platform/widgets/picker_wheel.h"

namespace trillora {

class SceneTranspose : public ScreenWith<RoutineEditArgs> {
 public:
  static constexpr double kDimCheckMs = 100;
  static constexpr float kDimmedAlpha = 0.25f, kReadyAlpha = 0.75f;

  // How far the routine can move: `up` half steps until its highest note
  // reaches the top key, `down` until its lowest start key reaches key 1.
  struct ShiftRange {
    int up = 0, down = 0;
  };
  static ShiftRange shiftRange(const MyData& d, const RoutineRecord& r);
  // Row i (from 1) of the choice list stands for up − i + 1 half steps.
  static int shiftOfRow(const ShiftRange& range, int row) { return range.up - row + 1; }
  static std::string shiftLabel(int shift);  // "+ 3", "No Change", "- 2"
  static std::string question(const std::string& name, int shift);

  explicit SceneTranspose(AppContext& ctx) : ScreenWith(ctx) {}

  // The screen's operations.
  void confirmTransposition();
  void applyTransposition();
  void leaveTransposition();

  // --- state, for tests ---
  const ShiftRange& range() const { return range_; }
  int neutralRow() const { return range_.up + 1; }
  PickerWheel& wheel() { return *wheel_; }
  const Button& transposeButton() const { return *transpose_; }
  // The shift the wheel rests on, or nothing while it turns.
  std::optional<int> selectedShift() const;

 protected:
  void build() override;
  void didAppear() override;
  void goBack() override { leaveTransposition(); }

 private:
  void updateButton();
  const RoutineRecord* routine() const;

  ShiftRange range_;
  std::shared_ptr<PickerWheel> wheel_;
  std::shared_ptr<Button> transpose_;
  bool leaving_ = false;
};

}  // namespace trillora
