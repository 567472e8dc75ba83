// The note display inside the PREVIEW bar: the scale's pattern as a row of
// dots, one a step, each raised by its half steps above the pattern's first
// (a held step leaves a gap). The step that sounds lights gold and pops; a
// cadence pops every dot. It tells the sung trace where the dots lie.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "app/screenclock.h"
#include "platform/runtime.h"
#include "practice/livepitchview.h"

namespace trillora {

class NoteDots {
 public:
  static constexpr int kCount = 88;

  NoteDots(Runtime& rt, ScreenClock clock, float width, float height)
      : rt_(rt), clock_(std::move(clock)), W_(width), H_(height) {}

  // A layer of hidden dots, on top of what the parent holds now.
  void build(Group& parent);
  // Every dot hidden, then the pattern's dots laid out (none: all stay hidden);
  // returns where they lie.
  LivePitchView::Pattern draw(const std::vector<int>* pattern);
  void highlight(int step, double popMs);  // step from 1; the first resets the others
  void unhighlight(int step);
  void popAll(double popMs);  // the shown dots, back to normal, pop
  void resetAll();            // every dot in its normal look
  void hideAll();             // every dot hidden where it stands

  const std::array<std::shared_ptr<Circle>, kCount>& dots() const { return dots_; }

 private:
  void setNormal(Circle& dot);

  Runtime& rt_;
  ScreenClock clock_;  // its screen's, so they stop when it is hidden
  float W_, H_;
  GroupPtr layer_;
  std::array<std::shared_ptr<Circle>, kCount> dots_;
};

}  // namespace trillora
