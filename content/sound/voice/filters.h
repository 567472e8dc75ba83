// The small filters the voice is made of. Coefficients may change every
// sample: the tract moves while it sounds.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

namespace trillora::sound {

// Klatt's two-pole coefficients a, b, c for a resonance at hz of the given
// bandwidth, with unity gain at 0 Hz.
struct KlattCoefficients {
  double a, b, c;
  KlattCoefficients(double hz, double bandwidth, double rate) {
    const double t = 1.0 / rate;
    c = -std::exp(-2 * std::numbers::pi * bandwidth * t);
    b = 2 * std::exp(-std::numbers::pi * bandwidth * t) * std::cos(2 * std::numbers::pi * hz * t);
    a = 1 - b - c;
  }
};

// Coefficients that move to new values in equal steps over a number of
// samples. The tract is retuned only every few samples, and a filter whose
// coefficients jump, however little, kicks its state: each jump is a tiny
// click, and the high formants lift a run of them into an audible tick.
// Between two stable two-pole filters every straight line of (b, c) stays
// stable, so the glide is safe.
struct CoefficientGlide {
  double a = 1, b = 0, c = 0;
  void glideTo(double toA, double toB, double toC, int samples) {
    if (samples <= 1 || !primed_) {
      a = toA, b = toB, c = toC, left_ = 0, primed_ = true;
      return;
    }
    da_ = (toA - a) / samples, db_ = (toB - b) / samples, dc_ = (toC - c) / samples;
    left_ = samples;
  }
  void step() {
    if (left_ > 0) a += da_, b += db_, c += dc_, --left_;
  }

 private:
  double da_ = 0, db_ = 0, dc_ = 0;
  int left_ = 0;
  bool primed_ = false;  // the first tuning takes effect at once
};

// Two-pole resonance with unity gain at 0 Hz (Klatt's form), so a cascade of
// them shapes the spectrum like an all-pole vocal tract.
class Resonator {
 public:
  // Retuned at once, or (glideSamples > 1) gliding there sample by sample.
  void tune(double hz, double bandwidth, double rate, int glideSamples = 0) {
    const KlattCoefficients k(hz, bandwidth, rate);
    k_.glideTo(k.a, k.b, k.c, glideSamples);
  }
  double run(double x) {
    double y = k_.a * x + k_.b * y1_ + k_.c * y2_;
    k_.step();
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  CoefficientGlide k_;
  double y1_ = 0, y2_ = 0;
};

// The inverse of a resonator: a notch of unity gain at 0 Hz (nasal zeros).
class AntiResonator {
 public:
  void tune(double hz, double bandwidth, double rate, int glideSamples = 0) {
    const KlattCoefficients k(hz, bandwidth, rate);
    k_.glideTo(1 / k.a, -k.b / k.a, -k.c / k.a, glideSamples);
  }
  double run(double x) {
    double y = k_.a * x + k_.b * x1_ + k_.c * x2_;
    k_.step();
    x2_ = x1_;
    x1_ = x;
    return y;
  }

 private:
  CoefficientGlide k_;
  double x1_ = 0, x2_ = 0;
};

// Band-pass of 0 dB peak gain (for noise at a constriction).
class BandPass {
 public:
  void tune(double hz, double bandwidth, double rate) {
    double w = 2 * std::numbers::pi * hz / rate;
    double q = std::max(0.3, hz / std::max(bandwidth, 1.0));
    double alpha = std::sin(w) / (2 * q);
    double a0 = 1 + alpha;
    b0_ = alpha / a0;
    b2_ = -alpha / a0;
    a1_ = -2 * std::cos(w) / a0;
    a2_ = (1 - alpha) / a0;
  }
  double run(double x) {
    double y = b0_ * x + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  double b0_ = 0, b2_ = 0, a1_ = 0, a2_ = 0, x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Two band-passes in a row: noise made at a constriction (a stop's burst,
// a puff of the lips) stays in its band. Through one alone white noise keeps
// enough of the top octaves to tick against a voice, whose harmonics up
// there are 40 dB down.
class NoiseBand {
 public:
  void tune(double hz, double bandwidth, double rate) {
    first_.tune(hz, bandwidth, rate);
    second_.tune(hz, bandwidth, rate);
  }
  double run(double x) { return second_.run(first_.run(x)); }

 private:
  BandPass first_, second_;
};

// Second-order Butterworth high-pass.
class HighPass {
 public:
  void tune(double hz, double rate) {
    double w = 2 * std::numbers::pi * hz / rate, alpha = std::sin(w) / std::sqrt(2.0), cw = std::cos(w);
    double a0 = 1 + alpha;
    b0_ = (1 + cw) / 2 / a0;
    b1_ = -(1 + cw) / a0;
    a1_ = -2 * cw / a0;
    a2_ = (1 - alpha) / a0;
  }
  double run(double x) {
    double y = b0_ * x + b1_ * x1_ + b0_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  double b0_ = 1, b1_ = 0, a1_ = 0, a2_ = 0, x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// RBJ high shelf (slope 1): gainDb above cornerHz, unity below.
class HighShelf {
 public:
  void tune(double cornerHz, double gainDb, double rate) {
    const double a = std::pow(10.0, gainDb / 40), w = 2 * std::numbers::pi * cornerHz / rate;
    const double cw = std::cos(w), alpha = std::sin(w) / std::sqrt(2.0), root = 2 * std::sqrt(a) * alpha;
    const double a0 = (a + 1) - (a - 1) * cw + root;
    b0_ = a * ((a + 1) + (a - 1) * cw + root) / a0;
    b1_ = -2 * a * ((a - 1) + (a + 1) * cw) / a0;
    b2_ = a * ((a + 1) + (a - 1) * cw - root) / a0;
    a1_ = 2 * ((a - 1) - (a + 1) * cw) / a0;
    a2_ = ((a + 1) - (a - 1) * cw - root) / a0;
  }
  double run(double x) {
    double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0, x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

class OnePole {
 public:
  void lowPass(double hz, double rate) { k_ = 1 - std::exp(-2 * std::numbers::pi * hz / rate); }
  double run(double x) { return y_ += k_ * (x - y_); }
  double value() const { return y_; }

 private:
  double k_ = 1, y_ = 0;
};

}  // namespace trillora::sound
