/*
 * Measures levels in decibels, from plain peak and RMS to K-weighted loudness. Both loudness
 * functions run the signal through kWeighted; integratedLoudness then averages block energies that
 * pass two gates.
 */
#include "levels.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace trillora::sound {

// The floor keeps silence finite, at -240 dB.
double toDb(double linear) { return 20.0 * std::log10(std::max(linear, 1e-12)); }
double fromDb(double db) { return std::pow(10.0, db / 20.0); }

double peakDbfs(std::span<const float> samples) {
  float peak = 0;
  for (float v : samples) peak = std::max(peak, std::abs(v));
  return toDb(peak);
}

double rmsDbfs(std::span<const float> samples) {
  if (samples.empty()) return toDb(0);
  double sum = 0;
  for (float v : samples) sum += double(v) * v;
  return toDb(std::sqrt(sum / samples.size()));
}

namespace {

// The state in z1 and z2 carries from sample to sample, so each signal needs its own filter and
// must be fed in order.
struct Biquad {
  double b0, b1, b2, a1, a2;
  double z1 = 0, z2 = 0;
  double run(double x) {
    double y = b0 * x + z1;
    // Uses the old z2, so it has to run before the next line.
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
};

}  // namespace

std::vector<double> kWeighted(std::span<const float> samples) {
  // The standard's coefficients for 48 kHz.
  Biquad shelf{1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585};
  // The numerator sums to zero (1 - 2 + 1), so a constant offset is removed.
  Biquad highPass{1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};
  std::vector<double> out(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) out[i] = highPass.run(shelf.run(samples[i]));
  return out;
}

double kWeightedLoudness(std::span<const float> samples) {
  if (samples.empty()) return -120;
  double sum = 0;
  for (double y : kWeighted(samples)) sum += y * y;
  return -0.691 + 10.0 * std::log10(std::max(sum / samples.size(), 1e-24));
}

}  // namespace trillora::sound

namespace trillora::sound {

double integratedLoudness(std::span<const float> samples, double rate) {
  const std::vector<double> weighted = kWeighted(samples);
  const auto block = static_cast<size_t>(0.4 * rate), hop = static_cast<size_t>(0.1 * rate);
  std::vector<double> energies;
  // A signal shorter than one block still gets a single block, averaged over the samples it has.
  for (size_t start = 0; start + block <= weighted.size() || (start == 0 && !weighted.empty()); start += hop) {
    size_t end = std::min(weighted.size(), start + block);
    double sum = 0;
    for (size_t i = start; i < end; ++i) sum += weighted[i] * weighted[i];
    energies.push_back(sum / (end - start));
    if (end == weighted.size()) break;
  }
  auto loudness = [](double energy) { return -0.691 + 10.0 * std::log10(std::max(energy, 1e-24)); };
  // Averages energies, not decibels; if no block passes, the result is 0 and loudness() returns
  // its floor.
  auto gatedMean = [&](double gate) {
    double sum = 0;
    int count = 0;
    for (double e : energies)
      if (loudness(e) > gate) sum += e, ++count;
    return count ? sum / count : 0.0;
  };
  // A mean of -20 puts the second gate at -30; the max below keeps it from falling under -70.
  double relativeGate = loudness(gatedMean(-70)) - 10;
  return loudness(gatedMean(std::max(-70.0, relativeGate)));
}

}  // namespace trillora::sound
