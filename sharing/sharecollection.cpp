/*
 * Tracks which rows of a list are chosen together with its select-all box, builds the outgoing
 * share links, checks typed codes and merges received records into the catalogue. A Selection
 * stores the box's look and next action beside the rows, and both tap methods update them
 * together. importCollection passes both texts through temporary files and checks every record
 * before it touches a library, so a refusal leaves the catalogue unchanged.
 */
#include "sharing/sharecollection.h"

#include <algorithm>
#include <cctype>

#include "app/percentencode.h"
#include "catalogue/scales.h"

namespace trillora {

// ---- the selection lists ----

Selection::Selection(std::vector<RowState> rows) : rows_(std::move(rows)) {}

bool Selection::any(RowState s) const { return std::find(rows_.begin(), rows_.end(), s) != rows_.end(); }

// The empty list is ruled out separately because all_of is true for no rows, which would leave its
// box dimmed.
bool Selection::boxDimmed() const {
  return look_ == BoxLook::Checked && !rows_.empty() &&
         std::all_of(rows_.begin(), rows_.end(), [](RowState s) { return s == RowState::Required; });
}

// Changes one row, then derives the box from all of them. With rows Required, Selected, Selected,
// tapping row 2 leaves Mixed with ClearAll next; tapping row 3 then leaves Mixed with SelectAll
// next, since only the required row is still in.
void Selection::tapRow(int row) {
  if (row < 1 || row > int(rows_.size())) return;
  RowState& s = rows_[size_t(row - 1)];
  if (s == RowState::Required) return;
  if (s == RowState::Selected) {
    s = RowState::Unselected;
    if (any(RowState::Selected)) {
      look_ = BoxLook::Mixed;
      next_ = BoxAction::ClearAll;
    } else if (any(RowState::Required)) {
      // Not Unchecked, because the required rows still go into the collection.
      look_ = BoxLook::Mixed;
      next_ = BoxAction::SelectAll;
    } else {
      look_ = BoxLook::Unchecked;
      next_ = BoxAction::SelectAll;
    }
  } else {
    s = RowState::Selected;
    if (any(RowState::Unselected)) {
      // Switching a row on makes the box complete the list next, while switching one off makes it
      // clear the rest, so the same mixture of rows can lead to either action.
      look_ = BoxLook::Mixed;
      next_ = BoxAction::SelectAll;
    } else {
      look_ = BoxLook::Checked;
      next_ = BoxAction::ClearAll;
    }
  }
}

void Selection::tapBox() {
  if (boxDimmed()) return;
  // Taken from next_ and not from the look, because Mixed can stand for either action.
  const bool clear = next_ == BoxAction::ClearAll;
  for (RowState& s : rows_)
    if (s != RowState::Required) s = clear ? RowState::Unselected : RowState::Selected;
  look_ = clear ? (any(RowState::Required) ? BoxLook::Mixed : BoxLook::Unchecked) : BoxLook::Checked;
  next_ = clear ? BoxAction::SelectAll : BoxAction::ClearAll;
}

std::vector<int> Selection::chosen() const {
  std::vector<int> out;
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i] != RowState::Unselected) out.push_back(int(i) + 1);
  return out;
}

std::vector<RowState> scaleRowsFor(std::span<const ScaleRecord> scales, const std::vector<RoutineRecord>& routines) {
  std::vector<RowState> rows;
  for (const ScaleRecord& s : scales) {
    // Routines refer to scales by hash, so a single routine listing this hash is enough to lock
    // the row.
    const bool used = std::any_of(routines.begin(), routines.end(), [&](const RoutineRecord& r) {
      return std::find(r.scales.begin(), r.scales.end(), s.hash) != r.scales.end();
    });
    rows.push_back(used ? RowState::Required : RowState::Selected);
  }
  return rows;
}

// ---- the share texts ----

std::string shareTextName(std::string name) {
  for (size_t at; (at = name.find('&')) != std::string::npos;) name.replace(at, 1, "and");
  return name;
}

std::string shareMailLink(const Settings& s, const std::string& collection, const std::string& code) {
  const std::string name = shareTextName(collection);
  const std::string subject = "I want to share " + name + " with you!";
  const std::string body =
      "Copy and paste my share code into the Trillora app to train with my custom vocal scales and routines!\n\n"
      "Collection Name: " + name + "\n\nShare Code: " + code + "\n\n" + s.get("website");
  return "mailto:?subject=" + percentEncode(subject) + "&body=" + percentEncode(body);
}

