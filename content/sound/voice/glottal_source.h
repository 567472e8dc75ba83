// The vibrating vocal folds: one glottal pulse per period, as the derivative
// of the airflow (which is what the lips radiate). The pulse follows the
// Rosenberg-Klatt (KLGLOTT88) shape: the flow opens smoothly and closes
// abruptly, which gives a voice its harmonics; the closing step is smoothed
// by a band-limited correction so that high voices do not alias.
// Each period draws its own small deviations of length (jitter) and height
// (shimmer), as real folds do.
#pragma once

#include <cstdint>
#include <random>

namespace trillora::sound {

class GlottalSource {
 public:
  GlottalSource(double rate, double jitter, double shimmer, uint32_t seed);

  // Next sample for the instantaneous fundamental `hz`, open quotient `oq`
  // (share of the period the folds are apart) and amplitude.
  double next(double hz, double oq, double amplitude);
  // Whether the folds are apart at the sample just produced (breath noise
  // is stronger then).
  bool open() const { return open_; }

 private:
  void startPeriod(double hz, double oq);

  double rate_, jitter_, shimmer_;
  std::mt19937 random_;
  std::normal_distribution<double> normal_{0.0, 1.0};
  double t_ = 0;          // seconds into the current period
  double period_ = 0.01;  // length of the current period
  double closeAt_ = 0.005;
  double gain_ = 1;       // this period's shimmer
  bool open_ = false;
};

}  // namespace trillora::sound
