// mydata: the state every screen shares: the profile, the training catalogue,
// the picker memory and the app-wide flags. A field per documented name;
// "absent" is an empty optional, flags that no file cares about are bools.
// What one screen hands the next travels with the move (app/handoffs.h).
// The training catalogue (its tables under their own names, `scalelibrary`,
// `routinelibrary`) is its base.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/practicelog.h"
#include "platform/audio/sample_id.h"

namespace trillora {

struct MyData : Catalogue {
  // Version constants, set by start-up.
  std::string appVersion;
  std::string saveFormat;

  std::optional<SingerProfile> singerdata;
  bool showwhatsnew = false;

  std::vector<SampleId> notesound;  // the 88 piano samples, index key - 1

  // The picker memory: the rows the scale picker panel reopens on (lists
  // count from 1). Both hosts of the panel write it when hidden and read it
  // when built. (The scale free practice ended on travels apart, as the
  // scale picker's hand-off `passscaleindex`, and comes ahead of the memory.)
  std::optional<int> restorescaleindex;
  std::optional<int> restoretempoindex;
  std::optional<int> restorenoteindex;
  // The practice journal, read from practicelog.json the first time it is needed.
  std::optional<PracticeLog> practicelog;
};

// The practice journal, loaded on first use.
PracticeLog& practiceJournal(MyData& d, JsonStore& store);

// The catalogue's generatepresets for the singer in `singerdata`.
void generatepresets(MyData& d, JsonStore& store);
// The libraries that start-up began to load, taken for the singer in `singerdata`.
void settleLibraries(MyData& d, JsonStore& store);
// The singer's voice type (its range), the same fallback everywhere.
const VoiceType& singerVoiceType(const MyData& d);

// The whole table as JSON, for the flow driver's dump.
nlohmann::json toJson(const MyData& d);

}  // namespace trillora
