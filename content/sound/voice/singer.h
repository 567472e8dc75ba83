// Who sings: the traits that make one voice differ from another.
#pragma once

#include <cstdint>

namespace trillora::sound {

enum class Gender { male, female };

struct Singer {
  Gender gender = Gender::male;
  double openQuotient = 0.55;  // share of each period the folds are apart
  double tiltHz = 2600;        // corner of the source's extra roll-off (lower: softer voice)
  double breathiness = 0.035;  // aspiration noise under the voice
  double vibratoRate = 5.4;    // Hz
  double vibratoCents = 32;    // half the swing
  double jitter = 0.004;       // period-to-period deviation
  double shimmer = 0.045;      // amplitude deviation
  double driftCents = 4;       // slow wander of the held pitch
  double detuneCents = 0;      // for several voices in a chorus
  uint32_t seed = 1;

  static Singer baritone(uint32_t seed = 11);
  static Singer mezzo(uint32_t seed = 23);
};

inline Singer Singer::baritone(uint32_t seed) {
  Singer s;
  s.seed = seed;
  return s;
}

inline Singer Singer::mezzo(uint32_t seed) {
  Singer s;
  s.gender = Gender::female;
  s.openQuotient = 0.65;
  s.tiltHz = 2400;
  s.breathiness = 0.05;
  s.vibratoRate = 5.7;
  s.vibratoCents = 35;
  s.jitter = 0.003;
  s.shimmer = 0.04;
  s.seed = seed;
  return s;
}

}  // namespace trillora::sound