std::string shareFacebookLink(const Settings& s, const std::string& collection, const std::string& code) {
  // The "&" and "=" before collection go out encoded, so they stay inside u.
  const std::string u = s.websiteDomain() + "/mysharecode.php?code=" + percentEncode(code) + "%26collection%3D" +
                        percentEncode(shareTextName(collection));
  // The name's "&" has already become "and", so decoding u cannot split a further parameter off
  // it.
  return s.get("sharehost") + "/sharer/sharer.php?u=" + u;
}

std::string shareTweetLink(const Settings& s, const std::string& code) {
  const std::string text =
      "Copy my Share Code to train with my custom vocal scales and routines in the #Trillora app! Code: " + code + " " +
      s.get("website") + " #singer";
  return s.get("tweethost") + "/intent/tweet?text=" + percentEncode(text);
}

// ---- the code field ----

std::string filterShareCode(std::string_view typed) {
  std::string code;
  // The limit counts kept characters: "ab-12 cd" gives "ab12cd". The cast is needed because
  // isalnum is undefined for negative char values, and the 0x80 test shuts out letters a locale
  // might add.
  for (char c : typed)
    if (std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80 && code.size() < 12)
      code.push_back(c);
  return code;
}

std::string shareCodeProblem(const std::string& code) {
  if (code.size() < 8 || code.size() > 12) return "Please enter a valid code between 8-12 characters.";
  for (char c : code)
    if (!std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80)
      return "Please enter a valid alpha-numeric code, letters and numbers only.";
  return {};
}

// ---- the import ----

namespace {

// A list of complete records, nothing (an empty or unreadable text), or refused.
template <class Record, class Read>
bool readRecords(const std::optional<nlohmann::json>& list, Read read, std::optional<std::vector<Record>>& out) {
  // No list leaves out without a value, while "[]" gives an empty vector. It is filled only after
  // the last record was read, so a refusal never exposes part of a list.
  out.reset();
  if (!list) return true;           // an empty or unreadable text: nothing
  if (!list->is_array()) return false;  // something else than a list
  std::vector<Record> records;
  for (const auto& j : *list) {
    auto r = read(j);
    if (!r) return false;
    records.push_back(std::move(*r));
  }
  out = std::move(records);
  return true;
}

}  // namespace

ImportResult importCollection(Catalogue& c, JsonStore& store, const std::string& scalesText,
                              const std::string& routinesText) {
  ImportResult result;
  // Written as received and read back through the store, which gives a list
  // or nothing; the files go at once.
  const std::string scalesFile = "customscales.tmp", routinesFile = "customroutines.tmp";
  store.writeText(scalesFile, scalesText);
  store.writeText(routinesFile, routinesText);
  const auto scalesList = store.load(scalesFile);
  const auto routinesList = store.load(routinesFile);
  store.remove(scalesFile);
  store.remove(routinesFile);

  std::optional<std::vector<ScaleRecord>> scales;
  std::optional<std::vector<RoutineRecord>> routines;
  auto readRoutine = [](const nlohmann::json& j) -> std::optional<RoutineRecord> {
    auto r = routineFromJson(j);
    // A shared routine names itself by its hash: one without a well-formed one is incomplete.
    if (!r || !r->hash) return std::nullopt;
    return r;
  };
  // Both lists are read to the end before the first add below, so one bad routine also keeps the
  // good scales out.
  if (!readRecords<ScaleRecord>(scalesList, scaleFromJson, scales) ||
      !readRecords<RoutineRecord>(routinesList, readRoutine, routines)) {
    result.refused = true;
    return result;
  }
  result.routinesReceived = routines.has_value();

  if (scales) {
    for (ScaleRecord& s : *scales) {
      // A match leaves the record already held as it is; scales and routines share the one
      // duplicates counter.
      if (c.scalelibrary.hasCustomHash(s.hash)) {
        ++result.duplicates;
        continue;
      }
      s.name = cleanName(s.name);
      s.extra = nullptr;
      c.scalelibrary.add(store, std::move(s));
      ++result.scalesAdded;
    }
  }
  if (routines) {
    for (RoutineRecord& r : *routines) {
      // The hash can be dereferenced here because readRoutine turned away routines without one.
      if (c.routinelibrary.hasCustomHash(*r.hash)) {
        ++result.duplicates;
        continue;
      }
      r.name = cleanName(r.name);
      r.extra = nullptr;
      c.routinelibrary.add(store, std::move(r));
      ++result.routinesAdded;
    }
  }
  return result;
}

}  // namespace trillora
