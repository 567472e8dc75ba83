// The motion shared by the scrolling widgets, as closed-form curves of time so
// that a frame at any moment (or a test's big jump of the virtual clock) lands
// where a smooth 60 Hz run would: a finger's velocity, a glide that slows
// exponentially after a fling, a critically damped spring back from past an
// edge, and the rubber-band resistance while dragging past an edge.
#pragma once

#include <array>
#include <cstddef>

namespace trillora {

// The velocity of a finger along one axis from its last ~100 ms of positions.
class VelocityTracker {
 public:
  void reset(double t, float pos);
  void add(double t, float pos);
  // Units per ms; 0 when the finger has rested for a while before `now`.
  float velocity(double now) const;

  static constexpr double kWindowMs = 100;
  static constexpr double kRestMs = 60;  // a finger still this long lets go without a fling

 private:
  struct Sample { double t; float pos; };
  std::array<Sample, 32> samples_{};
  size_t count_ = 0, head_ = 0;  // a ring of the latest samples
};

// p(t) = p0 + v0·τ·(1 − e^(−t/τ)): a fling that slows to rest at p0 + v0·τ.
struct Glide {
  float p0 = 0, v0 = 0;  // units, units per ms
  double t0 = 0;
  float tau = 450;       // ms
  float position(double t) const;
  float velocity(double t) const;
  float restingPoint() const { return p0 + v0 * tau; }
  bool settled(double t) const;  // slower than kRestSpeed
  static constexpr float kRestSpeed = 0.01f;  // units per ms
};

// x(t) = (x0 + (v0 + x0/τ)·t)·e^(−t/τ): an offset past an edge pulled back to 0
// without oscillating.
struct Spring {
  float x0 = 0, v0 = 0;
  double t0 = 0;
  float tau = 80;  // ms
  float offset(double t) const;
  float velocity(double t) const;
  bool settled(double t) const;
};

// How far content follows a finger that has dragged it `overscroll` units past
// an edge: less and less, never more than `dimension`.
float rubberBand(float overscroll, float dimension);
// The finger overscroll that rubberBand turns into `shown` (below `dimension`).
float rubberBandInverse(float shown, float dimension);

// An eased move from `from` to `to` that starts at about speed v0 (units per
// ms, towards `to`), so a fling flows into a snap without a jolt.
struct EasedMove {
  float from = 0, to = 0;
  double t0 = 0, duration = 0;
  float position(double t) const;
  bool done(double t) const { return t >= t0 + duration; }
  static double durationFor(float distance, float speed, double minMs, double maxMs);
};

}  // namespace trillora
