#include "piano_pitch.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "fft.h"

namespace trillora::sound {

namespace {

constexpr double kSearchCents = 80;

double cents(double c) { return std::pow(2.0, c / 1200.0); }

// Magnitude spectrum of a Hann-windowed, four times zero-padded signal.
struct Spectrum {
  std::vector<double> magnitude;
  double binHz = 1;
  // Linearly interpolated between bins (the padding makes that smooth).
  double at(double hz) const {
    double x = hz / binHz;
    auto i = static_cast<size_t>(x);
    if (i + 1 >= magnitude.size()) return 0;
    double u = x - i;
    return magnitude[i] * (1 - u) + magnitude[i + 1] * u;
  }
};

std::vector<std::complex<double>> paddedSpectrum(std::span<const float> samples) {
  const size_t n = samples.size();
  std::vector<std::complex<double>> x(nextPowerOfTwo(n * 4));
  for (size_t i = 0; i < n; ++i) x[i] = samples[i] * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / n));
  fft(x);
  return x;
}

Spectrum magnitudeSpectrum(std::span<const float> samples, double rate) {
  Spectrum s;
  auto x = paddedSpectrum(samples);
  s.binHz = rate / x.size();
  s.magnitude.resize(x.size() / 2);
  for (size_t k = 0; k < s.magnitude.size(); ++k) s.magnitude[k] = std::abs(x[k]);
  return s;
}

double stretchedPartial(double first, int n, double stiffness) {
  return n * first * std::sqrt((1 + stiffness * n * n) / (1 + stiffness));
}

// The partial near hz: the strongest peak within `spreadCents`, then the
// power-weighted centre of everything within `clusterHz` of it (the two or
// three strings of a note never agree exactly, and the ear hears their mean).
// None when the largest value lies on the edge of the search (a slope, not a
// peak) or does not stand 10 dB over the median of the surrounding band.
Partial peakNear(const Spectrum& s, double hz, double spreadCents, double bandHz, double clusterHz) {
  Partial p;
  const auto& m = s.magnitude;
  auto lo = static_cast<size_t>(std::max(1.0, hz / cents(spreadCents) / s.binHz));
  auto hi = static_cast<size_t>(std::min<double>(m.size() - 2, hz * cents(spreadCents) / s.binHz + 1));
  if (lo + 2 > hi) return p;
  size_t best = lo;
  for (size_t k = lo; k <= hi; ++k)
    if (m[k] > m[best]) best = k;
  if (best == lo || best == hi) return p;
  auto bandLo = static_cast<size_t>(std::max(1.0, (hz - bandHz) / s.binHz));
  auto bandHi = static_cast<size_t>(std::min<double>(m.size() - 1, (hz + bandHz) / s.binHz));
  std::vector<double> band(m.begin() + bandLo, m.begin() + bandHi + 1);
  std::nth_element(band.begin(), band.begin() + band.size() / 2, band.end());
  if (m[best] < 3.16 * band[band.size() / 2]) return p;
  double centre = static_cast<double>(best);
  double power = 0;
  for (int pass = 0; pass < 2; ++pass) {
    const double half = clusterHz / s.binHz;
    const auto from = static_cast<size_t>(std::max(1.0, centre - half));
    const auto to = static_cast<size_t>(std::min<double>(m.size() - 1, centre + half));
    double sum = 0, moment = 0;
    for (size_t k = from; k <= to; ++k) sum += m[k] * m[k], moment += k * m[k] * m[k];
    if (sum <= 0) return p;
    centre = moment / sum;
    power = sum;
  }
  p.hz = centre * s.binHz;
  p.amplitude = std::sqrt(power);
  return p;
}

}  // namespace

std::vector<Partial> pianoPartials(std::span<const float> samples, double rate, double nominalHz, int count) {
  std::vector<Partial> out(static_cast<size_t>(std::max(count, 0)));
  for (int n = 1; n <= count; ++n) out[n - 1].number = n;
  if (samples.size() < 64 || rate <= 0 || count < 1) return out;
  const Spectrum s = magnitudeSpectrum(samples, rate);
  double loudest = 0;
  for (double m : s.magnitude) loudest = std::max(loudest, m);
  const double floor = loudest * 1e-3;  // -60 dB: below it, only noise

  // The sieve: the first partial and the stiffness whose partials, all
  // together, land on the most spectrum.
  const double nyquist = rate / 2 * 0.95;
  double bestFirst = nominalHz, bestStiffness = 0, bestScore = -1e300;
  std::vector<double> stiffnesses = {0};
  for (int i = 0; i <= 28; ++i) stiffnesses.push_back(1e-5 * std::pow(10.0, i / 8.0));
  for (double stiffness : stiffnesses) {
    for (double c = -kSearchCents; c <= kSearchCents; c += 0.5) {
      const double first = nominalHz * cents(c);
      double score = 0;
      for (int n = 1; n <= count; ++n) {
        double hz = stretchedPartial(first, n, stiffness);
        if (hz > nyquist) break;
        score += std::log(s.at(hz) + floor);
      }
      if (score > bestScore) bestScore = score, bestFirst = first, bestStiffness = stiffness;
    }
  }
  // Each partial measured on its own near where the sieve put it.
  for (int n = 1; n <= count; ++n) {
    double hz = stretchedPartial(bestFirst, n, bestStiffness);
    if (hz > nyquist) break;
    // Wide enough for the window's own spread (its main lobe) and for
    // unison strings that disagree by up to about 25 cents (the top octaves).
    const double cluster = std::max(3.0 * rate / samples.size(), hz * (cents(25) - 1));
    Partial p = peakNear(s, hz, std::min(25.0, 1200 * std::log2(1 + 0.3 / n)), 0.5 * bestFirst,
                         std::min(cluster, 0.3 * bestFirst));
    p.number = n;
    out[n - 1] = p;
  }
  return out;
}

