// Voice types and vocal sounds: the six preset ranges, the 23 sounds a singer
// sings on (in the order lists show them) and each sound's help text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/records.h"

namespace trillora {

// BASS, BARITONE, TENOR, ALTO, MEZZO, SOPRANO, each spanning 31 half steps.
const std::vector<VoiceType>& presetVoiceTypes();
// The 23 sound names.
const std::vector<std::string>& vocalSounds();
// The help text of each sound, in the order of vocalSounds().
const std::vector<std::string>& vocalSoundHelp();
bool isVocalSound(std::string_view name);
// 1-based position in the sound list, if it is one.
std::optional<int> vocalSoundIndex(std::string_view name);

// The sung sample of a sound: "sound/male/lah.wav". Built only from the two
// genders and the 23 sound names, never from stored text: absent for any
// other gender or sound (a routine step may name a sound this version does
// not have; it plays nothing).
std::optional<std::string> sungSamplePath(std::string_view gender, std::string_view sound);
// The piano tone of a key: "sound/40.wav".
std::string pianoSamplePath(int key);

}  // namespace trillora
