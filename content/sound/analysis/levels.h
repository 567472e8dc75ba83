// Levels of the generated sounds: peak, RMS and loudness.
#pragma once

#include <span>
#include <vector>

namespace trillora::sound {

double toDb(double linear);
double fromDb(double db);

// Largest absolute sample, in dB relative to full scale.
double peakDbfs(std::span<const float> samples);
double rmsDbfs(std::span<const float> samples);

// Loudness after the K-weighting of ITU-R BS.1770 (a high shelf for the head
// and a high-pass for the low end), in LUFS for a 48 kHz mono signal. Used for
// "the same loudness" across piano keys and across the sung samples, where
// plain RMS would favour the bass.
double kWeightedLoudness(std::span<const float> samples);

// The signal through the same K-weighting (for the loudness of parts of a mix).
std::vector<double> kWeighted(std::span<const float> samples);

}  // namespace trillora::sound

namespace trillora::sound {

// Integrated loudness as BS.1770 defines it for programme material: K-weighted
// 400 ms blocks every 100 ms, quiet blocks gated out (under -70 LUFS, and
// 10 LU under the mean of the rest), so pauses do not count.
double integratedLoudness(std::span<const float> samples, double rate);

}  // namespace trillora::sound
