#include "catalogue/storedfiles.h"

#include <cstdint>
#include <limits>

#include "catalogue/recordfields.h"

namespace trillora {

using nlohmann::json;

namespace {

// Keys toJson writes for a record: a stored object with more is not exact.
std::size_t writtenKeys(const ScaleRecord&) { return 3; }
std::size_t writtenKeys(const RoutineRecord& r) { return r.hash ? 6 : 5; }

template <class T, class FromJson>
Decoded<std::vector<T>> decodeList(const json& j, FromJson fromJson) {
  Decoded<std::vector<T>> out;
  if (!j.is_array()) {
    out.damaged = true;
    return out;
  }
  out.value.emplace();
  out.value->reserve(j.size());
  out.exact = true;
  for (const auto& item : j) {
    if (auto record = fromJson(item)) {
      if (item.size() != writtenKeys(*record)) out.exact = false;
      out.value->push_back(std::move(*record));
    } else {
      out.damaged = true;  // a bad neighbour is left out, the rest loads
      out.exact = false;
    }
  }
  return out;
}

template <class T, class FromFields>
Decoded<std::vector<T>> decodeListText(std::string_view text, FromFields fromFields) {
  Decoded<std::vector<T>> out;
  std::vector<T> records;
  out.exact = true;
  const bool list = readRecordList(text, [&](const RecordFields* fields) {
    std::optional<T> record;
    if (fields) record = fromFields(*fields);
    if (!record) {
      out.damaged = true;
      out.exact = false;
      return;
    }
    if (fields->fields.size() != writtenKeys(*record)) out.exact = false;
    records.push_back(std::move(*record));
  });
  if (!list) return {std::nullopt, true, false};  // unreadable as a whole
  out.value = std::move(records);
  return out;
}

template <class T>
std::optional<T> keepIfDamaged(JsonStore& store, const std::string& file, Decoded<T> d, bool* exact = nullptr) {
  if (d.damaged) store.keepCorruptCopy(file);
  if (exact) *exact = d.exact;
  return std::move(d.value);
}

}  // namespace

Decoded<SingerProfile> decodeProfile(const json& j) {
  Decoded<SingerProfile> out;
  out.value = profileFromJson(j, &out.damaged);
  return out;
}

Decoded<std::vector<ScaleRecord>> decodeScaleList(const json& j) {
  return decodeList<ScaleRecord>(j, scaleFromJson);
}

Decoded<std::vector<RoutineRecord>> decodeRoutineList(const json& j) {
  return decodeList<RoutineRecord>(j, routineFromJson);
}

Decoded<std::vector<ScaleRecord>> decodeScaleListText(std::string_view text) {
  return decodeListText<ScaleRecord>(text, scaleFromFields);
}

Decoded<std::vector<RoutineRecord>> decodeRoutineListText(std::string_view text) {
  return decodeListText<RoutineRecord>(text, routineFromFields);
}

// The counters are indexed by routine position, so dropping one entry would
// shift every later count: a bad entry makes the whole list absent (zeros).
Decoded<std::vector<int>> decodeRoutineUsage(const json& j) {
  Decoded<std::vector<int>> out;
  if (!j.is_array()) {
    out.damaged = true;
    return out;
  }
  std::vector<int> counts;
  counts.reserve(j.size());
  for (const auto& item : j) {
    const bool whole = item.is_number_unsigned() ||
                       (item.is_number_integer() && item.get<std::int64_t>() >= 0);
    if (!whole || item.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
      out.damaged = true;
      return out;
    }
    counts.push_back(item.get<int>());
  }
  out.value = std::move(counts);
  out.exact = true;
  return out;
}

Decoded<CustomRange> decodeCustomRange(const json& j) {
  Decoded<CustomRange> out;
  out.value = customRangeFromJson(j);
  out.damaged = !out.value;
  return out;
}

std::optional<json> loadStoredJson(JsonStore& store, const std::string& file) {
  if (!store.exists(file)) return std::nullopt;
  auto j = store.load(file);
  if (!j) store.keepCorruptCopy(file);
  return j;
}

// The long lists are read from their text without building a JSON tree.
std::optional<std::vector<ScaleRecord>> loadScaleList(JsonStore& store, const std::string& file, bool* exact) {
  auto text = store.readText(file);
  if (!text) return std::nullopt;
  return keepIfDamaged(store, file, decodeScaleListText(*text), exact);
}

std::optional<std::vector<RoutineRecord>> loadRoutineList(JsonStore& store, const std::string& file, bool* exact) {
  auto text = store.readText(file);
  if (!text) return std::nullopt;
  return keepIfDamaged(store, file, decodeRoutineListText(*text), exact);
}

std::optional<std::vector<int>> loadRoutineUsage(JsonStore& store, bool* exact) {
  auto j = loadStoredJson(store, kRoutineUsageFile);
  if (!j) return std::nullopt;
  return keepIfDamaged(store, kRoutineUsageFile, decodeRoutineUsage(*j), exact);
}

std::optional<CustomRange> loadCustomRange(JsonStore& store) {
  auto j = loadStoredJson(store, kCustomRangeFile);
  if (!j) return std::nullopt;
  return keepIfDamaged(store, kCustomRangeFile, decodeCustomRange(*j));
}

bool saveScaleList(JsonStore& store, const std::string& file, std::span<const ScaleRecord> scales) {
  json j = json::array();
  for (const auto& s : scales) j.push_back(toJson(s));
  return store.save(file, j);
}

bool saveScaleList(JsonStore& store, const std::string& file, const std::vector<ScaleRecord>& scales) {
  return saveScaleList(store, file, std::span<const ScaleRecord>(scales));
}

bool saveRoutineList(JsonStore& store, const std::string& file, std::span<const RoutineRecord> routines) {
  json j = json::array();
  for (const auto& r : routines) j.push_back(toJson(r));
  return store.save(file, j);
}

bool saveRoutineList(JsonStore& store, const std::string& file, const std::vector<RoutineRecord>& routines) {
  return saveRoutineList(store, file, std::span<const RoutineRecord>(routines));
}

bool saveRoutineUsage(JsonStore& store, const std::vector<int>& usage) { return store.save(kRoutineUsageFile, usage); }

bool saveCustomRange(JsonStore& store, const CustomRange& range) { return store.save(kCustomRangeFile, toJson(range)); }

}  // namespace trillora
