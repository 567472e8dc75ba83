/*
 * Judges scale and routine lists, given as JSON text, against fixed rules for names, hashes,
 * numbers and sounds and against the limits passed in. Both entry points run checkRecords with
 * their own record check. It goes from cheap to costly: nesting depth on the raw text, then
 * parsing with a watch on the keys, then the record count, then the records in order up to the
 * first that fails. A refused text comes back with the verdict RecordsCheck starts with, except
 * for too many records, which has a verdict of its own.
 */
#include "collection_rules.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace trillora {
namespace {

using nlohmann::json;

// A scale list nests three deep ([{"pattern":[..]}]); anything deeper is
// refused before parsing so a deeply nested text cannot cost stack or memory.
constexpr int kMaxDepth = 3;
// The key count of a routine record, the larger of the two kinds; it has to grow with the key list
// in isRoutineRecord.
constexpr std::size_t kMaxRecordKeys = 6;

// Counts brackets outside strings only, so [{"name":"[["}] has depth 2. Surplus or mismatched
// closing brackets pass here and are left to the parser to refuse.
bool nestsWithin(std::string_view text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // Skips the escaped character, so that \" does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

bool isRecordHash(const json& value) {
  if (!value.is_string()) return false;
  const auto& text = value.get_ref<const std::string&>();
  return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

bool isRecordName(const json& value) {
  return value.is_string() && followsNameRule(value.get_ref<const std::string&>());
}

// A whole number from lo to hi. Numbers above the signed range are read as
// unsigned, so they are judged as such: 18446744073709551615 is not -1.
bool isWholeNumberIn(const json& value, long long lo, long long hi) {
  if (value.is_number_unsigned()) {
    const auto n = value.get<unsigned long long>();
    // A negative hi is ruled out before the cast, which would turn it into a huge number; a lo of
    // 0 or less holds for every unsigned value.
    return hi >= 0 && n <= static_cast<unsigned long long>(hi) && (lo <= 0 || n >= static_cast<unsigned long long>(lo));
  }
  if (!value.is_number_integer()) return false;
  const auto n = value.get<long long>();
  return n >= lo && n <= hi;
}

bool hasExactKeys(const json& record, std::initializer_list<std::string_view> keys) {
  // Equal size plus every key present leaves no room for an extra key. The record checks call this
  // first because looking up a missing key with [] on a const json is undefined.
  if (!record.is_object() || record.size() != keys.size()) return false;
  return std::all_of(keys.begin(), keys.end(),
                     [&](std::string_view key) { return record.contains(key); });
}

bool isScaleRecord(const json& record, const CollectionLimits& limits) {
  if (!hasExactKeys(record, {"name", "hash", "pattern"})) return false;
  if (!isRecordName(record["name"]) || !isRecordHash(record["hash"])) return false;
  const json& pattern = record["pattern"];
  if (!pattern.is_array() || pattern.empty() || pattern.size() > limits.maxPattern) return false;
  return std::all_of(pattern.begin(), pattern.end(), [](const json& step) {
    return isWholeNumberIn(step, -1, 87);
  });
}

template <typename Check>
bool allSteps(const json& list, std::size_t steps, Check check) {
  return list.is_array() && list.size() == steps && std::all_of(list.begin(), list.end(), check);
}

bool isRoutineRecord(const json& record, const CollectionLimits& limits) {
  if (!hasExactKeys(record, {"name", "hash", "scales", "tempos", "startnotes", "sounds"})) {
    return false;
  }
  if (!isRecordName(record["name"]) || !isRecordHash(record["hash"])) return false;
  const json& scales = record["scales"];
  if (!scales.is_array() || scales.empty() || scales.size() > limits.maxSteps) return false;
  const std::size_t steps = scales.size();
  // The four lists run in parallel, one item per step, so each must be as long as scales: 3 scales
  // with 2 tempos are refused.
  return allSteps(scales, steps, isRecordHash) &&
         allSteps(record["tempos"], steps,
                  [](const json& t) { return isWholeNumberIn(t, 100, 600) && isListedTempo(t.get<long long>()); }) &&
         allSteps(record["startnotes"], steps, [](const json& k) { return isWholeNumberIn(k, 1, 88); }) &&
         allSteps(record["sounds"], steps, [](const json& s) {
           return s.is_string() && isVocalSound(s.get_ref<const std::string&>());
         });
}

template <typename RecordCheck>
RecordsCheck checkRecords(std::string_view text, const CollectionLimits& limits,
                          RecordCheck isRecord) {
  RecordsCheck check;
  if (text.empty()) {
    // Empty text counts as a list without records, as [] does.
    check.verdict = RecordsVerdict::Valid;
    return check;
  }
  if (!nestsWithin(text, kMaxDepth)) return check;
  // The parser keeps the last of a repeated key, while the stored text keeps
  // them all and the app reads the first; such a record is refused.
  std::vector<std::vector<std::string>> openObjects;
  bool keysRepeatOrAbound = false;
  const json::parser_callback_t watchKeys = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) {
      // One key list per open object, innermost last, so the same key in two different records is
      // no repeat.
      openObjects.emplace_back();
    } else if (event == json::parse_event_t::object_end) {
      if (!openObjects.empty()) openObjects.pop_back();
    } else if (event == json::parse_event_t::key && !openObjects.empty()) {
      auto& keys = openObjects.back();
      const auto& key = parsed.get_ref<const std::string&>();
      // No record has more than six keys: more is refused without counting.
      if (keys.size() >= kMaxRecordKeys || std::find(keys.begin(), keys.end(), key) != keys.end()) {
        // Only flagged here: the callback returns true throughout, so parsing goes on and the flag
        // is judged afterwards.
        keysRepeatOrAbound = true;
      } else {
        keys.push_back(key);
      }
    }
    return true;
  };
  const json list = json::parse(text, watchKeys, /*allow_exceptions=*/false);
  // With exceptions off, text that does not parse gives a discarded value, which is no array, so
  // it is refused here too.
  if (keysRepeatOrAbound || !list.is_array()) return check;
  if (list.size() > limits.maxRecords) {
    check.verdict = RecordsVerdict::TooMany;
    return check;
  }
  for (const json& record : list) {
    if (!isRecord(record, limits)) return check;
  }
  check.verdict = RecordsVerdict::Valid;
  check.records = list.size();
  return check;
}

}  // namespace

