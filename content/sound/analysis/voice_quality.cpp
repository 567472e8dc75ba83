#include "voice_quality.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "fft.h"

namespace trillora::sound {

namespace {

// Normalised correlation of x[a, a + length) with x[b, b + length).
double correlation(std::span<const float> x, long a, long b, long length) {
  if (a < 0 || b < 0 || b + length > static_cast<long>(x.size()) || a + length > static_cast<long>(x.size())) return 0;
  double xy = 0, xx = 0, yy = 0;
  for (long i = 0; i < length; ++i) {
    const double u = x[a + i], v = x[b + i];
    xy += u * v, xx += u * u, yy += v * v;
  }
  return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
}

// Peak offset (-0.5 to 0.5) and height of a parabola through three values.
std::pair<double, double> parabolicPeak(double a, double b, double c) {
  const double denom = a - 2 * b + c;
  if (denom >= 0) return {0, b};
  const double offset = std::clamp(0.5 * (a - c) / denom, -0.5, 0.5);
  return {offset, b - 0.25 * (a - c) * offset};
}

double mean(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return v.empty() ? 0 : s / v.size();
}

void inverseFft(std::vector<std::complex<double>>& x) {
  for (auto& v : x) v = std::conj(v);
  fft(x);
  const double n = static_cast<double>(x.size());
  for (auto& v : x) v = std::conj(v) / n;
}

}  // namespace

GlottalPeriods glottalPeriods(std::span<const float> x, double rate, double nominalHz, double fromSeconds,
                              double toSeconds) {
  GlottalPeriods out;
  const long from = std::max(0L, static_cast<long>(fromSeconds * rate));
  const long to = std::min(static_cast<long>(x.size()), static_cast<long>(toSeconds * rate));
  const double nominal = rate / nominalHz;
  const long widest = static_cast<long>(nominal * 1.19) + 2;
  if (to - from < 4 * widest) return out;

  // The first period: the lag at which the waveform best repeats itself.
  auto bestLag = [&](long start, long length, long lo, long hi) {
    long best = lo;
    double bestR = -2;
    for (long lag = lo; lag <= hi; ++lag) {
      double r = correlation(x, start, start + lag, length);
      if (r > bestR) bestR = r, best = lag;
    }
    double a = correlation(x, start, start + best - 1, length), c = correlation(x, start, start + best + 1, length);
    return best + parabolicPeak(a, bestR, c).first;
  };
  double period = bestLag(from, static_cast<long>(nominal), static_cast<long>(nominal / 1.19), widest);
  // Silence or noise: nothing repeats, there are no periods.
  if (correlation(x, from, from + std::lround(period), static_cast<long>(nominal)) < 0.3) return out;
  // Start on the period's largest peak so that every pulse marks the same point of the cycle.
  long first = from;
  for (long i = from; i < from + static_cast<long>(period); ++i)
    if (std::abs(x[i]) > std::abs(x[first])) first = i;
  double pulse = static_cast<double>(first);
  out.starts.push_back(pulse);
  // Each next pulse where the cycle just measured repeats best, within 10 %
  // (and never outside the minor third around the note).
  const long shortest = static_cast<long>(nominal / 1.19);
  while (true) {
    const auto start = static_cast<long>(std::lround(pulse));
    const auto length = static_cast<long>(std::lround(period));
    const long lo = std::max(shortest, static_cast<long>(period * 0.9));
    const long hi = std::min(widest, static_cast<long>(period * 1.1) + 1);
    if (start + hi + length + 1 >= to) break;
    const double lag = bestLag(start, length, lo, hi);
    pulse = start + lag;
    period = lag;
    out.starts.push_back(pulse);
  }
  // Each pulse is then put exactly on the peak it was started on, placed
  // between samples: the correlation above finds the period, not quite where
  // a sharp peak falls, and it would read as jitter.
  {
    const double polarity = x[first] >= 0 ? 1.0 : -1.0;
    for (size_t i = 0; i < out.starts.size(); ++i) {
      const double length = i + 1 < out.starts.size() ? out.starts[i + 1] - out.starts[i] : period;
      const auto centre = static_cast<long>(std::lround(out.starts[i]));
      const long reach = std::max(1L, std::lround(0.05 * length));
      long peak = std::max(1L, centre - reach);
      for (long j = peak; j <= centre + reach && j + 1 < static_cast<long>(x.size()); ++j)
        if (polarity * x[j] > polarity * x[peak]) peak = j;
      out.starts[i] = peak + parabolicPeak(polarity * x[peak - 1], polarity * x[peak], polarity * x[peak + 1]).first;
    }
  }
  // Each period's amplitude is the height of its peak, placed between
  // samples (a sharp peak falls between them at random, which would read as
  // shimmer): the positive or the negative one, whichever is the larger over
  // the stretch (the other may be split in two and alternate).
  auto peaksOf = [&](double polarity, std::vector<double>& heights) {
    // Where that peak lies in the first period, relative to its start.
    const auto firstLength = static_cast<long>(out.starts.size() > 1 ? out.starts[1] - out.starts[0] : period);
    const auto origin = static_cast<long>(std::lround(out.starts[0]));
    long offset = 0;
    for (long j = 0; j < firstLength && origin + j < static_cast<long>(x.size()); ++j)
      if (polarity * x[origin + j] > polarity * x[origin + offset]) offset = j;
    for (size_t i = 0; i + 1 < out.starts.size(); ++i) {
      const double length = out.starts[i + 1] - out.starts[i];
      const auto centre = static_cast<long>(std::lround(out.starts[i])) + offset;
      // A whole period around where the peak is due: its largest value is
      // this period's peak, however the waveform's shape changes.
      const long reach = std::max(1L, std::lround(0.45 * length));
      long peak = std::max(1L, centre - reach);
      for (long j = peak; j <= centre + reach && j + 1 < static_cast<long>(x.size()); ++j)
        if (polarity * x[j] > polarity * x[peak]) peak = j;
      const double height = parabolicPeak(polarity * x[peak - 1], polarity * x[peak], polarity * x[peak + 1]).second;
      heights.push_back(std::max(0.0, height));
    }
  };
  std::vector<double> upHeights, downHeights;
  peaksOf(1, upHeights);
  peaksOf(-1, downHeights);
  out.amplitudes = mean(upHeights) >= mean(downHeights) ? upHeights : downHeights;
  return out;
}

namespace {

// Mean absolute difference of neighbours over the mean, for the pairs that
// pass the period and amplitude factors.
double localPerturbation(const GlottalPeriods& p, bool amplitudes) {
  std::vector<double> periods;
  for (size_t i = 0; i + 1 < p.starts.size(); ++i) periods.push_back(p.starts[i + 1] - p.starts[i]);
  const auto& values = amplitudes ? p.amplitudes : periods;
  double differences = 0, sum = 0;
  size_t pairs = 0, counted = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    sum += values[i], ++counted;
    if (i == 0) continue;
    const double periodFactor = std::max(periods[i], periods[i - 1]) / std::min(periods[i], periods[i - 1]);
    const double amplitudeFactor =
        std::max(p.amplitudes[i], p.amplitudes[i - 1]) / std::max(1e-12, std::min(p.amplitudes[i], p.amplitudes[i - 1]));
    if (periodFactor > 1.3 || amplitudeFactor > 1.6) continue;
    differences += std::abs(values[i] - values[i - 1]);
    ++pairs;
  }
  if (pairs == 0 || sum <= 0) return 0;
  return 100.0 * (differences / pairs) / (sum / counted);
}

}  // namespace

