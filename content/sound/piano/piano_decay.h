// The decay every piano key is given: one smooth curve across the
// keyboard, so that neighbouring keys sound for as long and as loud as each
// other whichever sample zone they come from, and short enough that at quick
// tempos the notes before do not drown the one being played, while each
// still rings on under the next ones.
#pragma once

#include <array>
#include <span>
#include <vector>

namespace trillora::sound {

// The moments after the key is struck that define a key's curve.
inline constexpr std::array<double, 3> kDecayMoments = {0.5, 1.0, 2.2};

// Level (K-weighted loudness over the 200 ms around each moment) relative to
// the attack, the first quarter second.
using DecayLevels = std::array<double, 3>;
DecayLevels decayLevels(std::span<const float> note, double rate);

// The levels that key k is given: the bass rings longest, the treble least.
DecayLevels decayTarget(int key);

// The curve between (and a little past) its moments: straight lines in dB.
double decayCurveAt(const DecayLevels& curve, double seconds);

// A gain over time, in dB: none during the attack, then straight lines
// through points every 10 ms from 0.5 s, held after the last one (2.35 s).
// Where the unison strings' slow beats would leave one key several dB over
// its neighbour a second or two in (they fall at different times in
// different sample zones), the gain follows the level over every 200 ms,
// not only at the curve's moments.
inline constexpr double kGainFrom = 0.5, kGainStep = 0.01;
inline constexpr size_t kGainPoints = 186;
struct DecayGains {
  std::array<double, kGainPoints> db{};
  double at(double seconds) const;
};

// The gains that bring the level over the 200 ms around every gain point to
// the target's curve, found by a few rounds of measuring and correcting; within -30 to +24 dB (a treble key's strings,
// beating, can all but cancel for a moment).
DecayGains fitDecay(const std::vector<float>& note, double rate, const DecayLevels& target);

}  // namespace trillora::sound
