/*
 * Measures pitch in two separate ways and reports the error in cents. One route takes a single
 * windowed FFT of the whole input and returns the strongest peak in a band. The other lowers the
 * sample rate, turns the signal into a track of short YIN frames, and then reduces that track to a
 * median, mean and spread against a target. The track must be built first, since the summary reads
 * only its times, levels, frequencies and aperiodicities. Nothing is kept between calls, and
 * failure shows as 0 Hz, an empty track or `found` left false.
 */
#include "pitch.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "fft.h"

namespace trillora::sound {

double keyFrequency(double key) { return 440.0 * std::pow(2.0, (key - 49.0) / 12.0); }

double centsBetween(double hz, double reference) { return 1200.0 * std::log2(hz / reference); }

double spectralPeakHz(std::span<const float> samples, double rate, double lowHz, double highHz) {
  const size_t n = samples.size();
  if (n < 16 || rate <= 0) return 0;
  // Zero-padding to 4x (or more) leaves the parabola little to do: its bias
  // is then a few thousandths of a bin.
  const size_t size = nextPowerOfTwo(n * 4);
  std::vector<std::complex<double>> spectrum(size);
  for (size_t i = 0; i < n; ++i) {
    double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (i + 0.5) / n);
    spectrum[i] = samples[i] * w;
  }
  fft(spectrum);
  const double binHz = rate / size;
  auto lo = static_cast<size_t>(std::max(1.0, std::floor(lowHz / binHz)));
  // Together with the lower limit of 1 this keeps best - 1 and best + 1 inside the spectrum's
  // first half for the parabola.
  auto hi = static_cast<size_t>(std::min(size / 2.0 - 2, std::ceil(highHz / binHz)));
  if (lo >= hi) return 0;
  size_t best = lo;
  double bestMag = -1;
  for (size_t k = lo; k <= hi; ++k) {
    double m = std::abs(spectrum[k]);
    if (m > bestMag) bestMag = m, best = k;
  }
  if (bestMag <= 0) return 0;
  auto logMag = [&](size_t k) { return std::log(std::abs(spectrum[k]) + 1e-300); };
  double a = logMag(best - 1), b = logMag(best), c = logMag(best + 1);
  double denom = a - 2 * b + c;
  // The fit is a maximum only when it curves downwards. A larger right neighbour makes a - c
  // negative, so the shift is positive, towards it.
  double delta = denom < 0 ? 0.5 * (a - c) / denom : 0;
  return (best + std::clamp(delta, -0.5, 0.5)) * binHz;
}

namespace {

// Low-pass (windowed sinc) and keep every `factor`th sample: YIN needs no
// more than a few kHz and runs 16 times faster at a quarter of the rate.
std::vector<float> decimate(std::span<const float> in, int factor) {
  const int taps = 16 * factor + 1, half = taps / 2;
  std::vector<double> kernel(taps);
  // In cycles per input sample, 90 % of the new Nyquist frequency: at 48000 Hz and factor 4, 5400
  // Hz against 6000.
  const double cutoff = 0.45 / factor;
  double sum = 0;
  for (int i = 0; i < taps; ++i) {
    double x = i - half;
    double sinc = x == 0 ? 2 * cutoff : std::sin(2 * std::numbers::pi * cutoff * x) / (std::numbers::pi * x);
    double w = 0.42 - 0.5 * std::cos(2 * std::numbers::pi * i / (taps - 1)) +
               0.08 * std::cos(4 * std::numbers::pi * i / (taps - 1));
    kernel[i] = sinc * w;
    sum += kernel[i];
  }
  std::vector<float> out(in.size() / factor);
  for (size_t o = 0; o < out.size(); ++o) {
    double acc = 0;
    long centre = static_cast<long>(o) * factor;
    for (int i = 0; i < taps; ++i) {
      long j = centre + i - half;
      if (j >= 0 && j < static_cast<long>(in.size())) acc += kernel[i] * in[j];
    }
    // Dividing by the kernel's sum gives unit gain at DC. Samples beyond the ends count as zero,
    // so the edges fade.
    out[o] = static_cast<float>(acc / sum);
  }
  return out;
}

}  // namespace

