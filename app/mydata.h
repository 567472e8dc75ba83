// mydata: the one table through which every screen shares data and hands
// selections to the next. A field per documented name; "absent" is an empty
// optional, flags that no file cares about are bools. The training catalogue
// (its tables under their own names, `scalelibrary`, `routinelibrary`) is
// its base.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "platform/audio/sample_id.h"

namespace trillora {

struct MyData : Catalogue {
  // Version constants, set by start-up.
  std::string appVersion;
  std::string saveFormat;

  std::optional<SingerProfile> singerdata;
  bool showwhatsnew = false;

  std::vector<SampleId> notesound;  // the 88 piano samples, index key - 1

  // Hand-offs between screens (lists count from 1).
  std::vector<PracticeEntry> scales;
  std::optional<int> whichscale;
  std::optional<int> startnote;
  std::optional<double> tempo;  // milliseconds per step
  std::optional<int> resetnote;
  std::optional<int> justcreatedaroutine;
  std::optional<int> justcreatedascale;
  std::optional<int> passscaleindex;
  std::optional<int> restoretempoindex;
  std::optional<int> restorenoteindex;
  std::optional<int> passroutineindex;
  bool madechanges = false;
  std::optional<std::string> passtosoundref;
  bool suspendkeyevent = false;
};

// The catalogue's generatepresets for the singer in `singerdata`.
void generatepresets(MyData& d, JsonStore& store);
// The singer's voice type (its range), the same fallback everywhere.
const VoiceType& singerVoiceType(const MyData& d);

// The whole table as JSON, for the flow driver's dump.
nlohmann::json toJson(const MyData& d);

}  // namespace trillora
