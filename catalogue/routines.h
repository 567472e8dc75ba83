// The routine library: preset routines laid out for the singer's voice type,
// then the singer's custom routines (customroutines.json), with a practice
// counter per routine (routineusage.json).
#pragma once

#include <vector>

#include "catalogue/jsonstore.h"
#include "catalogue/records.h"

namespace trillora {

struct MyData;

// The preset routines for a voice type of range L..H (H = L + 31): the two
// beginner days, then a week's further days (intermediate, advanced, a short
// daily warm-up, agility, range and a cool-down). Names begin with the voice
// type's name; every step's notes stay within L..H.
std::vector<RoutineRecord> presetRoutines(const VoiceType& vt);

// The voice type the presets are built for: voicetypes[singer's voice]. A
// voice that names no entry (7 without a stored custom range, or no profile)
// falls back to the middle preset of the singer's gender (BARITONE or MEZZO).
const VoiceType& routineVoiceType(const MyData& d);

// Number of presets: routines less customroutines.
int presetRoutineCount(const MyData& d);

// Rebuilds the seventh voice type from customrange.json, `routines` for the
// singer's voice type, `customroutines` (names cleaned, missing hashes made,
// saved back when the file existed) and `routineusage` (zeros when missing
// or of another length; always saved).
void generatepresets(MyData& d, JsonStore& store);

}  // namespace trillora
