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

// The moments after the key is struck at which the decay is held to its
// curve; each is measured over a window around it.
inline constexpr std::array<double, 3> kDecayMoments = {0.5, 1.0, 2.2};

// Level (K-weighted loudness) at each moment relative to the attack, the
// first quarter second.
using DecayLevels = std::array<double, 3>;
DecayLevels decayLevels(std::span<const float> note, double rate);

// The levels that key k is given: the bass rings longest, the treble least.
DecayLevels decayTarget(int key);

// A gain over time, in dB: none during the attack, then straight lines
// through the values at the moments, held after the last one.
struct DecayGains {
  std::array<double, 3> db{};
  double at(double seconds) const;
};

// The gains that bring the note to the target, found by a few rounds of
// measuring and correcting; within -30 to +15 dB.
DecayGains fitDecay(const std::vector<float>& note, double rate, const DecayLevels& target);

}  // namespace trillora::sound