double localShimmerPercent(const GlottalPeriods& periods) { return localPerturbation(periods, true); }
double localJitterPercent(const GlottalPeriods& periods) { return localPerturbation(periods, false); }

double harmonicsToNoiseDb(std::span<const float> samples, double rate, double nominalHz, double fromSeconds,
                          double toSeconds, double loHz, double hiHz) {
  const auto periods = glottalPeriods(samples, rate, nominalHz, fromSeconds, toSeconds);
  if (periods.starts.size() < 4) return -100;
  // The stretch, band-limited if asked, and interpolated to four times the
  // rate so that each period's lag is found to a fraction of a sample.
  constexpr int kUp = 4;
  const long margin = static_cast<long>(0.05 * rate);
  const long from = std::max(0L, static_cast<long>(periods.starts.front()) - margin);
  const long to = std::min(static_cast<long>(samples.size()), static_cast<long>(periods.starts.back()) + margin);
  const size_t n = nextPowerOfTwo(static_cast<size_t>(to - from));
  std::vector<std::complex<double>> spectrum(n);
  for (long i = from; i < to; ++i) spectrum[i - from] = samples[i];
  fft(spectrum);
  std::vector<std::complex<double>> up(n * kUp);
  const double edge = 200;
  for (size_t k = 0; k <= n / 2; ++k) {
    const double hz = k * rate / n;
    double w = 1;
    if (loHz < hiHz) {
      if (hz < loHz - edge || hz > hiHz + edge) w = 0;
      else if (hz < loHz + edge) w = 0.5 - 0.5 * std::cos(std::numbers::pi * (hz - (loHz - edge)) / (2 * edge));
      else if (hz > hiHz - edge) w = 0.5 + 0.5 * std::cos(std::numbers::pi * (hz - (hiHz - edge)) / (2 * edge));
    }
    if (k == n / 2) w *= 0.5;  // the Nyquist bin is shared by both halves
    up[k] = spectrum[k] * w * double(kUp);
    if (k > 0) up[n * kUp - k] = std::conj(up[k]);
  }
  inverseFft(up);
  std::vector<float> y(up.size());
  for (size_t i = 0; i < up.size(); ++i) y[i] = static_cast<float>(up[i].real());

  std::vector<double> hnr;
  for (size_t i = 0; i + 1 < periods.starts.size(); ++i) {
    const long start = std::lround((periods.starts[i] - from) * kUp);
    const double length = (periods.starts[i + 1] - periods.starts[i]) * kUp;
    const long window = std::lround(length), lag0 = std::lround(length);
    double best = -2;
    long bestLag = lag0;
    for (long lag = lag0 - 2 * kUp; lag <= lag0 + 2 * kUp; ++lag) {
      double r = correlation(y, start, start + lag, window);
      if (r > best) best = r, bestLag = lag;
    }
    if (best <= -2) continue;
    const double r = parabolicPeak(correlation(y, start, start + bestLag - 1, window), best,
                                   correlation(y, start, start + bestLag + 1, window))
                         .second;
    const double clipped = std::clamp(r, 1e-6, 1 - 1e-6);
    hnr.push_back(10 * std::log10(clipped / (1 - clipped)));
  }
  return hnr.empty() ? -100 : mean(hnr);
}

