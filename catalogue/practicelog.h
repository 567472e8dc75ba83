// The practice journal (practicelog.json): one entry per practice visit, so a
// singer can see progress over weeks and months. It stays small after years
// of daily use: entries older than 90 days are folded into one entry per day,
// older than two years into one per month. It is the profile's companion,
// never its source: the profile keeps its own totals.
//
// Dates are the device's local calendar dates ("YYYY-MM-DD"), so a run of days
// counts across midnight where the singer lives.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/jsonstore.h"

namespace trillora {

inline const std::string kPracticeLogFile = "practicelog.json";
inline const std::string kRangeTestKind = "range";

struct JournalEntry {
  std::string date;   // local date, "YYYY-MM-DD" (a folded month: its first day)
  std::string time;   // local time "HH:MM"; empty for a folded entry
  int seconds = 0;
  std::string kind;   // "scale", "routine", or "day" / "month" for a folded entry
  std::string name;   // what was practised (a folded entry: empty)
  std::string hash;   // its hash, when it has one
  int lowest = 0, highest = 0;  // keys; 0 when nothing sounded
  std::optional<double> accuracy;  // share of time in tune, 0..1, when live pitch was on
  // The seconds the accuracy was measured over, when fewer than `seconds` (a
  // fold of visits with and without live pitch); absent: all of them.
  std::optional<int> accuracySeconds;
  int visits = 1;
  std::map<std::string, int> routines;  // routine name → visits (kept through folding)
  unsigned days = 0;  // a folded month: the days practised, bit d − 1 for day d

  // What the entry's accuracy weighs when it meets others.
  int accuracyWeight() const { return accuracySeconds.value_or(seconds); }

  bool operator==(const JournalEntry&) const = default;
};

// A local calendar day, as days since 1970-01-01.
using Day = std::chrono::sys_days;
std::optional<Day> parseDay(const std::string& date);
std::string formatDay(Day d);
// Today, in the device's local time zone.
Day localToday();
// "YYYY-MM-DD" and "HH:MM" of now, local time.
std::pair<std::string, std::string> localNow();

class PracticeLog {
 public:
  static constexpr int kDailyAfterDays = 90, kMonthlyAfterDays = 730;

  // Entries that cannot be read are dropped, the rest kept; the file as it
  // was is kept as practicelog.json.corrupt. A file that cannot be read at
  // all is kept the same way and a new journal begins.
  void load(JsonStore& store);
  // What the last load set aside: entries that could not be read, or the
  // whole file.
  int droppedEntries() const { return droppedEntries_; }
  bool unreadableFile() const { return unreadableFile_; }
  bool save(JsonStore& store) const;
  // Adds a visit, folds what has grown old and saves.
  bool add(JsonStore& store, JournalEntry entry, Day today = localToday());
  // Folds entries older than 90 days by day and older than two years by month.
  void fold(Day today);

  const std::vector<JournalEntry>& entries() const { return entries_; }
  // The range tests by singing, oldest first: entries of kind "range" with
  // the lowest and highest keys held, kept apart from the visits (never
  // folded, no practice time) and stored in the same list.
  const std::vector<JournalEntry>& rangeTests() const { return rangeTests_; }
  bool addRangeTest(JsonStore& store, int lowest, int highest);
  void setEntries(std::vector<JournalEntry> e) { entries_ = std::move(e); }

  // --- what the progress screen shows ---
  // Minutes per day for the `days` days ending today (oldest first).
  std::vector<double> minutesPerDay(Day today, int days = 30) const;
  struct WeekRange { int lowest = 0, highest = 0; };  // 0, 0: no practice that week
  // The range sung per week for the `weeks` weeks ending this week (oldest first).
  std::vector<WeekRange> rangePerWeek(Day today, int weeks = 26) const;
  // The widest range tested by singing per week, the same way.
  std::vector<WeekRange> testedRangePerWeek(Day today, int weeks = 26) const;
  // Accuracy per week (absent for a week without any), oldest first.
  std::vector<std::optional<double>> accuracyPerWeek(Day today, int weeks = 26) const;
  // The days in a row up to today (or yesterday, when today has none yet), and the best run ever.
  int currentRun(Day today) const;
  int bestRun() const;
  // The routines practised most, with their visits, most first.
  std::vector<std::pair<std::string, int>> topRoutines(size_t n = 5) const;

  // The journal as CSV: a header row, one row per entry, ISO dates, keys with
  // their note names; a name a spreadsheet would run as a formula is quoted
  // with a leading apostrophe.
  std::string csv() const;

 private:
  std::vector<JournalEntry> entries_;
  std::vector<JournalEntry> rangeTests_;
  int droppedEntries_ = 0;
  bool unreadableFile_ = false;
};

nlohmann::json toJson(const JournalEntry& e);
std::optional<JournalEntry> journalEntryFromJson(const nlohmann::json& j);

}  // namespace trillora
