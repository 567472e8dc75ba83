// mydata: the one table through which every screen shares data and hands
// selections to the next. A field per documented name; "absent" is an empty
// optional, flags that no file cares about are bools.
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

// The whole table as JSON, for the flow driver's dump.
nlohmann::json toJson(const MyData& d);

}  // namespace trillora