std::vector<PitchFrame> voicePitchTrack(std::span<const float> samples, double rate, double minHz,
                                        double maxHz) {
  std::vector<PitchFrame> track;
  const int factor = rate >= 32000 ? 4 : 1;
  auto x = decimate(samples, factor);
  const double r = rate / factor;
  const int window = static_cast<int>(0.04 * r), hop = static_cast<int>(0.01 * r);
  const int maxLag = static_cast<int>(r / minHz) + 2, minLag = std::max(2, static_cast<int>(r / maxHz));
  // One lag beyond maxLag is computed too, so the parabola has a right neighbour even when maxLag
  // is chosen.
  std::vector<double> d(maxLag + 2);
  for (long start = 0; start + window + maxLag + 1 < static_cast<long>(x.size()); start += hop) {
    PitchFrame f;
    f.time = (start + window / 2.0) * factor / rate;
    double energy = 0;
    for (int i = 0; i < window; ++i) energy += double(x[start + i]) * x[start + i];
    f.rms = std::sqrt(energy / window);
    // Cumulative mean normalised difference.
    d[0] = 1;
    double running = 0;
    for (int lag = 1; lag <= maxLag + 1; ++lag) {
      double sum = 0;
      for (int i = 0; i < window; ++i) {
        double diff = double(x[start + i]) - x[start + i + lag];
        sum += diff * diff;
      }
      running += sum;
      // In silence the running sum stays 0 and each lag gets 1, which ends as an unvoiced frame.
      d[lag] = running > 0 ? sum * lag / running : 1;
    }
    int chosen = -1;
    for (int lag = minLag; lag <= maxLag; ++lag) {
      // Takes the first dip, followed to its bottom, not the deepest: twice the period matches
      // about as well and would read an octave low.
      if (d[lag] < 0.15) {
        while (lag + 1 <= maxLag && d[lag + 1] < d[lag]) ++lag;
        chosen = lag;
        break;
      }
    }
    if (chosen < 0) {  // no dip under the threshold: take the global minimum
      chosen = minLag;
      for (int lag = minLag; lag <= maxLag; ++lag)
        if (d[lag] < d[chosen]) chosen = lag;
    }
    f.aperiodicity = d[chosen];
    double a = d[chosen - 1], b = d[chosen], c = d[chosen + 1];
    double denom = a - 2 * b + c;
    double shift = denom > 0 ? 0.5 * (a - c) / denom : 0;
    double lag = chosen + std::clamp(shift, -0.5, 0.5);
    // Looser than the 0.15 above, so a frame that fell back to the global minimum can still be
    // voiced. At r = 12000, a lag of 60 gives 200 Hz.
    f.hz = f.aperiodicity < 0.3 ? r / lag : 0;
    track.push_back(f);
  }
  return track;
}

SustainedPitch sustainedPitch(const std::vector<PitchFrame>& track, double targetHz, double fromSeconds,
                              double toSeconds) {
  SustainedPitch out;
  double loudest = 0;
  for (const auto& f : track)
    if (f.time >= fromSeconds && f.time <= toSeconds) loudest = std::max(loudest, f.rms);
  auto sustained = [&](const PitchFrame& f) {
    // A quarter of the loudest RMS is 12 dB down; that maximum includes unvoiced frames.
    return f.time >= fromSeconds && f.time <= toSeconds && f.hz > 0 && f.aperiodicity < 0.3 &&
           f.rms >= loudest * 0.25;
  };
  double first = -1, last = -1;
  for (const auto& f : track)
    if (sustained(f)) {
      if (first < 0) first = f.time;
      last = f.time;
    }
  if (first < 0) return out;
  // A stretch shorter than 0.3 s makes start pass end; no frame then qualifies and `found` stays
  // false, though both times are set.
  out.start = first + 0.15;
  out.end = last - 0.15;
  std::vector<double> cents;
  for (const auto& f : track)
    if (sustained(f) && f.time >= out.start && f.time <= out.end) cents.push_back(centsBetween(f.hz, targetHz));
  if (cents.empty()) return out;
  std::nth_element(cents.begin(), cents.begin() + cents.size() / 2, cents.end());
  out.medianCents = cents[cents.size() / 2];
  // Octave slips of single frames (a trill's closures, a strong partial) are
  // outliers, not the sung pitch: leave out what lies far from the median.
  double sum = 0, sq = 0;
  size_t kept = 0;
  for (double c : cents)
    if (std::abs(c - out.medianCents) < 250) sum += c, sq += c * c, ++kept;
  // With under half the frames near the median there is no steady pitch to report; the median
  // stays filled in.
  if (kept * 2 < cents.size()) return out;
  out.found = true;
  out.meanCents = sum / kept;
  // Mean of squares less squared mean; rounding can take it just below zero, hence the max.
  out.spreadCents = std::sqrt(std::max(0.0, sq / kept - out.meanCents * out.meanCents));
  return out;
}

}  // namespace trillora::sound
