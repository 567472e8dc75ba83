// The flat view of a stored record that the scale and routine checks read:
// each key with a scalar or a list of scalars. It comes either from a decoded
// JSON object or straight from a list file's text (no JSON tree built), so the
// large lists load quickly at start-up and both ways share one set of checks.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trillora {

struct FieldScalar {
  enum class Kind { Text, Whole, Other };  // Other: fractions, true/false, null, nesting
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
  // In file order; a repeated key keeps its last value, as a JSON object does.
  std::vector<std::pair<std::string, Field>> fields;

  const Field* find(std::string_view key) const;
  Field& set(std::string key);
};

// The fields of a JSON object.
RecordFields fieldsOf(const nlohmann::json& object);

// Reads a stored list's text: the callback gets each element that is an
// object as fields and each other element as nothing. False when the text is
// not valid JSON, nests too deep, or is not a list.
using ListElement = std::function<void(const RecordFields* record)>;
bool readRecordList(std::string_view text, const ListElement& element);

struct ScaleRecord;
struct RoutineRecord;
// The record checks of scaleFromJson and routineFromJson (records.h).
std::optional<ScaleRecord> scaleFromFields(const RecordFields& f);
std::optional<RoutineRecord> routineFromFields(const RecordFields& f);

}  // namespace trillora
