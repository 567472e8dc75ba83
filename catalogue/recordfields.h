// The flat view of a stored record that the scale and routine checks read:
// each known key with a scalar or a list of scalars, and the keys this
// version does not know whole, to be written back as they came. It comes
// either from a decoded JSON object or straight from a list file's text (no
// JSON tree built for the known keys), so the large lists load quickly at
// start-up and both ways share one set of checks.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trillora {

struct FieldScalar {
  enum class Kind { Text, Whole, Null, Other };  // Other: fractions, true/false, nesting
  Kind kind = Kind::Other;
  std::string text;
  std::int64_t whole = 0;  // whole numbers past int64 count as Other
};

struct Field {
  bool list = false;
  FieldScalar scalar;              // when not a list
  std::vector<FieldScalar> items;  // when a list
};

struct RecordFields {
  // The known keys in file order; a repeated key keeps its last value, as a
  // JSON object does.
  std::vector<std::pair<std::string, Field>> fields;
  nlohmann::json extra;  // the other keys with their values; null when none

  const Field* find(std::string_view key) const;
  Field& set(std::string key);
};

// The keys each record kind knows; every other key goes to `extra`.
using KnownKeys = std::span<const std::string_view>;
inline constexpr std::string_view kScaleKeyNames[] = {"name", "pattern", "hash"};
inline constexpr std::string_view kRoutineKeyNames[] = {"name", "scales", "tempos", "startnotes", "sounds", "hash"};
inline constexpr KnownKeys kScaleKeys{kScaleKeyNames};
inline constexpr KnownKeys kRoutineKeys{kRoutineKeyNames};

// The fields of a JSON object.
RecordFields fieldsOf(const nlohmann::json& object, KnownKeys known);

// Reads a stored list's text: the callback gets each element that is an
// object as fields and each other element as nothing. False when the text is
// not valid JSON, nests too deep, or is not a list.
using ListElement = std::function<void(const RecordFields* record)>;
bool readRecordList(std::string_view text, KnownKeys known, const ListElement& element);

// A list file's text with every byte that is not part of well-formed UTF-8
// replaced by DEL (0x7f), which is valid in a JSON text and which cleanName
// blanks as it would have blanked the byte; absent when the text is
// well-formed already. So one stray byte in a name no longer makes the whole
// list unreadable, and the name's length in bytes stays the same.
std::optional<std::string> withIllFormedUtf8Replaced(std::string_view text);

// What a record check made of a record it kept: `changed` when saving it back
// would write something other than what was stored (a hash lowered or dropped
// to be made anew); `damaged` when part of it was unusable, so the file's
// original is worth keeping.
struct RecordNotes {
  bool changed = false;
  bool damaged = false;
};

struct ScaleRecord;
struct RoutineRecord;
// The record checks of scaleFromJson and routineFromJson (records.h).
std::optional<ScaleRecord> scaleFromFields(const RecordFields& f, RecordNotes* notes = nullptr);
std::optional<RoutineRecord> routineFromFields(const RecordFields& f, RecordNotes* notes = nullptr);

}  // namespace trillora
