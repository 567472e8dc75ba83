// The training catalogue: key names and tempos, voice types and vocal sounds,
// the scale and routine libraries, their hashes and stored files. The app's
// shared table holds it; nothing here knows the app or its screens.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalogue/hashes.h"
#include "catalogue/jsonstore.h"
#include "catalogue/notes.h"
#include "catalogue/profile.h"
#include "catalogue/records.h"
#include "catalogue/routines.h"
#include "catalogue/scales.h"
#include "catalogue/storedfiles.h"
#include "catalogue/voices.h"

namespace trillora {

struct Catalogue {
  ScaleLibrary scalelibrary;      // allscales, customscales
  RoutineLibrary routinelibrary;  // routines, customroutines, routineusage
  std::vector<VoiceType> voicetypes;  // the six presets, and the custom range as the seventh
  std::vector<std::string> sounds;
  std::vector<std::string> soundhelp;
  std::vector<std::string> verbosenotes;  // top key first: key k is entry 89 - k
  std::vector<std::string> notenames;
  std::vector<int> tempolist;
  std::optional<CustomRange> customrange;
};

// Start-up: voicetypes (the six presets), sounds and soundhelp.
void buildVoiceAndSoundTables(Catalogue& c);
// Start-up: verbosenotes, notenames (top key first) and tempolist.
void buildNoteTables(Catalogue& c);

// Rebuilds the seventh voice type from customrange.json (with the singer's
// gender), then the routine library for the singer's voice type. Start-up
// runs it for a current profile, the singer setup after making one.
void generatepresets(Catalogue& c, JsonStore& store, const SingerProfile* singer);

// Start-up's head start on the custom lists: each library's beginLoad, the
// routines' only when start-up itself will build the routine library (a
// current profile).
void beginLoadingLibraries(Catalogue& c, const JsonStore& store, bool routinesToo);
// Takes what beginLoadingLibraries began, waiting for the workers if they are
// not done: the scale library settled, then generatepresets for the singer.
// Nothing to do once taken, so every screen move may call it.
void settleLibraries(Catalogue& c, JsonStore& store, const SingerProfile* singer);

// The singer's voice type, as singerVoiceType() picks it.
const VoiceType& singerVoiceType(const Catalogue& c, const SingerProfile* singer);

}  // namespace trillora
