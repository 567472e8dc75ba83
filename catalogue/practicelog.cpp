/*
 * Keeps the practice journal: reads and writes it as a JSON array, thins out its older entries and
 * works out the figures for the progress screen. Practice entries and range tests share one file
 * but live in two lists, and only the practice entries are folded. Adding an entry folds older
 * ones into one per day, and still older ones into one per month, before saving. The folding
 * relies on date order, which load sets up by sorting. The figures are computed from the lists on
 * each call, so they have to cope with folded entries as well as single ones.
 */
#include "catalogue/practicelog.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <set>
#include <tuple>
#include <string_view>

#include "catalogue/notes.h"
#include "catalogue/records.h"

namespace trillora {

using namespace std::chrono;

std::optional<Day> parseDay(const std::string& date) {
  int y = 0;
  unsigned m = 0, d = 0;
  char tail = 0;
  // The %c would make a fourth match if anything followed the day, so a count of exactly 3 means
  // the text ended there.
  if (date.size() != 10 || std::sscanf(date.c_str(), "%4d-%2u-%2u%c", &y, &m, &d, &tail) != 3) return std::nullopt;
  const year_month_day ymd{year{y}, month{m}, day{d}};
  // Refuses dates the calendar lacks, such as 2023-02-29.
  if (!ymd.ok()) return std::nullopt;
  return sys_days{ymd};
}

std::string formatDay(Day d) {
  const year_month_day ymd{d};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
  return buf;
}

namespace {
std::tm localNowTm() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}
}  // namespace

Day localToday() {
  const std::tm tm = localNowTm();
  // The local date becomes a plain day count, so subtracting two days gives whole days even across
  // a clock change.
  return sys_days{year_month_day{year{tm.tm_year + 1900}, month{unsigned(tm.tm_mon + 1)}, day{unsigned(tm.tm_mday)}}};
}

std::pair<std::string, std::string> localNow() {
  const std::tm tm = localNowTm();
  char date[16], time[8];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  std::snprintf(time, sizeof time, "%02d:%02d", tm.tm_hour, tm.tm_min);
  return {date, time};
}

// ---- JSON ----

nlohmann::json toJson(const JournalEntry& e) {
  nlohmann::json j = {{"date", e.date}, {"seconds", e.seconds}, {"kind", e.kind}, {"lowest", e.lowest},
                      {"highest", e.highest}, {"visits", e.visits}};
  if (!e.time.empty()) j["time"] = e.time;
  if (!e.name.empty()) j["name"] = e.name;
  if (!e.hash.empty()) j["hash"] = e.hash;
  if (e.accuracy) j["accuracy"] = *e.accuracy;
  // The weight is written only where it differs from the seconds; without the key, accuracySeconds
  // stays unset on loading.
  if (e.accuracy && e.accuracySeconds && *e.accuracySeconds != e.seconds) j["accuracyseconds"] = *e.accuracySeconds;
  if (!e.routines.empty()) j["routines"] = e.routines;
  if (e.days) j["days"] = e.days;
  return j;
}

