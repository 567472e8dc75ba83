/*
 * Produces the pulse train one sample at a time: next() advances a clock within the period and,
 * when the period is over, has startPeriod() draw the next length, closing time and height.
 * Changes of hz and oq therefore wait for the next period, while amplitude acts at once.
 */
#include "glottal_source.h"

#include <algorithm>
#include <cmath>

namespace trillora::sound {

GlottalSource::GlottalSource(double rate, double jitter, double shimmer, uint32_t seed)
    : rate_(rate), jitter_(jitter), shimmer_(shimmer), random_(seed) {}

void GlottalSource::startPeriod(double hz, double oq) {
  double deviation = std::clamp(normal_(random_) * jitter_, -3 * jitter_, 3 * jitter_);
  period_ = (1.0 / std::max(hz, 20.0)) * (1.0 + deviation);
  closeAt_ = std::clamp(oq, 0.3, 0.9) * period_;
  gain_ = 1.0 + std::clamp(normal_(random_) * shimmer_, -3 * shimmer_, 3 * shimmer_);
}

double GlottalSource::next(double hz, double oq, double amplitude) {
  const double dt = 1.0 / rate_;
  if (t_ >= period_) {
    // Keeping the remainder instead of resetting to 0 stops rounding to whole samples from pulling
    // the pitch off.
    t_ -= period_;
    startPeriod(hz, oq);
  }
  double value = 0;
  open_ = t_ < closeAt_;
  if (open_) {
    double tau = t_ / closeAt_;
    value = 2 * tau - 3 * tau * tau;  // derivative of tau^2 (1 - tau): ends at -1
  }
  // PolyBLEP for the step from -1 back to 0 at closure.
  double u = (t_ - closeAt_) / dt;
  if (u > -1 && u < 0)
    value += 0.5 * (u * u + 2 * u + 1);
  else if (u >= 0 && u < 1)
    value += 0.5 * (2 * u - u * u - 1);
  t_ += dt;
  return value * amplitude * gain_;
}

}  // namespace trillora::sound
