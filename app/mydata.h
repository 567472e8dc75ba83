// mydata: the state every screen shares: the profile, the training catalogue,
// the picker memory and the app-wide flags. A field per documented name;
// "absent" is an empty optional, flags that no file cares about are bools.
// What one screen hands the next travels with the move (app/handoffs.h).
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/records.h"
#include "platform/audio/sample_id.h"

namespace trillora {

struct MyData {
  // Version constants, set by start-up.
  std::string appVersion;
  std::string saveFormat;

  std::optional<SingerProfile> singerdata;
  bool showwhatsnew = false;

  // The training catalogue.
  std::vector<ScaleRecord> allscales;
  std::optional<std::vector<ScaleRecord>> customscales;
  std::vector<VoiceType> voicetypes;
  std::vector<std::string> sounds;
  std::vector<std::string> soundhelp;
  std::vector<SampleId> notesound;  // the 88 piano samples, index key - 1
  std::vector<std::string> verbosenotes;
  std::vector<std::string> notenames;
  std::vector<int> tempolist;
  std::optional<CustomRange> customrange;
  std::vector<RoutineRecord> routines;
  std::optional<std::vector<RoutineRecord>> customroutines;
  std::vector<int> routineusage;

  // The picker memory: the rows the scale picker panel reopens on (lists
  // count from 1). Both hosts of the panel write it when hidden and read it
  // when built.
  std::optional<int> passscaleindex;
  std::optional<int> restoretempoindex;
  std::optional<int> restorenoteindex;
  // Set while the routine editor holds unsaved changes to an existing routine.
  bool madechanges = false;
  // Set while the sharing center waits for the share service: the back key is ignored.
  bool suspendkeyevent = false;
};

// The whole table as JSON, for the flow driver's dump.
nlohmann::json toJson(const MyData& d);

}  // namespace trillora
