/*
 * Turns a finished visit into lasting records: the time and the sung range go into the profile,
 * then a routine's usage is raised, then the journal gets its entry. begin has to come first, as
 * the time is counted from it. account adds to the totals on each call, so it belongs once at the
 * end of a visit.
 */
#include "practice/practicevisit.h"

#include <algorithm>
#include <cmath>

#include "catalogue/profile.h"
#include "catalogue/storedfiles.h"

namespace trillora {

// A visit lasts by the clock, time spent suspended included: only what the
// app schedules stops while it is away.
int PracticeVisit::nowSeconds() const { return static_cast<int>(std::floor(ctx_.rt.hostTime() / 1000)); }

void PracticeVisit::account(std::optional<double> accuracy) {
  MyData& d = ctx_.mydata;
  // A clock set back would give a negative time and take seconds off the profile's total.
  const int spent = std::max(0, secondsSoFar());
  if (d.singerdata) {
    SingerProfile& p = *d.singerdata;
    p.seconds += spent;
    const int lowest = sequencer_.lowestSung(), highest = sequencer_.highestSung();
    if (highest > p.highest || p.highest == 0) p.highest = highest;
    // A stored 0 means no range yet; without that case no key from 1 up could ever replace it.
    if (lowest < p.lowest || p.lowest == 0) p.lowest = lowest;
    saveSingerdata(ctx_.store, p);
  }
  if (sequencer_.routinePractice() && spent >= kRoutineUsageSeconds && args_.justcreatedaroutine) {
    d.routinelibrary.raiseUsage(ctx_.store, *args_.justcreatedaroutine);
  }
  writeJournalEntry(spent, accuracy);
}

void PracticeVisit::writeJournalEntry(int spent, std::optional<double> accuracy) {
  // Times are whole seconds, so a visit that begins and ends within the same one leaves no entry.
  if (spent <= 0) return;
  MyData& d = ctx_.mydata;
  JournalEntry e;
  std::tie(e.date, e.time) = localNow();
  e.seconds = spent;
  e.lowest = sequencer_.lowestSung();
  e.highest = sequencer_.highestSung();
  const auto& routines = d.routinelibrary.routines();
  // The routine number counts from 1, so 3 reads routines[2]; a number out of range falls through
  // to the current scale.
  if (const auto& i = args_.justcreatedaroutine;
      sequencer_.routinePractice() && i && *i >= 1 && *i <= int(routines.size())) {
    const RoutineRecord& r = routines[size_t(*i - 1)];
    e.kind = "routine";
    e.name = r.name;
    e.hash = r.hash.value_or("");
  } else if (const PracticeEntry* p = sequencer_.currentEntry()) {
    e.kind = "scale";
    e.name = p->name;
    e.hash = p->hash.value_or("");
  }
  e.accuracy = accuracy;
  practiceJournal(d, ctx_.store).add(ctx_.store, std::move(e));
}

}  // namespace trillora