PartialRange pitchPartials(double nominalHz) {
  if (nominalHz < 125) return {2, 6};   // the bass: the fundamental is weak or missing
  if (nominalHz < 510) return {1, 5};
  if (nominalHz < 1000) return {1, 3};
  return {1, 2};                        // the treble: the first partial dominates
}

double periodicityPitchHz(const std::vector<Partial>& partials, PartialRange range) {
  double sum = 0, weights = 0;
  for (const auto& p : partials) {
    if (p.number < range.first || p.number > range.last || p.hz <= 0) continue;
    const double w = p.amplitude * p.amplitude * p.number * p.number;
    sum += w * std::log2(p.hz / p.number);
    weights += w;
  }
  return weights > 0 ? std::exp2(sum / weights) : 0;
}

double autocorrelationPitchHz(std::span<const float> samples, double rate, double nominalHz, PartialRange range) {
  if (samples.size() < 64 || rate <= 0) return 0;
  auto x = paddedSpectrum(samples);
  const double binHz = rate / x.size();
  // The band of the pitch-carrying partials, its edges half-way between partials.
  const double lo = (range.first - 0.5) * nominalHz, hi = (range.last + 0.5) * nominalHz, edge = 0.25 * nominalHz;
  std::vector<double> hz, power;
  for (size_t k = 1; k < x.size() / 2; ++k) {
    const double f = k * binHz;
    if (f < lo - edge || f > hi + edge) continue;
    double w = 1;
    if (f < lo + edge) w = 0.5 - 0.5 * std::cos(std::numbers::pi * (f - (lo - edge)) / (2 * edge));
    if (f > hi - edge) w = 0.5 + 0.5 * std::cos(std::numbers::pi * (f - (hi - edge)) / (2 * edge));
    hz.push_back(f);
    power.push_back(w * std::norm(x[k]));
  }
  double total = 0;
  for (double p : power) total += p;
  if (total <= 0) return 0;
  auto correlation = [&](double lag) {
    double r = 0;
    for (size_t i = 0; i < hz.size(); ++i) r += power[i] * std::cos(2 * std::numbers::pi * hz[i] * lag);
    return r;
  };
  // The peak is well over a hundred cents wide (the highest partial turns
  // half a cycle only that far away): a coarse grid finds it, a golden-
  // section search within the grid step on either side pins it down.
  constexpr double kStep = 2;
  double bestCents = 0, best = -1e300;
  for (double c = -kSearchCents; c <= kSearchCents; c += kStep) {
    double r = correlation(1 / (nominalHz * cents(c)));
    if (r > best) best = r, bestCents = c;
  }
  double a = bestCents - kStep, b = bestCents + kStep;
  const double g = (std::sqrt(5.0) - 1) / 2;
  double c1 = b - g * (b - a), c2 = a + g * (b - a);
  double r1 = correlation(1 / (nominalHz * cents(c1))), r2 = correlation(1 / (nominalHz * cents(c2)));
  while (b - a > 0.005) {
    if (r1 > r2) {
      b = c2, c2 = c1, r2 = r1;
      c1 = b - g * (b - a);
      r1 = correlation(1 / (nominalHz * cents(c1)));
    } else {
      a = c1, c1 = c2, r1 = r2;
      c2 = a + g * (b - a);
      r2 = correlation(1 / (nominalHz * cents(c2)));
    }
  }
  return nominalHz * cents((a + b) / 2);
}

PitchWindow pianoPitchWindow(double nominalHz) {
  if (nominalHz < 130) return {0.1, 2.0};
  // High notes are short, and their strings drift apart as they decay: what
  // is heard is the first few tenths of a second.
  if (nominalHz >= 1000) return {0.05, 0.4};
  return {0.1, 1.0};
}

}  // namespace trillora::sound
