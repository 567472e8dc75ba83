// Formant estimates by linear prediction, for checking that a sung vowel
// sounds like that vowel.
#pragma once

#include <span>
#include <vector>

namespace trillora::sound {

struct Formants {
  bool found = false;
  double f1 = 0, f2 = 0, f3 = 0;
};

// Median of the per-frame formants over [fromSeconds, toSeconds]. The signal
// is taken down to 12 kHz, pre-emphasised, and each 30 ms Hamming-windowed
// frame gets an all-pole model of order 14 (Levinson-Durbin); its roots with a
// bandwidth under 500 Hz and a frequency over 150 Hz are the formants.
Formants estimateFormants(std::span<const float> samples, double rate, double fromSeconds, double toSeconds);

// One frame's formant frequencies in Hz, lowest first (exposed for tests).
std::vector<double> frameFormants(std::span<const double> frame, double rate, int order);

}  // namespace trillora::sound
