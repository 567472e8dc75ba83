/*
 * Turns the catalogue's stored files into records and back, noting damage and inexact form on the
 * way. Both list decoders, from a JSON tree and from raw text, pass each element through
 * decodeElement, so they drop and flag by the same rules. The read functions write nothing and
 * leave the verdict in Decoded; the load functions go on to settleDecoded, which keeps a copy of a
 * damaged file before the caller can save over it.
 */
#include "catalogue/storedfiles.h"

#include <cstdint>
#include <limits>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "catalogue/recordfields.h"

namespace trillora {

using nlohmann::json;

namespace {

// Known keys toJson writes for a record (the unknown ones go back as they
// came): a stored object with other known keys is not exact.
std::size_t writtenKeys(const ScaleRecord&) { return 3; }
// The hash is written only when present, so a routine stored without one can still count as exact
// with five keys.
std::size_t writtenKeys(const RoutineRecord& r) { return r.hash ? 6 : 5; }

// One element of a list file, whichever way it was read.
template <class T, class FromFields>
void decodeElement(Decoded<std::vector<T>>& out, std::vector<T>& records, std::size_t place,
                   const RecordFields* fields, FromFields fromFields) {
  RecordNotes notes;
  std::optional<T> record;
  // A null `fields` means the element was not an object; the record then stays empty and is
  // dropped like one that failed to convert.
  if (fields) record = fromFields(*fields, &notes);
  if (!record) {
    out.damaged = true;  // a bad neighbour is left out, the rest loads
    out.exact = false;
    // Places count the stored elements, including dropped ones: if the second of three is bad,
    // this receives 1 while `records` holds the first and third.
    out.dropped.push_back(place);
    return;
  }
  if (notes.damaged) out.damaged = true;
  // Inexact is weaker than damaged: a differing key count alone asks for a rewrite but not for a
  // corrupt copy.
  if (notes.changed || fields->fields.size() != writtenKeys(*record)) out.exact = false;
  records.push_back(std::move(*record));
}

template <class T, class FromFields>
Decoded<std::vector<T>> decodeList(const json& j, KnownKeys known, FromFields fromFields) {
  Decoded<std::vector<T>> out;
  // Only a non-array loses the whole value. An empty array is a valid, exact, empty list.
  if (!j.is_array()) {
    out.damaged = true;
    return out;
  }
  std::vector<T> records;
  records.reserve(j.size());
  out.exact = true;
  std::size_t place = 0;
  for (const auto& item : j) {
    RecordFields fields;
    if (item.is_object()) fields = fieldsOf(item, known);
    // `place` advances for non-objects too, which keeps the dropped places in step with the file.
    decodeElement(out, records, place++, item.is_object() ? &fields : nullptr, fromFields);
  }
  out.value = std::move(records);
  return out;
}

template <class T, class FromFields>
Decoded<std::vector<T>> decodeListText(std::string_view text, KnownKeys known, FromFields fromFields) {
  // `text` is redirected into this string, so it has to live until reading is finished.
  const auto mended = withIllFormedUtf8Replaced(text);
  if (mended) text = *mended;
  Decoded<std::vector<T>> out;
  std::vector<T> records;
  out.exact = true;
  std::size_t place = 0;
  const bool list = readRecordList(text, known, [&](const RecordFields* fields) {
    decodeElement(out, records, place++, fields, fromFields);
  });
  // Elements decoded before the reader gave up are discarded with `records`; the result is absent,
  // damaged and not exact.
  if (!list) return {std::nullopt, true, false, {}};  // unreadable as a whole
  out.value = std::move(records);
  // The replaced bytes differ from those in the file, so even a list whose elements all decoded
  // cleanly must be kept aside and rewritten.
  if (mended) {
    out.damaged = true;
    out.exact = false;
  }
  return out;
}

template <class T>
std::optional<T> keepIfDamaged(JsonStore& store, const std::string& file, Decoded<T> d, bool* exact = nullptr) {
  return settleDecoded(store, file, std::move(d), exact);
}

}  // namespace

// Sets only the value and the damage flag; `exact` stays false even for a sound profile.
Decoded<SingerProfile> decodeProfile(const json& j, std::string_view currentFormat) {
  Decoded<SingerProfile> out;
  out.value = profileFromJson(j, &out.damaged, currentFormat);
  return out;
}

Decoded<std::vector<ScaleRecord>> decodeScaleList(const json& j) {
  return decodeList<ScaleRecord>(j, kScaleKeys, scaleFromFields);
}

Decoded<std::vector<RoutineRecord>> decodeRoutineList(const json& j) {
  return decodeList<RoutineRecord>(j, kRoutineKeys, routineFromFields);
}

Decoded<std::vector<ScaleRecord>> decodeScaleListText(std::string_view text) {
  return decodeListText<ScaleRecord>(text, kScaleKeys, scaleFromFields);
}

Decoded<std::vector<RoutineRecord>> decodeRoutineListText(std::string_view text) {
  return decodeListText<RoutineRecord>(text, kRoutineKeys, routineFromFields);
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
    // The JSON library tags a parsed non-negative whole number as unsigned, while a value built in
    // code may be signed, so both are accepted. 3 passes; -1, 2.5 and "3" do not.
    const bool whole = item.is_number_unsigned() ||
                       (item.is_number_integer() && item.get<std::int64_t>() >= 0);
    // The unsigned read happens only after `whole` has ruled out negatives, and the limit keeps
    // the later conversion to int from overflowing.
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
  // Tested first so that a missing file is not taken for an unparsable one, which is the case that
  // gets a corrupt copy.
  if (!store.exists(file)) return std::nullopt;
  auto j = store.load(file);
  if (!j) store.keepCorruptCopy(file);
  return j;
}

// The long lists are read from their text without building a JSON tree.
std::optional<Decoded<std::vector<ScaleRecord>>> readScaleList(const JsonStore& store, const std::string& file) {
  // No text gives an absent result, whereas an unreadable list gives a Decoded without a value.
  // Callers rely on the difference to know whether there is damage to settle.
  auto text = store.readText(file);
  if (!text) return std::nullopt;
  return decodeScaleListText(*text);
}

std::optional<Decoded<std::vector<RoutineRecord>>> readRoutineList(const JsonStore& store, const std::string& file) {
  auto text = store.readText(file);
  if (!text) return std::nullopt;
  return decodeRoutineListText(*text);
}

void releaseDecoderScratch() {
#if defined(__GLIBC__)
  // Acts on the whole process heap, not just the calling thread's memory, so it belongs after a
  // large decode rather than in a frequent path.
  malloc_trim(0);
#endif
}

std::optional<std::vector<ScaleRecord>> loadScaleList(JsonStore& store, const std::string& file, bool* exact) {
  auto decoded = readScaleList(store, file);
  // Returns before `exact` is written, so a caller that passes it must initialise it for the case
  // of a missing file.
  if (!decoded) return std::nullopt;
  return settleDecoded(store, file, std::move(*decoded), exact);
}

std::optional<std::vector<RoutineRecord>> loadRoutineList(JsonStore& store, const std::string& file, bool* exact,
                                                          std::vector<std::size_t>* dropped) {
  auto decoded = readRoutineList(store, file);
  // `exact` and `dropped` are likewise left untouched when there is no file.
  if (!decoded) return std::nullopt;
  return settleDecoded(store, file, std::move(*decoded), exact, dropped);
}

std::optional<std::vector<int>> loadRoutineUsage(JsonStore& store, bool* exact) {
  auto j = loadStoredJson(store, kRoutineUsageFile);
  if (!j) return std::nullopt;
  // Covers valid JSON of the wrong shape; text that is not JSON was already copied aside by
  // loadStoredJson.
  return keepIfDamaged(store, kRoutineUsageFile, decodeRoutineUsage(*j), exact);
}

std::optional<CustomRange> loadCustomRange(JsonStore& store) {
  auto j = loadStoredJson(store, kCustomRangeFile);
  if (!j) return std::nullopt;
  return keepIfDamaged(store, kCustomRangeFile, decodeCustomRange(*j));
}

bool saveScaleList(JsonStore& store, const std::string& file, std::span<const ScaleRecord> scales) {
  // Made an array explicitly: a default json value is null, so an empty list would be stored as
  // null and decoded as damaged next time.
  json j = json::array();
  for (const auto& s : scales) j.push_back(toJson(s));
  return store.save(file, j);
}

bool saveScaleList(JsonStore& store, const std::string& file, const std::vector<ScaleRecord>& scales) {
  return saveScaleList(store, file, std::span<const ScaleRecord>(scales));
}

bool saveRoutineList(JsonStore& store, const std::string& file, std::span<const RoutineRecord> routines) {
  // Starts as an array for the same reason, so removing the last custom routine stores an empty
  // list.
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
