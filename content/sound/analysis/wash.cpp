/*
 * Turns the K-weighted samples of each struck note, and of the summed tails of the notes before
 * it, into mean power over one step, and returns the two as dB levels side by side.
 */
#include "wash.h"

#include <algorithm>
#include <cmath>

#include "levels.h"

namespace trillora::sound {

std::vector<WashStep> scaleWash(const std::vector<std::span<const float>>& notes, double rate, double stepSeconds) {
  std::vector<WashStep> out;
  const auto step = static_cast<size_t>(stepSeconds * rate);
  if (notes.size() < 2 || step == 0) return out;
  std::vector<std::vector<double>> weighted;
  for (auto n : notes) weighted.push_back(kWeighted(n));
  auto energyDb = [&](double e) { return 10 * std::log10(std::max(e / step, 1e-24)); };
  for (size_t i = 1; i < notes.size(); ++i) {
    const size_t from = i * step;
    double current = 0, wash = 0;
    for (size_t k = 0; k < step && k < weighted[i].size(); ++k) current += weighted[i][k] * weighted[i][k];
    // The earlier notes add up as waves, not as energies: sum them first.
    for (size_t k = 0; k < step; ++k) {
      double sum = 0;
      for (size_t j = 0; j < i; ++j) {
        // Note j began at j * step, so this is its own sample index: with a step of 100, i = 3 and
        // k = 5, note 1 is read at 205.
        const size_t at = from + k - j * step;
        if (at < weighted[j].size()) sum += weighted[j][at];
      }
      wash += sum * sum;
    }
    out.push_back({energyDb(current), energyDb(wash)});
  }
  return out;
}

}  // namespace trillora::sound
