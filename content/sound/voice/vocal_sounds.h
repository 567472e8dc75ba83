// The app's 23 vocal sounds as sung performances: each sound held on one
// note (the sung samples) and sung on a whole scale (the scale samples).
#pragma once

#include <string>
#include <vector>

#include "phrase.h"

namespace trillora::sound {

// In the catalogue's order.
const std::vector<std::string>& vocalSoundNames();
bool isVocalSound(const std::string& name);

// The sound sung once on `key`, about 2.5 s.
Performance heldSound(const std::string& name, const Singer& singer, double key);

// The sound sung on each step of `pattern` (half steps from startKey), one
// step every `stepSeconds`, the last one held.
Performance soundOnScale(const std::string& name, const Singer& singer, double startKey,
                         const std::vector<int>& pattern, double stepSeconds);

// Where a held sound's sustained vowel lies (for checks of pitch and formants).
struct HeldTiming {
  double start, end;
};
HeldTiming heldTiming(const std::string& name);

}  // namespace trillora::sound
