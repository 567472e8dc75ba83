// Key numbers and their names, and the selectable tempos. Key 1 is A0, key 40
// middle C (C4), key 88 C8. Name tables list the keys from the top down, so
// entry i (counting from 1) names key 89 - i.
#pragma once

#include <string>
#include <vector>

namespace trillora {

// "C8", "B7", "A7#", …: the letter, the octave and "#" after it for a sharp.
std::string verboseNoteName(int key);
// "C8", "B", "A#", …: a C keeps its octave, every other key is its letter.
std::string shortNoteName(int key);

// The 26 tempos in beats per minute, 100 to 600 in steps of 20.
std::vector<int> makeTempoList();

// Milliseconds per step at a tempo in beats per minute, unrounded:
// 1000 / (bpm / 60), so 140 beats per minute give 428.57 ms.
double stepMsForTempo(double beatsPerMinute);

}  // namespace trillora
