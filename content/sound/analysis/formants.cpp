/*
 * Estimates the resonances of a voice recording. estimateFormants filters and decimates the
 * signal, cuts it into overlapping windowed frames and takes the median of what frameFormants
 * finds in each. frameFormants fits a prediction polynomial with levinson, solves it with
 * polynomialRoots and turns the roots into frequencies.
 */
#include "formants.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace trillora::sound {

namespace {

// Prediction polynomial A(z) = 1 + a1 z^-1 + ... from the frame's autocorrelation.
std::vector<double> levinson(std::span<const double> frame, int order) {
  std::vector<double> r(order + 1, 0.0);
  for (int lag = 0; lag <= order; ++lag)
    for (size_t i = lag; i < frame.size(); ++i) r[lag] += frame[i] * frame[i - lag];
  r[0] *= 1.0 + 1e-9;  // a whisper of white noise keeps silent frames solvable
  std::vector<double> a(order + 1, 0.0), previous;
  a[0] = 1;
  double error = r[0];
  // A frame of zeros has no energy to predict; the empty result makes frameFormants report no
  // formants.
  if (error <= 0) return {};
  for (int i = 1; i <= order; ++i) {
    double acc = r[i];
    for (int j = 1; j < i; ++j) acc += a[j] * r[i - j];
    double k = -acc / error;
    // The update reads coefficients from both ends, so it needs the values from before this step.
    previous = a;
    for (int j = 1; j < i; ++j) a[j] = previous[j] + k * previous[i - j];
    a[i] = k;
    error *= 1 - k * k;
    // Nothing is left to predict, and another round would divide by this error.
    if (error <= 0) break;
  }
  return a;
}

// Roots of a polynomial with coefficients c[0] z^n + c[1] z^(n-1) + ... (Durand-Kerner).
std::vector<std::complex<double>> polynomialRoots(const std::vector<double>& c) {
  const int n = static_cast<int>(c.size()) - 1;
  std::vector<std::complex<double>> roots(n);
  // The quarter-step offset keeps the starting points off the real axis and from mirroring each
  // other, so the iteration can separate real roots from complex pairs.
  for (int i = 0; i < n; ++i) roots[i] = std::polar(0.9, 2 * std::numbers::pi * (i + 0.25) / n);
  auto eval = [&](std::complex<double> z) {
    std::complex<double> v = c[0];
    for (int i = 1; i <= n; ++i) v = v * z + c[i];
    return v;
  };
  for (int iteration = 0; iteration < 500; ++iteration) {
    double change = 0;
    for (int i = 0; i < n; ++i) {
      std::complex<double> denom = c[0];
      for (int j = 0; j < n; ++j)
        if (j != i) denom *= roots[i] - roots[j];
      // Two estimates that coincide would cause a division by almost zero, so this one waits for a
      // later pass.
      if (std::abs(denom) < 1e-300) continue;
      auto step = eval(roots[i]) / denom;
      roots[i] -= step;
      change = std::max(change, std::abs(step));
    }
    if (change < 1e-12) break;
  }
  return roots;
}

}  // namespace

std::vector<double> frameFormants(std::span<const double> frame, double rate, int order) {
  auto a = levinson(frame, order);
  if (a.empty()) return {};
  std::vector<double> found;
  for (auto z : polynomialRoots(a)) {
    // Real coefficients give complex roots in mirrored pairs, so one half is enough; real roots
    // are no resonances.
    if (z.imag() <= 0) continue;
    double hz = std::arg(z) * rate / (2 * std::numbers::pi);
    // The nearer a root is to the unit circle, the narrower its resonance: at 12000 Hz a radius of
    // 0.9 gives about 402 Hz, which passes the limit of 500.
    double bandwidth = -std::log(std::abs(z)) * rate / std::numbers::pi;
    if (hz > 150 && hz < rate / 2 - 200 && bandwidth < 500) found.push_back(hz);
  }
  std::sort(found.begin(), found.end());
  return found;
}

Formants estimateFormants(std::span<const float> samples, double rate, double fromSeconds, double toSeconds) {
  Formants out;
  // 48000 Hz gives 4, and 44100 Hz also gives 4, for a working rate of 11025. Rates under 6000 Hz
  // round to 0 and return with found false.
  const int factor = static_cast<int>(std::lround(rate / 12000.0));
  if (factor < 1) return out;
  const double r = rate / factor;
  // Low-pass by a windowed sinc, then decimate.
  const int taps = 16 * factor + 1, half = taps / 2;
  std::vector<double> kernel(taps);
  double sum = 0;
  for (int i = 0; i < taps; ++i) {
    // For 48000 Hz this puts the cutoff at 5400 Hz, under the 6000 Hz the reduced rate can carry.
    double x = i - half, cutoff = 0.45 / factor;
    kernel[i] = (x == 0 ? 2 * cutoff : std::sin(2 * std::numbers::pi * cutoff * x) / (std::numbers::pi * x)) *
                (0.54 - 0.46 * std::cos(2 * std::numbers::pi * i / (taps - 1)));
    sum += kernel[i];
  }
  long from = std::max(0L, static_cast<long>(fromSeconds * rate));
  long to = std::min(static_cast<long>(samples.size()), static_cast<long>(toSeconds * rate));
  std::vector<double> x;
  for (long centre = from; centre < to; centre += factor) {
    double acc = 0;
    for (int i = 0; i < taps; ++i) {
      long j = centre + i - half;
      if (j >= 0 && j < static_cast<long>(samples.size())) acc += kernel[i] * samples[j];
    }
    // Dividing by the kernel's sum keeps the level of low frequencies unchanged.
    x.push_back(acc / sum);
  }
  // Runs from the end so that x[i - 1] is still the unfiltered value.
  for (size_t i = x.size(); i-- > 1;) x[i] -= 0.97 * x[i - 1];  // pre-emphasis
  const size_t window = static_cast<size_t>(0.03 * r), hop = static_cast<size_t>(0.01 * r);
  std::vector<double> f1s, f2s, f3s, frame(window);
  for (size_t start = 0; start + window <= x.size(); start += hop) {
    for (size_t i = 0; i < window; ++i)
      frame[i] = x[start + i] * (0.54 - 0.46 * std::cos(2 * std::numbers::pi * i / (window - 1)));
    auto f = frameFormants(frame, r, 14);
    // f3 is collected separately, so it can stay 0 while found is true.
    if (f.size() >= 2) {
      f1s.push_back(f[0]);
      f2s.push_back(f[1]);
      if (f.size() >= 3) f3s.push_back(f[2]);
    }
  }
  auto median = [](std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  out.found = !f1s.empty();
  out.f1 = median(f1s);
  out.f2 = median(f2s);
  out.f3 = median(f3s);
  return out;
}

}  // namespace trillora::sound
