// The last step of every generated sound: one loudness for the whole app's
// voice sounds, headroom under full scale, and ends that start and stop at
// silence so that nothing clicks.
#pragma once

#include <vector>

namespace trillora::sound {

constexpr double kVoiceLoudness = -22.0;  // LUFS, integrated
constexpr double kPeakCeilingDb = -1.5;

// Scales to `lufs` (integrated loudness) unless the peak would pass
// `peakCeilingDb`, and fades the first and last `edgeSeconds` in and out.
void master(std::vector<float>& samples, double rate, double lufs = kVoiceLoudness,
            double peakCeilingDb = kPeakCeilingDb, double edgeSeconds = 0.004);

}  // namespace trillora::sound