std::optional<JournalEntry> journalEntryFromJson(const nlohmann::json& j) {
  if (!j.is_object()) return std::nullopt;
  // A missing key reads as empty text, while a value of another type refuses the whole entry. The
  // date cannot be left out in practice, since parseDay refuses an empty one.
  auto text = [&](const char* k) -> std::optional<std::string> {
    auto it = j.find(k);
    if (it == j.end()) return std::string();
    if (!it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  // A missing key gives the fallback; a number outside lo to hi refuses the entry rather than
  // being clamped. The range is checked before narrowing to int, so a huge value cannot wrap into
  // it.
  auto whole = [&](const char* k, int lo, int hi, int fallback) -> std::optional<int> {
    auto it = j.find(k);
    if (it == j.end()) return fallback;
    if (!it->is_number_integer()) return std::nullopt;
    const auto v = it->get<long long>();
    if (v < lo || v > hi) return std::nullopt;
    return int(v);
  };
  JournalEntry e;
  auto date = text("date"), time = text("time"), kind = text("kind"), name = text("name"), hash = text("hash");
  auto seconds = whole("seconds", 0, 1 << 30, 0), lowest = whole("lowest", 0, 88, 0),
       highest = whole("highest", 0, 88, 0), visits = whole("visits", 1, 1 << 30, 1);
  if (!date || !time || !kind || !name || !hash || !seconds || !lowest || !highest || !visits) return std::nullopt;
  if (!parseDay(*date)) return std::nullopt;
  e.date = *date;
  e.time = *time;
  e.kind = *kind;
  e.name = *name;
  e.hash = *hash;
  e.seconds = *seconds;
  e.lowest = *lowest;
  e.highest = *highest;
  e.visits = *visits;
  if (auto it = j.find("accuracy"); it != j.end()) {
    if (!it->is_number()) return std::nullopt;
    e.accuracy = std::clamp(it->get<double>(), 0.0, 1.0);
  }
  // The fallback of -1 lies outside the accepted range and so marks an absent key. A weight
  // without an accuracy is ignored, and one above the entry's seconds is capped to them.
  if (auto w = whole("accuracyseconds", 0, 1 << 30, -1); !w) {
    return std::nullopt;
  } else if (*w >= 0 && e.accuracy) {
    e.accuracySeconds = std::min(*w, e.seconds);
  }
  if (auto it = j.find("days"); it != j.end()) {
    // Holds 31 bits, one for each possible day of a month, with bit 0 for the 1st.
    if (!it->is_number_unsigned() || it->get<unsigned long long>() >= (1ull << 31)) return std::nullopt;
    e.days = unsigned(it->get<unsigned long long>());
  }
  if (auto it = j.find("routines"); it != j.end()) {
    if (!it->is_object()) return std::nullopt;
    for (auto& [k, v] : it->items()) {
      if (!v.is_number_integer() || v.get<long long>() < 0) return std::nullopt;
      e.routines[k] = int(v.get<long long>());
    }
  }
  return e;
}

// ---- the file ----

void PracticeLog::load(JsonStore& store) {
  entries_.clear();
  rangeTests_.clear();
  droppedEntries_ = 0;
  unreadableFile_ = false;
  // No file is an ordinary empty journal, so neither damage flag is set.
  if (!store.exists(kPracticeLogFile)) return;
  const auto j = store.load(kPracticeLogFile);
  if (!j || !j->is_array()) {
    // Kept as it was; a new journal begins.
    unreadableFile_ = true;
    store.keepCorruptCopy(kPracticeLogFile);
    return;
  }
  std::vector<JournalEntry> read;
  // A bad entry is counted and left out without costing the others.
  for (const auto& item : *j) {
    if (auto e = journalEntryFromJson(item)) read.push_back(std::move(*e));
    else ++droppedEntries_;
  }
  // The file keeps what was dropped until the next save; its copy keeps it after.
  if (droppedEntries_ > 0) store.keepCorruptCopy(kPracticeLogFile);
  // Dates are written year first, so text order is time order. An entry without a time, such as a
  // folded one, comes before the timed ones of its date, and ties keep their file order.
  std::stable_sort(read.begin(), read.end(),
                   [](const JournalEntry& a, const JournalEntry& b) { return a.date + a.time < b.date + b.time; });
  for (auto& e : read) (e.kind == kRangeTestKind ? rangeTests_ : entries_).push_back(std::move(e));
}

bool PracticeLog::save(JsonStore& store) const {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& e : entries_) list.push_back(toJson(e));
  for (const auto& e : rangeTests_) list.push_back(toJson(e));
  return store.save(kPracticeLogFile, list);
}

bool PracticeLog::addRangeTest(JsonStore& store, int lowest, int highest) {
  JournalEntry e;
  std::tie(e.date, e.time) = localNow();
  e.kind = kRangeTestKind;
  e.lowest = lowest;
  e.highest = highest;
  // Range tests skip fold, so each one keeps its own date and time.
  rangeTests_.push_back(std::move(e));
  return save(store);
}

bool PracticeLog::add(JsonStore& store, JournalEntry entry, Day today) {
  if (entry.kind == "routine" && !entry.name.empty() && entry.routines.empty()) entry.routines[entry.name] = 1;
  entries_.push_back(std::move(entry));
  // Folding comes before the save, so the file already holds the merged entries.
  fold(today);
  return save(store);
}

namespace {

// The routine visits an entry stands for: its own tally, or itself.
std::map<std::string, int> routineVisits(const JournalEntry& e) {
  // An existing tally wins, so an entry is not counted a second time under its own name.
  if (!e.routines.empty()) return e.routines;
  if (e.kind == "routine" && !e.name.empty()) return {{e.name, e.visits}};
  return {};
}

// Merges b into a: times add, the range widens, accuracy weighs by the
// seconds that had it, and the merged entry carries that weight on.
void merge(JournalEntry& a, const JournalEntry& b) {
  // An entry without accuracy weighs 0 and does not pull the average down. Weights of 600 and 300
  // with accuracies 0.8 and 0.5 give (480 + 150) / 900 = 0.7. If both weights are 0, a's accuracy
  // stays, or b's is taken when a has none. This runs before the seconds are added, so the weights
  // are still those of the separate entries.
  if (a.accuracy || b.accuracy) {
    const int wa = a.accuracy ? a.accuracyWeight() : 0, wb = b.accuracy ? b.accuracyWeight() : 0;
    const int w = wa + wb;
    a.accuracy = w > 0 ? (a.accuracy.value_or(0) * wa + b.accuracy.value_or(0) * wb) / w
                       : a.accuracy ? a.accuracy : b.accuracy;
    a.accuracySeconds = w;
  }
  a.seconds += b.seconds;
  // Key 0 means no key is known: it never lowers the low end, and a low end of 0 gives way to the
  // first real key.
  auto widen = [](int& low, int& high, int l, int h) {
    if (l > 0 && (low == 0 || l < low)) low = l;
    if (h > high) high = h;
  };
  widen(a.lowest, a.highest, b.lowest, b.highest);
  a.visits += b.visits;
  for (auto& [name, n] : routineVisits(b)) a.routines[name] += n;
  a.days |= b.days;
}

// Turns a single entry into the start of a day's or month's fold. The tally is taken from e, whose
// kind and name are still intact, because the fold itself no longer carries a name.
JournalEntry foldedFrom(const JournalEntry& e, const std::string& date, const char* kind) {
  JournalEntry f = e;
  f.routines = routineVisits(e);
  f.date = date;
  f.time.clear();
  f.kind = kind;
  f.name.clear();
  f.hash.clear();
  return f;
}

}  // namespace

void PracticeLog::fold(Day today) {
  std::vector<JournalEntry> out;
  for (const JournalEntry& e : entries_) {
    // An unreadable date counts as today, so the entry has age 0; entries dated in the future get
    // a negative age.
    const Day d = parseDay(e.date).value_or(today);
    const int age = int((today - d).count());
    std::string key;
    const char* kind = nullptr;
    unsigned dayBit = 0;  // a month keeps which of its days were practised
    // The older limit is tested first, since an entry past it would also pass the daily one.
    if (age > kMonthlyAfterDays) {
      const year_month_day ymd{d};
      // A month's fold is dated the 1st: an entry of 2024-03-17 gets the key 2024-03-01 and sets
      // bit 16.
      key = formatDay(sys_days{ymd.year() / ymd.month() / day{1}});
      kind = "month";
      // A fold that is already a month carries its own bits. Its date is the 1st only by
      // convention, so marking that day could invent practice.
      if (e.kind != "month") dayBit = 1u << (unsigned(ymd.day()) - 1);
    } else if (age > kDailyAfterDays) {
      key = e.date;
      kind = "day";
    }
    if (!kind) {
      out.push_back(e);
      continue;
    }
    // Entries are in date order, so an entry folds into the last one when
    // that one is the same period's fold.
    if (!out.empty() && out.back().kind == kind && out.back().date == key) merge(out.back(), e);
    else if (e.kind == kind && e.date == key) out.push_back(e);
    else out.push_back(foldedFrom(e, key, kind));
    // By now the last element is the fold that took this entry, whether merged, kept or newly
    // made. For a day's fold the bit is 0 and changes nothing.
    out.back().days |= dayBit;
  }
  entries_ = std::move(out);
}

// ---- what the progress screen shows ----

std::vector<double> PracticeLog::minutesPerDay(Day today, int days) const {
  // A negative count gives an empty result instead of a huge size.
  std::vector<double> minutes(size_t(std::max(days, 0)), 0.0);
  for (const auto& e : entries_) {
    // A folded month has only a total, which cannot be split among its days.
    if (e.kind == "month") continue;
    const auto d = parseDay(e.date);
    if (!d) continue;
    const int back = int((today - *d).count());
    // Today comes last: with 7 days, today is index 6 and six days ago index 0. Future dates are
    // left out.
    if (back >= 0 && back < days) minutes[size_t(days - 1 - back)] += e.seconds / 60.0;
  }
  return minutes;
}

namespace {
// The Monday that starts d's week.
Day weekStart(Day d) {
  const weekday wd{d};
  // c_encoding counts from Sunday as 0, so Monday gives 0, Wednesday (3 + 6) % 7 = 2 and Sunday 6.
  const int sinceMonday = (int(wd.c_encoding()) + 6) % 7;
  return d - days{sinceMonday};
}
}  // namespace

namespace {
// Gives one range per week, oldest first with the current week last; a week without keys stays at
// 0.
std::vector<PracticeLog::WeekRange> rangesPerWeek(const std::vector<JournalEntry>& entries, Day today, int weeks) {
  using WeekRange = PracticeLog::WeekRange;
  std::vector<WeekRange> out(size_t(std::max(weeks, 0)));
  const Day thisWeek = weekStart(today);
  for (const auto& e : entries) {
    const auto d = parseDay(e.date);
    if (!d || e.highest == 0) continue;
    // Both dates are Mondays, so the difference divides evenly by 7.
    const int back = int((thisWeek - weekStart(*d)).count() / 7);
    if (back < 0 || back >= weeks) continue;
    WeekRange& w = out[size_t(weeks - 1 - back)];
    if (e.lowest > 0 && (w.lowest == 0 || e.lowest < w.lowest)) w.lowest = e.lowest;
    w.highest = std::max(w.highest, e.highest);
    // With only a highest key known, the low end takes that key, so a filled week never starts at
    // 0.
    if (w.lowest == 0) w.lowest = e.highest;
  }
  return out;
}
}  // namespace

std::vector<PracticeLog::WeekRange> PracticeLog::rangePerWeek(Day today, int weeks) const {
  return rangesPerWeek(entries_, today, weeks);
}

std::vector<PracticeLog::WeekRange> PracticeLog::testedRangePerWeek(Day today, int weeks) const {
  return rangesPerWeek(rangeTests_, today, weeks);
}

std::vector<std::optional<double>> PracticeLog::accuracyPerWeek(Day today, int weeks) const {
  std::vector<double> weighted(size_t(std::max(weeks, 0)), 0), seconds(size_t(std::max(weeks, 0)), 0);
  const Day thisWeek = weekStart(today);
  for (const auto& e : entries_) {
    const auto d = parseDay(e.date);
    if (!d || !e.accuracy) continue;
    const int back = int((thisWeek - weekStart(*d)).count() / 7);
    if (back < 0 || back >= weeks) continue;
    const size_t i = size_t(weeks - 1 - back);
    // At least 1, so an entry whose weight is 0 still counts.
    const double w = std::max(1, e.accuracyWeight());
    weighted[i] += *e.accuracy * w;
    seconds[i] += w;
  }
  // A week without any accuracy stays absent, which keeps it apart from a week that scored 0.
  std::vector<std::optional<double>> out(weighted.size());
  for (size_t i = 0; i < out.size(); ++i)
    if (seconds[i] > 0) out[i] = weighted[i] / seconds[i];
  return out;
}

namespace {
// The set drops repeated days and keeps the rest in ascending order, which bestRun needs. A folded
// month adds just the days its bits name, and bits past the month's end are ignored: bit 30 in an
// April fold would land on 1 May.
std::set<Day> practisedDays(const std::vector<JournalEntry>& entries) {
  std::set<Day> days;
  for (const auto& e : entries) {
    const auto d = parseDay(e.date);
    if (!d) continue;
    if (e.kind != "month") {
      days.insert(*d);
      continue;
    }
    // A folded month: its first day plus the days its bits name.
    for (unsigned i = 0; i < 31; ++i)
      if (e.days & (1u << i))
        if (const Day in = *d + std::chrono::days{i}; year_month_day{in}.month() == year_month_day{*d}.month())
          days.insert(in);
  }
  return days;
}
}  // namespace

// Counts back from today, or from yesterday if today has no practice yet. Practice on Monday to
// Wednesday gives 3 on Wednesday, still 3 on Thursday and 0 on Friday.
int PracticeLog::currentRun(Day today) const {
  const auto days = practisedDays(entries_);
  Day d = today;
  if (!days.count(d)) d -= std::chrono::days{1};  // today may still come
  int run = 0;
  while (days.count(d)) {
    ++run;
    d -= std::chrono::days{1};
  }
  return run;
}

int PracticeLog::bestRun() const {
  int best = 0, run = 0;
  std::optional<Day> last;
  for (Day d : practisedDays(entries_)) {
    // Only a step of exactly one day extends the run. Days 3, 4, 5 and 9 give runs of 1, 2, 3 and
    // 1, so the best is 3.
    run = last && (d - *last).count() == 1 ? run + 1 : 1;
    best = std::max(best, run);
    last = d;
  }
  return best;
}

std::vector<std::pair<std::string, int>> PracticeLog::topRoutines(size_t n) const {
  std::map<std::string, int> counts;
  for (const auto& e : entries_)
    for (auto& [name, k] : routineVisits(e)) counts[name] += k;
  std::vector<std::pair<std::string, int>> out(counts.begin(), counts.end());
  // The map delivers names in order and the sort is stable, so routines with equal counts stay in
  // name order.
  std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.second > b.second; });
  if (out.size() > n) out.resize(n);
  return out;
}