bool followsNameRule(std::string_view name) {
  static constexpr std::string_view kMarks = "!.,'()-_@&:/#";
  // The size is in bytes, but since only ASCII passes below, 20 bytes are 20 characters.
  if (name.empty() || name.size() > 20) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    const bool letterOrDigit =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    const bool whiteSpace = c == ' ' || (c >= '\t' && c <= '\r');
    return letterOrDigit || whiteSpace || kMarks.find(c) != std::string_view::npos;
  });
}

// Accepts 100, 120, 140 and so on up to 600; 110 is refused.
bool isListedTempo(long long tempo) { return tempo >= 100 && tempo <= 600 && tempo % 20 == 0; }

bool isVocalSound(std::string_view name) {
  // The array size must match the number of names: a spare slot would hold an empty view and make
  // "" a valid sound.
  static constexpr std::array<std::string_view, 23> kSounds = {
      "lip_bubbles", "tongue_trills", "ee",  "eh",  "ah",  "oh",  "oo",  "aa",
      "mm",          "nn",            "ng",  "bee", "coo", "geh", "goh", "guh",
      "leh",         "lah",           "muh", "nay", "noh", "noo", "ee_eh_ah_oh_oo"};
  return std::find(kSounds.begin(), kSounds.end(), name) != kSounds.end();
}

RecordsCheck checkScalesText(std::string_view text, const CollectionLimits& limits) {
  return checkRecords(text, limits, isScaleRecord);
}

RecordsCheck checkRoutinesText(std::string_view text, const CollectionLimits& limits) {
  return checkRecords(text, limits, isRoutineRecord);
}

}  // namespace trillora
