/*
 * Measures the whole sound first, then applies one gain and the edge fades in a single pass over
 * the samples in place.
 */
#include "mastering.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "levels.h"

namespace trillora::sound {

void master(std::vector<float>& samples, double rate, double lufs, double peakCeilingDb, double edgeSeconds) {
  if (samples.empty()) return;
  double gainDb = lufs - integratedLoudness(samples, rate);
  double peak = peakDbfs(samples) + gainDb;
  // A peak of -0.5 dB under a ceiling of -1.5 lowers the gain by 1 dB, so the sound ends up below
  // the target loudness.
  if (peak > peakCeilingDb) gainDb -= peak - peakCeilingDb;
  const auto gain = static_cast<float>(fromDb(gainDb));
  const auto edge = std::min(samples.size() / 2, static_cast<size_t>(edgeSeconds * rate));
  for (size_t i = 0; i < samples.size(); ++i) {
    float v = samples[i] * gain;
    size_t fromEdge = std::min(i, samples.size() - 1 - i);
    if (edge > 0 && fromEdge < edge) v *= static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * fromEdge / edge));
    samples[i] = v;
  }
}

}  // namespace trillora::sound