std::string PracticeLog::csv() const {
  auto quoted = [](const std::string& s) {
    std::string q = "\"";
    // A spreadsheet runs a cell that starts like a formula: an apostrophe
    // before it makes it plain text.
    if (!s.empty() && std::string_view("=+-@\t\r").find(s.front()) != std::string_view::npos) q += '\'';
    // A quote inside the text is doubled, so it does not end the cell.
    for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
  };
  // Key 0, or any other key off the keyboard, gives an empty cell.
  auto note = [](int key) { return key >= kLowestKey && key <= kHighestKey ? verboseNoteName(key) : std::string(); };
  std::string out = "date,time,seconds,kind,name,hash,lowest,lowest note,highest,highest note,accuracy,visits\r\n";
  // Range tests are not exported, and folded entries appear as one row each.
  for (const auto& e : entries_) {
    char acc[16] = "";
    // Without an accuracy the cell stays empty, unlike a real score of 0.000.
    if (e.accuracy) std::snprintf(acc, sizeof acc, "%.3f", *e.accuracy);
    out += e.date + "," + e.time + "," + std::to_string(e.seconds) + "," + e.kind + "," + quoted(e.name) + "," +
           e.hash + "," + std::to_string(e.lowest) + "," + note(e.lowest) + "," + std::to_string(e.highest) + "," +
           note(e.highest) + "," + acc + "," + std::to_string(e.visits) + "\r\n";
  }
  return out;
}

}  // namespace trillora
