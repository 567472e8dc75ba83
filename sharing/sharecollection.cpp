/*
 * Works out which rows of a sharing list go into a collection, writes the link texts that carry
 * its share code, and merges a received collection into the catalogue. Selection holds one state
 * per row plus a box look and a next box action, which row taps and box taps both rewrite. On
 * import, each text passes through a temporary file and is checked record by record; the libraries
 * change after both lists have passed. The outcome is gathered in an ImportResult, from which
 * importReport writes the message for the singer.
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

// The empty test matters because all_of is true for a list without rows, which would otherwise dim
// a checked box.
bool Selection::boxDimmed() const {
  return look_ == BoxLook::Checked && !rows_.empty() &&
         std::all_of(rows_.begin(), rows_.end(), [](RowState s) { return s == RowState::Required; });
}

// Rows count from 1; a number outside the list and a Required row are ignored. The box's next
// action is stored apart from its look because Mixed goes with either action, depending on the
// last tap.
void Selection::tapRow(int row) {
  if (row < 1 || row > int(rows_.size())) return;
  RowState& s = rows_[size_t(row - 1)];
  if (s == RowState::Required) return;
  if (s == RowState::Selected) {
    s = RowState::Unselected;
    // With two Selected rows, unticking the first leaves Mixed and ClearAll; unticking the second
    // too gives Unchecked and SelectAll.
    if (any(RowState::Selected)) {
      look_ = BoxLook::Mixed;
      next_ = BoxAction::ClearAll;
    } else if (any(RowState::Required)) {
      // The remaining ticks are all Required and cannot be cleared, so the box offers SelectAll.
      look_ = BoxLook::Mixed;
      next_ = BoxAction::SelectAll;
    } else {
      look_ = BoxLook::Unchecked;
      next_ = BoxAction::SelectAll;
    }
  } else {
    s = RowState::Selected;
    // Ticking one of three unticked rows gives Mixed and SelectAll; ticking the last of them gives
    // Checked and ClearAll.
    if (any(RowState::Unselected)) {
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
  const bool clear = next_ == BoxAction::ClearAll;
  for (RowState& s : rows_)
    if (s != RowState::Required) s = clear ? RowState::Unselected : RowState::Selected;
  // Required rows survive a clear, so the box then shows Mixed instead of Unchecked.
  look_ = clear ? (any(RowState::Required) ? BoxLook::Mixed : BoxLook::Unchecked) : BoxLook::Checked;
  next_ = clear ? BoxAction::SelectAll : BoxAction::ClearAll;
}

// Gives 1-based row numbers in list order, counting Required rows as chosen: Selected, Unselected,
// Required yields 1 and 3.
std::vector<int> Selection::chosen() const {
  std::vector<int> out;
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i] != RowState::Unselected) out.push_back(int(i) + 1);
  return out;
}

// Returns one row per scale in the same order, so row numbers map back to the scales. A scale
// whose hash occurs in one of the given routines is Required, which keeps a routine from being
// shared without it; the others start Selected.
std::vector<RowState> scaleRowsFor(std::span<const ScaleRecord> scales, const std::vector<RoutineRecord>& routines) {
  std::vector<RowState> rows;
  for (const ScaleRecord& s : scales) {
    const bool used = std::any_of(routines.begin(), routines.end(), [&](const RoutineRecord& r) {
      return std::find(r.scales.begin(), r.scales.end(), s.hash) != r.scales.end();
    });
    rows.push_back(used ? RowState::Required : RowState::Selected);
  }
  return rows;
}

// ---- the share texts ----

std::string shareTextName(std::string name) {
  // The loop ends because the replacement holds no "&" itself: "A&B" becomes "AandB".
  for (size_t at; (at = name.find('&')) != std::string::npos;) name.replace(at, 1, "and");
  return name;
}

std::string shareMailLink(const Settings& s, const std::string& collection, const std::string& code) {
  const std::string name = shareTextName(collection);
  const std::string subject = "I want to share " + name + " with you!";
  const std::string body =
      "Copy and paste my share code into the Trillora app to train with my custom vocal scales and routines!\n\n"
      "Collection Name: " + name + "\n\nShare Code: " + code + "\n\n" + s.get("website");
  // Subject and body are encoded separately, so the "&" and "=" between them still divide the link
  // into its fields.
  return "mailto:?subject=" + percentEncode(subject) + "&body=" + percentEncode(body);
}

std::string shareFacebookLink(const Settings& s, const std::string& collection, const std::string& code) {
  // The "&" and "=" before collection go out encoded, so they stay inside u.
  const std::string u = s.websiteDomain() + "/mysharecode.php?code=" + percentEncode(code) + "%26collection%3D" +
                        percentEncode(shareTextName(collection));
  // The name is encoded once although it sits in a link within a link. Once u is decoded, an "&"
  // in the name would begin a new parameter, which is why shareTextName replaces it first.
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
  // Drops every character that is not an ASCII letter or digit and keeps the first 12 that are:
  // "ab-12 cd!34" becomes "ab12cd34". The cast is needed because isalnum is undefined for negative
  // char values.
  std::string code;
  for (char c : typed)
    if (std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80 && code.size() < 12)
      code.push_back(c);
  return code;
}

// Returns an empty string for an acceptable code. Length is checked first, so a short code with a
// bad character gets the length message.
std::string shareCodeProblem(const std::string& code) {
  if (code.size() < 8 || code.size() > 12) return "Please enter a valid code between 8-12 characters.";
  for (char c : code)
    if (!std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80)
      return "Please enter a valid alpha-numeric code, letters and numbers only.";
  return {};
}

// ---- the import ----

namespace {

// A list of complete records within the limits, nothing (no list), or refused.
template <class Record, class Read>
bool readRecords(const std::optional<nlohmann::json>& list, Read read, std::optional<std::vector<Record>>& out) {
  // Cleared first, so out stays empty both when there is no list and when it is refused; the
  // return value tells these apart. An empty array passes and gives an empty list, which is not
  // the same as nothing.
  out.reset();
  if (!list) return true;           // nothing
  if (!list->is_array() || list->size() > kMaxSharedRecords) return false;
  std::vector<Record> records;
  for (const auto& j : *list) {
    auto r = read(j);
    // One bad record refuses the whole list, and the records read so far are discarded.
    if (!r) return false;
    records.push_back(std::move(*r));
  }
  out = std::move(records);
  return true;
}

bool blank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

// One received text through its temporary file: the list it holds, or nothing
// (with the reason when a text came but cannot be taken). The file goes at once.
std::optional<nlohmann::json> readPart(JsonStore& store, const std::string& file, const std::string& text,
                                       std::string& problem) {
  // Leaves problem untouched, so a part that was not sent is not reported as lost.
  if (blank(text)) return std::nullopt;  // nothing sent
  std::optional<nlohmann::json> list;
  if (!store.writeText(file, text)) problem = "could not be stored on this device";
  else if (!(list = store.load(file))) problem = "could not be read";
  store.remove(file);
  return list;
}

std::string counted(int n, const char* one) { return std::to_string(n) + " " + one + (n == 1 ? "" : "s"); }

}  // namespace

// A part that cannot be stored or read sets its problem text and the other part is still imported.
// A list that is too long or holds a bad record refuses both parts, before either library has been
// touched.
ImportResult importCollection(Catalogue& c, JsonStore& store, const std::string& scalesText,
                              const std::string& routinesText) {
  ImportResult result;
  const auto scalesList = readPart(store, "customscales.tmp", scalesText, result.scalesProblem);
  const auto routinesList = readPart(store, "customroutines.tmp", routinesText, result.routinesProblem);

  std::optional<std::vector<ScaleRecord>> scales;
  std::optional<std::vector<RoutineRecord>> routines;
  auto readScale = [](const nlohmann::json& j) -> std::optional<ScaleRecord> {
    auto s = scaleFromJson(j);
    if (!s || s->pattern.size() > kMaxSharedPattern) return std::nullopt;
    return s;
  };
  auto readRoutine = [](const nlohmann::json& j) -> std::optional<RoutineRecord> {
    auto r = routineFromJson(j);
    // A shared routine names itself by its hash: one without a well-formed one is incomplete.
    if (!r || !r->hash || r->scales.size() > kMaxSharedSteps) return std::nullopt;
    return r;
  };
  if (!readRecords<ScaleRecord>(scalesList, readScale, scales) ||
      !readRecords<RoutineRecord>(routinesList, readRoutine, routines)) {
    result.refused = true;
    return result;
  }
  // True for an empty routine list as well, since it records that a list came, not that something
  // was added.
  result.routinesReceived = routines.has_value();

  if (scales) {
    for (ScaleRecord& s : *scales) {
      // The singer's own copy wins: a scale with a known hash is counted and skipped, so its
      // stored name stays as it is.
      if (c.scalelibrary.hasCustomHash(s.hash)) {
        ++result.duplicates;
        continue;
      }
      s.name = cleanName(s.name);
      s.extra = nullptr;
      // Kept for this run when its file cannot be saved, but not counted as added.
      if (c.scalelibrary.add(store, std::move(s))) ++result.scalesAdded;
      else result.scalesProblem = "could not be stored on this device";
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
      // Kept for this run when its file cannot be saved, but not counted as added.
      if (c.routinelibrary.add(store, std::move(r))) ++result.routinesAdded;
      else result.routinesProblem = "could not be stored on this device";
    }
  }
  return result;
}

std::string shownCollectionName(const std::string& name) {
  constexpr size_t kShown = 40;  // twice what the name rule allows
  if (name.size() <= kShown) return name;
  // The limit counts bytes, so the cut steps back over UTF-8 continuation bytes to avoid splitting
  // a character. If a two-byte character fills bytes 39 and 40, counted from 0, the cut moves from
  // 40 to 39.
  size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut) + "\u2026";
}

// Chooses between full success, a partial import and nothing added. Two scales and one routine
// with a loss read "2 scales and 1 routine"; a kind with a count of zero is left out.
ImportReport importReport(const std::string& collectionName, const ImportResult& r) {
  const std::string name = shownCollectionName(collectionName);
  std::string duplicates = r.duplicates > 0 ? "\n\nDuplicates Ignored: " + std::to_string(r.duplicates) : "";
  if (!r.anyLost()) return {"Success!", "Successfully imported routines and scales from " + name + "." + duplicates};
  std::string message;
  if (r.anyAdded()) {
    message = "Added from " + name + ": ";
    if (r.scalesAdded > 0) message += counted(r.scalesAdded, "scale");
    if (r.scalesAdded > 0 && r.routinesAdded > 0) message += " and ";
    if (r.routinesAdded > 0) message += counted(r.routinesAdded, "routine");
    message += ".";
  } else {
    message = "Nothing was added from " + name + ".";
  }
  // The problem texts are sentence endings that follow "the scales" or "the routines", so new ones
  // must be worded to fit.
  if (!r.scalesProblem.empty()) message += "\n\nNot added: the scales " + r.scalesProblem + ".";
  if (!r.routinesProblem.empty()) message += "\n\nNot added: the routines " + r.routinesProblem + ".";
  return {r.anyAdded() ? "Partly Imported" : "Oops...", message + duplicates};
}

}  // namespace trillora
