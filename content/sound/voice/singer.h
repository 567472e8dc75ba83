// Who sings: the traits that make one voice differ from another.
#pragma once

#include <cstdint>

namespace trillora::sound {

enum class Gender { male, female };

struct Singer {
  Gender gender = Gender::male;
  double openQuotient = 0.55;  // share of each period the folds are apart
  double tiltHz = 2600;        // corner of the source's extra roll-off (lower: softer voice)
  double breathiness = 0.007;  // aspiration noise under the voice
  double vibratoRate = 5.4;    // Hz
  double vibratoCents = 32;    // half the swing
  // No two vibrato cycles are alike: each draws its own length and swing
  // around the rate and extent above (relative spreads).
  double vibratoRateSpread = 0.07;
  double vibratoDepthSpread = 0.18;
  double vibratoLoudness = 0.05;  // amplitude swing that rides on the vibrato (relative)
  double jitter = 0.0015;         // period-to-period deviation
  double shimmer = 0.018;         // amplitude deviation from one period to the next
  double driftCents = 4;          // slow wander of the held pitch
  double formantWander = 0.012;   // slow wander of the vowel's formants (relative)
  double swellDb = 2.5;           // a held note grows by this much and eases again
  double detuneCents = 0;         // for several voices in a chorus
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
  s.openQuotient = 0.62;
  s.tiltHz = 2600;
  s.breathiness = 0.009;
  s.vibratoRate = 5.7;
  s.vibratoCents = 35;
  s.jitter = 0.0012;
  s.shimmer = 0.02;
  s.seed = seed;
  return s;
}

}  // namespace trillora::sound
