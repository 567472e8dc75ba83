#include "catalogue/notes.h"

#include "catalogue/records.h"

namespace trillora {

namespace {

struct PitchClass {
  char letter;
  bool sharp;
};

constexpr PitchClass kPitchClasses[12] = {{'C', false}, {'C', true}, {'D', false}, {'D', true},
                                          {'E', false}, {'F', false}, {'F', true}, {'G', false},
                                          {'G', true},  {'A', false}, {'A', true}, {'B', false}};

// Key k is pitch class (k + 8) mod 12 of octave (k + 8) / 12 rounded down:
// key 1 = A0. Both are taken downwards for keys below the keyboard too, so a
// note a transposition pushes off the bottom still gets a name, never a read
// outside the table.
int semitonesFromC0(int key) { return key + 8; }
PitchClass pitchClassOf(int key) { return kPitchClasses[((semitonesFromC0(key) % 12) + 12) % 12]; }
int octaveOf(int key) {
  const int n = semitonesFromC0(key);
  return n >= 0 ? n / 12 : -((11 - n) / 12);
}

}  // namespace

std::string verboseNoteName(int key) {
  const PitchClass pc = pitchClassOf(key);
  std::string name(1, pc.letter);
  name += std::to_string(octaveOf(key));
  if (pc.sharp) name += '#';
  return name;
}

std::string shortNoteName(int key) {
  const PitchClass pc = pitchClassOf(key);
  std::string name(1, pc.letter);
  if (pc.letter == 'C' && !pc.sharp) name += std::to_string(octaveOf(key));
  if (pc.sharp) name += '#';
  return name;
}

std::vector<int> makeTempoList() {
  std::vector<int> tempos;
  for (int bpm = 100; bpm <= 600; bpm += 20) tempos.push_back(bpm);
  return tempos;
}

double stepMsForTempo(double beatsPerMinute) { return 1000 / (beatsPerMinute / 60); }

}  // namespace trillora