double bandEnergyRatioDb(std::span<const float> samples, double rate, double fromSeconds, double toSeconds, double loHz,
                         double hiHz, double refLoHz, double refHiHz) {
  const size_t n = 4096;
  const auto from = static_cast<size_t>(std::max(0.0, fromSeconds * rate));
  const auto to = std::min(samples.size(), static_cast<size_t>(toSeconds * rate));
  double band = 0, reference = 0;
  std::vector<std::complex<double>> b(n);
  for (size_t start = from; start + n <= to; start += n / 2) {
    for (size_t i = 0; i < n; ++i) b[i] = samples[start + i] * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / n));
    fft(b);
    for (size_t k = 1; k < n / 2; ++k) {
      const double hz = k * rate / n, p = std::norm(b[k]);
      if (hz >= loHz && hz < hiHz) band += p;
      if (hz >= refLoHz && hz < refHiHz) reference += p;
    }
  }
  return 10 * std::log10(std::max(band, 1e-30) / std::max(reference, 1e-30));
}

LevelMovement levelMovement(std::span<const float> samples, double rate, double fromSeconds, double toSeconds) {
  LevelMovement out;
  auto rmsDb = [&](double t, double seconds) {
    const auto a = static_cast<size_t>(t * rate), b = std::min(samples.size(), static_cast<size_t>((t + seconds) * rate));
    double s = 0;
    for (size_t i = a; i < b; ++i) s += double(samples[i]) * samples[i];
    return 10 * std::log10(std::max(s / std::max<size_t>(1, b - a), 1e-24));
  };
  std::vector<double> frames;
  for (double t = fromSeconds; t + 0.05 <= toSeconds; t += 0.025) frames.push_back(rmsDb(t, 0.05));
  if (frames.size() > 1) {
    const double m = mean(frames);
    double sq = 0;
    for (double f : frames) sq += (f - m) * (f - m);
    out.frameSpreadDb = std::sqrt(sq / frames.size());
  }
  double lo = 1e9, hi = -1e9;
  for (double t = fromSeconds; t + 0.2 <= toSeconds; t += 0.05) {
    double l = rmsDb(t, 0.2);
    lo = std::min(lo, l), hi = std::max(hi, l);
  }
  if (hi >= lo) out.swellDb = hi - lo;
  return out;
}

FlutterRegularity flutterRegularity(std::span<const float> samples, double rate, double fromSeconds, double toSeconds) {
  FlutterRegularity out;
  // RMS in 15 ms windows every millisecond: the flaps (15 to 40 per second)
  // stay, the voice's own periods are smoothed away.
  const auto window = static_cast<size_t>(0.015 * rate), hop = static_cast<size_t>(0.001 * rate);
  const auto from = static_cast<size_t>(std::max(0.0, fromSeconds * rate));
  const auto to = std::min(samples.size(), static_cast<size_t>(toSeconds * rate));
  std::vector<double> envelope;
  for (size_t s = from; s + window <= to; s += hop) {
    double e = 0;
    for (size_t k = 0; k < window; ++k) e += double(samples[s + k]) * samples[s + k];
    envelope.push_back(std::sqrt(e / window));
  }
  if (envelope.size() < 400) return out;
  const double m = mean(envelope);
  double energy = 0;
  for (double& v : envelope) v -= m, energy += v * v;
  if (energy <= 0) return out;
  auto r = [&](size_t lag) {
    double xy = 0;
    for (size_t k = 0; k + lag < envelope.size(); ++k) xy += envelope[k] * envelope[k + lag];
    return xy / energy;
  };
  size_t best = 25;  // lags in ms: flaps of 15 to 40 per second
  for (size_t lag = 25; lag <= 66; ++lag)
    if (r(lag) > r(best)) best = lag;
  out.rateHz = 1000.0 / best;
  out.r1 = r(best);
  out.r4 = -1;
  for (size_t lag = 4 * best - 12; lag <= 4 * best + 12; ++lag) out.r4 = std::max(out.r4, r(lag));
  return out;
}

}  // namespace trillora::sound
