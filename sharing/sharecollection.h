// The sharing center's rules that need no screen: the selection lists and
// their select-all box, the share links, the code field's filter, and the
// import of a received collection into the libraries.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings.h"
#include "catalogue/jsonstore.h"
#include "catalogue/records.h"
#include "catalogue/catalogue.h"

namespace trillora {

// ---- the selection lists ----

enum class RowState { Selected, Unselected, Required };
enum class BoxLook { Checked, Unchecked, Mixed };
enum class BoxAction { ClearAll, SelectAll };

class Selection {
 public:
  // Every row selected but those required; the box checked, its next tap clears all.
  explicit Selection(std::vector<RowState> rows = {});

  void tapRow(int row);  // from 1; a required row does not react
  void tapBox();         // does nothing while dimmed
  const std::vector<RowState>& rows() const { return rows_; }
  RowState state(int row) const { return rows_[size_t(row - 1)]; }
  BoxLook look() const { return look_; }
  BoxAction nextAction() const { return next_; }
  // Checked and every row required: drawn dimmed, dead.
  bool boxDimmed() const;
  // The rows that go into the collection (selected or required), in order, from 1.
  std::vector<int> chosen() const;

 private:
  bool any(RowState s) const;
  std::vector<RowState> rows_;
  BoxLook look_ = BoxLook::Checked;
  BoxAction next_ = BoxAction::ClearAll;
};

// The scale rows when routines were chosen: a scale a chosen routine uses is
// required, the others selected.
std::vector<RowState> scaleRowsFor(std::span<const ScaleRecord> scales, const std::vector<RoutineRecord>& routines);

// ---- the share texts ----

// "&" becomes "and" in the texts the singer sends (not in what the service gets).
std::string shareTextName(std::string name);
std::string shareMailLink(const Settings& s, const std::string& name, const std::string& code);
std::string shareFacebookLink(const Settings& s, const std::string& name, const std::string& code);
std::string shareTweetLink(const Settings& s, const std::string& code);

// ---- the code field ----

// Keeps ASCII letters and digits only, at most 12 of them.
std::string filterShareCode(std::string_view typed);
// Empty when the code may be asked for; else the alert's message.
std::string shareCodeProblem(const std::string& code);

// ---- the import ----

// What the share service holds a collection to, and so does the import.
inline constexpr size_t kMaxSharedRecords = 100;  // per list
inline constexpr size_t kMaxSharedSteps = 100;    // steps of one routine
inline constexpr size_t kMaxSharedPattern = 50;   // entries of one scale pattern

struct ImportResult {
  bool refused = false;   // not lists of complete records: nothing was imported
  int scalesAdded = 0, routinesAdded = 0, duplicates = 0;
  bool routinesReceived = false;  // the routines text gave a list (maybe empty)
  // Why a part that came was not added ("could not be read", "could not be
  // stored on this device"); empty when it was, or when nothing came.
  std::string scalesProblem, routinesProblem;
  bool anyLost() const { return !scalesProblem.empty() || !routinesProblem.empty(); }
  bool anyAdded() const { return scalesAdded + routinesAdded > 0; }
};

// Reads the two texts of a download back as lists and adds every scale and
// routine whose hash no custom one has, saving the files. An empty text sent
// nothing; a text that cannot be read (or whose file cannot be written) is a
// part lost, and said so. A text that is a list but holds a record that is
// not complete (a scale without its pattern, a routine whose step lists do
// not match) or beyond the service's limits refuses the whole collection, so
// nothing half-imported is saved.
ImportResult importCollection(Catalogue& c, JsonStore& store, const std::string& scalesText,
                              const std::string& routinesText);

// The alert after an import that was not refused: its title ("Success!",
// "Partly Imported", or "Oops..." when nothing could be added) and message.
struct ImportReport {
  std::string title, message;
};
ImportReport importReport(const std::string& collectionName, const ImportResult& r);

// A collection's name as the alerts show it: a name longer than any the
// name rule allows is cut at a letter and ends in an ellipsis.
std::string shownCollectionName(const std::string& name);

}  // namespace trillora
