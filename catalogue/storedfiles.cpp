#include "catalogue/storedfiles.h"

#include <cstdint>
#include <limits>

namespace trillora {

using nlohmann::json;

namespace {

template <class T, class FromJson>
Decoded<std::vector<T>> decodeList(const json& j, FromJson fromJson) {
  Decoded<std::vector<T>> out;
  if (!j.is_array()) {
    out.damaged = true;
    return out;
  }
  out.value.emplace();
  out.value->reserve(j.size());
  for (const auto& item : j) {
    if (auto record = fromJson(item)) out.value->push_back(std::move(*record));
    else out.damaged = true;  // a bad neighbour is left out, the rest loads
  }
  return out;
}

template <class T>
std::optional<T> keepIfDamaged(JsonStore& store, const std::string& file, Decoded<T> d) {
  if (d.damaged) store.keepCorruptCopy(file);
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

std::optional<std::vector<ScaleRecord>> loadScaleList(JsonStore& store, const std::string& file) {
  auto j = loadStoredJson(store, file);
  if (!j) return std::nullopt;
  return keepIfDamaged(store, file, decodeScaleList(*j));
}

std::optional<std::vector<RoutineRecord>> loadRoutineList(JsonStore& store, const std::string& file) {
  auto j = loadStoredJson(store, file);
  if (!j) return std::nullopt;
  return keepIfDamaged(store, file, decodeRoutineList(*j));
}

std::optional<std::vector<int>> loadRoutineUsage(JsonStore& store) {
  auto j = loadStoredJson(store, kRoutineUsageFile);
  if (!j) return std::nullopt;
  return keepIfDamaged(store, kRoutineUsageFile, decodeRoutineUsage(*j));
}

std::optional<CustomRange> loadCustomRange(JsonStore& store) {
  auto j = loadStoredJson(store, kCustomRangeFile);
  if (!j) return std::nullopt;
  return keepIfDamaged(store, kCustomRangeFile, decodeCustomRange(*j));
}

bool saveScaleList(JsonStore& store, const std::string& file, const std::vector<ScaleRecord>& scales) {
  json j = json::array();
  for (const auto& s : scales) j.push_back(toJson(s));
  return store.save(file, j);
}

bool saveRoutineList(JsonStore& store, const std::string& file, const std::vector<RoutineRecord>& routines) {
  json j = json::array();
  for (const auto& r : routines) j.push_back(toJson(r));
  return store.save(file, j);
}

bool saveRoutineUsage(JsonStore& store, const std::vector<int>& usage) { return store.save(kRoutineUsageFile, usage); }

bool saveCustomRange(JsonStore& store, const CustomRange& range) { return store.save(kCustomRangeFile, toJson(range)); }

}  // namespace trillora
