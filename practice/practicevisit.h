// One visit to the practice screen, by the clock: when it began, and at its
// end what it leaves behind — the time and the range sung added to the
// singer's profile, the routine's counter raised after a minute of routine
// practice, and one entry in the practice journal.
#pragma once

#include <optional>

#include "app/context.h"
#include "app/handoffs.h"
#include "practice/sequencer.h"

namespace trillora {

class PracticeVisit {
 public:
  static constexpr int kRoutineUsageSeconds = 60;

  PracticeVisit(AppContext& ctx, const Sequencer& sequencer, const PracticeArgs& args)
      : ctx_(ctx), sequencer_(sequencer), args_(args) {}

  void begin() { shownAt_ = nowSeconds(); }
  int shownAt() const { return shownAt_; }
  int secondsSoFar() const { return nowSeconds() - shownAt_; }
  // The visit is over: the profile, the routine's counter, the journal.
  // accuracy: the visit's live-pitch figure, when one was judged.
  void account(std::optional<double> accuracy);

 private:
  int nowSeconds() const;
  void writeJournalEntry(int spentSeconds, std::optional<double> accuracy);

  AppContext& ctx_;
  const Sequencer& sequencer_;
  const PracticeArgs& args_;
  int shownAt_ = 0;
};

}  // namespace trillora
