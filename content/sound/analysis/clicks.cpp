/*
 * Measures how far a short burst of energy above 8 kHz stands out from its surroundings. The
 * stretch around a moment is high-pass filtered and squared, then its loudest 5 ms window is
 * compared with the mean of about 100 ms, in dB. A scan repeats this along a time range and keeps
 * the highest result.
 */
#include "clicks.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace trillora::sound {

namespace {

constexpr double kTopHz = 8000, kWindowSeconds = 0.005, kSurroundSeconds = 0.1;

// The stretch [from, to) through a fourth-order Butterworth high-pass at
// 8 kHz (two biquads), squared. It starts 20 ms early so the filter has settled.
std::vector<double> topBandPower(std::span<const float> x, double rate, long from, long to) {
  const long settle = static_cast<long>(0.02 * rate);
  const long begin = std::max(0L, from - settle), end = std::min(static_cast<long>(x.size()), to);
  std::vector<double> out(static_cast<size_t>(std::max(0L, to - from)), 0.0);
  const double w = 2 * std::numbers::pi * kTopHz / rate, cw = std::cos(w);
  struct Biquad {
    double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double run(double x) {
      double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1, x1 = x, y2 = y1, y1 = y;
      return y;
    }
  };
  // Each section's b coefficients sum to zero, which removes any constant offset. The 8 kHz corner
  // has to lie below half the sample rate.
  auto section = [&](double q) {
    const double alpha = std::sin(w) / (2 * q), a0 = 1 + alpha;
    return Biquad{(1 + cw) / 2 / a0, -(1 + cw) / a0, (1 + cw) / 2 / a0, -2 * cw / a0, (1 - alpha) / a0};
  };
  Biquad first = section(0.5411961), second = section(1.3065630);  // Butterworth's two Qs
  for (long i = begin; i < end; ++i) {
    const double y = second.run(first.run(x[i]));
    // Output index 0 is sample `from`; the earlier samples only feed the filter state.
    if (i >= from) out[i - from] = y * y;
  }
  return out;
}

}  // namespace

double clickProminenceDb(std::span<const float> samples, double rate, double atSeconds, double searchSeconds) {
  const long centre = static_cast<long>(atSeconds * rate);
  const long half = static_cast<long>(kSurroundSeconds / 2 * rate), window = static_cast<long>(kWindowSeconds * rate);
  const long from = std::max(0L, centre - half), to = std::min(static_cast<long>(samples.size()), centre + half);
  // At 48 kHz a window is 240 samples, so fewer than 480 give -100 instead of a comparison.
  if (to - from < 2 * window) return -100;
  const auto power = topBandPower(samples, rate, from, to);
  double total = 0;
  for (double p : power) total += p;
  const double mean = total / power.size();
  // Running sums over the 5 ms windows starting near the moment.
  const long search = static_cast<long>(searchSeconds * rate);
  // Starts count from `from`. At 48 kHz, a moment at 1 s searched by 2.5 ms has centre 48000 and
  // from 45600, giving starts 2160 to 2400.
  const long firstStart = std::max(0L, centre - search - window / 2 - from);
  const long lastStart = std::min(static_cast<long>(power.size()) - window, centre + search - window / 2 - from);
  double loudest = 0;
  for (long s = firstStart; s <= lastStart; ++s) {
    double sum = 0;
    for (long i = s; i < s + window; ++i) sum += power[i];
    loudest = std::max(loudest, sum / window);
  }
  // Even sound gives about 0 dB; all energy inside one of 20 windows gives about 13 dB. The floors
  // make digital silence 0 dB rather than an undefined ratio.
  return 10 * std::log10(std::max(loudest, 1e-30) / std::max(mean, 1e-30));
}

Click worstClick(std::span<const float> samples, double rate, double fromSeconds, double toSeconds) {
  Click worst;
  for (double t = fromSeconds; t <= toSeconds; t += kWindowSeconds) {
    // Searching half a step to either side makes neighbouring searches meet, so no burst falls
    // between them.
    const double db = clickProminenceDb(samples, rate, t, kWindowSeconds / 2);
    // On a tie the earliest moment stays; an empty range returns the default Click.
    if (db > worst.prominenceDb) worst = {t, db};
  }
  return worst;
}

}  // namespace trillora::sound
