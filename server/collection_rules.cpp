#include "collection_rules.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <string>

namespace trillora {
namespace {

using nlohmann::json;

bool isHashText(std::string_view text) {
  return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// The keys a record may hold: what each must be, and for the lists what
// each entry must be.
enum class Field { Name, Hash, Pattern, Scales, Tempos, Startnotes, Sounds };

struct RecordShape {
  std::array<std::pair<std::string_view, Field>, 6> keys;
  std::size_t keyCount;
};

constexpr RecordShape kScaleShape{{{{"name", Field::Name}, {"hash", Field::Hash}, {"pattern", Field::Pattern}}}, 3};
constexpr RecordShape kRoutineShape{{{{"name", Field::Name},
                                      {"hash", Field::Hash},
                                      {"scales", Field::Scales},
                                      {"tempos", Field::Tempos},
                                      {"startnotes", Field::Startnotes},
                                      {"sounds", Field::Sounds}}},
                                    6};

// Reads a record list as the parser walks it, judging every value as it
// comes and keeping nothing but the record under way: one pass over the
// text, a fixed amount of work per value, no document built. The first
// value out of shape stops the parse. Depth follows the shape: the list (1),
// a record (2), a record's list (3); anything deeper is refused at its first
// bracket.
class RecordListReader final : public json::json_sax_t {
 public:
  RecordListReader(const RecordShape& shape, const CollectionLimits& limits) : shape_(shape), limits_(limits) {}

  std::size_t records() const { return records_; }
  std::size_t events() const { return events_; }

  // No record holds a null, a truth value or a fraction.
  bool null() override { return count() && false; }
  bool boolean(bool) override { return count() && false; }
  bool number_float(number_float_t, const string_t&) override { return count() && false; }
  bool binary(binary_t&) override { return count() && false; }
  bool number_integer(number_integer_t value) override { return count() && listEntry(value); }
  // Every number without a sign comes here; no list entry is above 1000.
  bool number_unsigned(number_unsigned_t value) override {
    return count() && value <= 1000 && listEntry(static_cast<long long>(value));
  }

  bool string(string_t& text) override {
    if (!count()) return false;
    if (depth_ == 2) {
      if (field_ == Field::Name) return followsNameRule(text);
      if (field_ == Field::Hash) return isHashText(text);
      return false;
    }
    if (depth_ != 3 || !takeEntry()) return false;
    if (field_ == Field::Scales) return isHashText(text);
    if (field_ == Field::Sounds) return isVocalSound(text);
    return false;
  }

  bool start_object(std::size_t) override {
    if (!count() || depth_ != 1) return false;
    depth_ = 2;
    seen_ = 0;
    steps_ = 0;
    return true;
  }

  bool key(string_t& name) override {
    if (!count() || depth_ != 2) return false;
    for (std::size_t i = 0; i < shape_.keyCount; ++i) {
      if (shape_.keys[i].first != name) continue;
      // A repeated key: a JSON reader keeps one of them, the stored text
      // keeps both and the app reads the first; refused either way.
      if (seen_ & (1u << i)) return false;
      seen_ |= 1u << i;
      field_ = shape_.keys[i].second;
      return true;
    }
    return false;
  }

  bool end_object() override {
    if (!count() || depth_ != 2) return false;
    if (seen_ != (1u << shape_.keyCount) - 1) return false;
    depth_ = 1;
    ++records_;
    return true;
  }

  bool start_array(std::size_t) override {
    if (!count()) return false;
    if (depth_ == 0) {
      depth_ = 1;
      return true;
    }
    if (depth_ != 2 || field_ == Field::Name || field_ == Field::Hash) return false;
    depth_ = 3;
    entries_ = 0;
    return true;
  }

  bool end_array() override {
    if (!count()) return false;
    if (depth_ == 1) {
      depth_ = 0;
      return true;
    }
    if (depth_ != 3 || entries_ == 0) return false;
    depth_ = 2;
    if (field_ == Field::Pattern) return true;
    // The four step lists of a routine have one length.
    if (steps_ == 0) steps_ = entries_;
    return entries_ == steps_;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // Every event passes here first, so events() is the work done.
  bool count() {
    ++events_;
    return true;
  }

  // One more entry in a record's list, within its limit.
  bool takeEntry() {
    ++entries_;
    const std::size_t limit = field_ == Field::Pattern ? limits_.maxPattern : limits_.maxSteps;
    return entries_ <= limit;
  }

  bool listEntry(long long value) {
    if (depth_ != 3 || !takeEntry()) return false;
    switch (field_) {
      case Field::Pattern: return value >= -1 && value <= 87;  // -1 is a held step; 87 the last key's offset
      case Field::Tempos: return isListedTempo(value);
      case Field::Startnotes: return value >= 1 && value <= 88;
      default: return false;
    }
  }

  const RecordShape& shape_;
  const CollectionLimits& limits_;
  int depth_ = 0;
  Field field_ = Field::Name;
  unsigned seen_ = 0;         // the current record's keys so far, one bit each
  std::size_t entries_ = 0;   // of the current list
  std::size_t steps_ = 0;     // of the current routine
  std::size_t records_ = 0;
  std::size_t events_ = 0;
};

RecordsCheck checkRecords(std::string_view text, const CollectionLimits& limits, const RecordShape& shape) {
  RecordsCheck check;
  if (text.empty()) {
    check.verdict = RecordsVerdict::Valid;
    return check;
  }
  // Counted as the app counts them, before any parsing: no record holds a
  // brace of its own, so a longer list is refused at the cost of one scan.
  if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '{')) > limits.maxRecords) {
    check.verdict = RecordsVerdict::TooMany;
    return check;
  }
  RecordListReader reader(shape, limits);
  const bool whole = json::sax_parse(text, &reader, json::input_format_t::json, /*strict=*/true);
  check.parseEvents = reader.events();
  if (!whole) return check;
  check.verdict = RecordsVerdict::Valid;
  check.records = reader.records();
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
  return checkRecords(text, limits, kScaleShape);
}

RecordsCheck checkRoutinesText(std::string_view text, const CollectionLimits& limits) {
  return checkRecords(text, limits, kRoutineShape);
}

}  // namespace trillora
