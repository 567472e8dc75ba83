/*
 * Turns finger samples and release speeds into positions at absolute times in ms, so a skipped
 * frame adds no drift. A release velocity can seed a glide or set the length of an eased move, a
 * spring brings an overshoot back, and the rubber-band pair converts between finger travel and
 * shown stretch.
 */
#include "platform/widgets/scroll_physics.h"

#include <algorithm>
#include <cmath>

#include "platform/tween.h"

namespace trillora {

void VelocityTracker::reset(double t, float pos) {
  count_ = 0;
  head_ = 0;
  add(t, pos);
}

void VelocityTracker::add(double t, float pos) {
  samples_[head_] = {t, pos};
  head_ = (head_ + 1) % samples_.size();
  count_ = std::min(count_ + 1, samples_.size());
}

float VelocityTracker::velocity(double now) const {
  if (count_ < 2) return 0;
  // head_ is the next slot to write, so the newest sample is one behind it; adding the size first
  // keeps the unsigned index from wrapping.
  const Sample& last = samples_[(head_ + samples_.size() - 1) % samples_.size()];
  if (now - last.t > kRestMs) return 0;
  // The oldest sample still inside the window before the last one.
  const Sample* first = &last;
  for (size_t i = 2; i <= count_; ++i) {
    const Sample& s = samples_[(head_ + samples_.size() - i) % samples_.size()];
    // With samples at 0, 40, 90 and 130 ms, the one at 0 is too old, so the speed is the average
    // from 40 to 130.
    if (last.t - s.t > kWindowMs) break;
    first = &s;
  }
  double dt = last.t - first->t;
  if (dt <= 0) return 0;
  return float((last.pos - first->pos) / dt);
}

float Glide::position(double t) const {
  double e = std::exp(-std::max(0.0, t - t0) / tau);
  return float(p0 + v0 * tau * (1 - e));
}

float Glide::velocity(double t) const { return float(v0 * std::exp(-std::max(0.0, t - t0) / tau)); }

bool Glide::settled(double t) const { return std::fabs(velocity(t)) < kRestSpeed; }

float Spring::offset(double t) const {
  double s = std::max(0.0, t - t0);
  return float((x0 + (v0 + x0 / tau) * s) * std::exp(-s / tau));
}

float Spring::velocity(double t) const {
  double s = std::max(0.0, t - t0);
  double b = v0 + x0 / tau;
  return float(std::exp(-s / tau) * (b - (x0 + b * s) / tau));
}

bool Spring::settled(double t) const {
  // Both must be small: at its turning point a spring has no speed yet a large offset.
  return std::fabs(offset(t)) < 0.25f && std::fabs(velocity(t)) < Glide::kRestSpeed;
}

float rubberBand(float overscroll, float dimension) {
  if (overscroll <= 0 || dimension <= 0) return 0;
  const float c = 0.55f;
  return (1 - 1 / (overscroll * c / dimension + 1)) * dimension;
}

float EasedMove::position(double t) const {
  if (duration <= 0 || t >= t0 + duration) return to;
  double k = std::max(0.0, (t - t0) / duration);
  return float(from + (to - from) * ease(Easing::OutCubic, k));
}

double EasedMove::durationFor(float distance, float speed, double minMs, double maxMs) {
  // An out-cubic ease starts at 3 × distance / duration.
  distance = std::fabs(distance);
  speed = std::fabs(speed);
  // 100 units at speed 1 take 300 ms, before the clamp.
  double d = speed > 1e-4f ? 3 * distance / speed : maxMs;
  return std::clamp(d, minMs, maxMs);
}

}  // namespace trillora

namespace trillora {

float rubberBandInverse(float shown, float dimension) {
  if (shown <= 0 || dimension <= 0) return 0;
  // Short of the full dimension, where the divisor would be zero.
  shown = std::min(shown, dimension * 0.999f);
  return shown * dimension / ((dimension - shown) * 0.55f);
}

}  // namespace trillora
