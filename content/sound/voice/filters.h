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

// Two-pole resonance with unity gain at 0 Hz (Klatt's form), so a cascade of
// them shapes the spectrum like an all-pole vocal tract.
class Resonator {
 public:
  void tune(double hz, double bandwidth, double rate) {
    const KlattCoefficients k(hz, bandwidth, rate);
    a_ = k.a;
    b_ = k.b;
    c_ = k.c;
  }
  double run(double x) {
    double y = a_ * x + b_ * y1_ + c_ * y2_;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  double a_ = 1, b_ = 0, c_ = 0, y1_ = 0, y2_ = 0;
};

// The inverse of a resonator: a notch of unity gain at 0 Hz (nasal zeros).
class AntiResonator {
 public:
  void tune(double hz, double bandwidth, double rate) {
    const KlattCoefficients k(hz, bandwidth, rate);
    a_ = 1 / k.a;
    b_ = -k.b / k.a;
    c_ = -k.c / k.a;
  }
  double run(double x) {
    double y = a_ * x + b_ * x1_ + c_ * x2_;
    x2_ = x1_;
    x1_ = x;
    return y;
  }

 private:
  double a_ = 1, b_ = 0, c_ = 0, x1_ = 0, x2_ = 0;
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
