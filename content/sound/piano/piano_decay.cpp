#include "piano_decay.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "levels.h"

namespace trillora::sound {

namespace {

constexpr double kAttackSeconds = 0.25, kHalfWindow = 0.1;

double loudnessBetween(std::span<const float> note, double rate, double from, double to) {
  const auto a = static_cast<size_t>(from * rate);
  const auto b = std::min(note.size(), static_cast<size_t>(to * rate));
  // A note that ends before the window starts counts as -120 rather than asking for an impossible
  // subspan.
  return a < b ? kWeightedLoudness(note.subspan(a, b - a)) : -120;
}

// Level over the window around `moment`, relative to the attack.
double levelAt(std::span<const float> note, double rate, double attack, double moment) {
  return loudnessBetween(note, rate, moment - kHalfWindow, moment + kHalfWindow) - attack;
}

struct Anchor {
  int key;
  DecayLevels db;
};
// Voiced like a real grand's decay, a little shorter in the middle so that
// the notes of a quick scale stay apart.
constexpr std::array<Anchor, 8> kAnchors = {{{1, {-5.5, -9.5, -16.5}},
                                             {16, {-8, -13, -22}},
                                             {28, {-9, -15, -25}},
                                             {40, {-10, -17, -27.5}},
                                             {52, {-11.5, -20, -31}},
                                             {64, {-15, -25, -37}},
                                             {76, {-21, -33, -48}},
                                             {88, {-30, -42, -55}}}};

}  // namespace

DecayLevels decayLevels(std::span<const float> note, double rate) {
  const double attack = loudnessBetween(note, rate, 0, kAttackSeconds);
  DecayLevels out{};
  for (size_t i = 0; i < out.size(); ++i) out[i] = levelAt(note, rate, attack, kDecayMoments[i]);
  return out;
}

double decayCurveAt(const DecayLevels& curve, double seconds) {
  const size_t i = seconds < kDecayMoments[1] ? 0 : 1;
  const double u = (seconds - kDecayMoments[i]) / (kDecayMoments[i + 1] - kDecayMoments[i]);
  return curve[i] + (curve[i + 1] - curve[i]) * u;
}

DecayLevels decayTarget(int key) {
  key = std::clamp(key, kAnchors.front().key, kAnchors.back().key);
  // i stops at 6 at the latest, so i + 1 is still an anchor. Key 34 lies halfway between 28 and
  // 40, so it gets -9.5, -16 and -26.25.
  size_t i = 0;
  while (i + 2 < kAnchors.size() && kAnchors[i + 1].key < key) ++i;
  const Anchor& a = kAnchors[i];
  const Anchor& b = kAnchors[i + 1];
  const double u = static_cast<double>(key - a.key) / (b.key - a.key);
  DecayLevels out{};
  for (size_t m = 0; m < out.size(); ++m) out[m] = a.db[m] + (b.db[m] - a.db[m]) * u;
  return out;
}

double DecayGains::at(double seconds) const {
  if (seconds <= kAttackSeconds) return 0;
  if (seconds <= kGainFrom) return db[0] * (seconds - kAttackSeconds) / (kGainFrom - kAttackSeconds);
  const double x = (seconds - kGainFrom) / kGainStep;
  const auto i = static_cast<size_t>(x);
  if (i + 1 >= db.size()) return db.back();
  return db[i] + (db[i + 1] - db[i]) * (x - static_cast<double>(i));
}

DecayGains fitDecay(const std::vector<float>& note, double rate, const DecayLevels& target) {
  DecayGains gains;
  // The gain moves slowly next to the K-weighting's memory: weighting the
  // note once and scaling it is as good as weighting each shaped note.
  const std::vector<double> weighted = kWeighted(note);
  const double attack = loudnessBetween(note, rate, 0, kAttackSeconds);
  std::vector<double> sums(weighted.size() + 1, 0.0), miss(kGainPoints);
  const auto half = static_cast<long>(kHalfWindow / kGainStep + 0.5);
  for (int round = 0; round < 20; ++round) {
    for (size_t i = 0; i < weighted.size(); ++i) {
      const double y = weighted[i] * fromDb(gains.at(i / rate));
      sums[i + 1] = sums[i] + y * y;
    }
    double worst = 0;
    for (size_t j = 0; j < kGainPoints; ++j) {
      const double t = kGainFrom + kGainStep * j;
      const auto a = static_cast<size_t>((t - kHalfWindow) * rate);
      const auto b = std::min(weighted.size(), static_cast<size_t>((t + kHalfWindow) * rate));
      const double level = -0.691 + 10 * std::log10(std::max((sums[b] - sums[a]) / (b - a), 1e-24));
      miss[j] = decayCurveAt(target, t) - (level - attack);
      worst = std::max(worst, std::abs(miss[j]));
    }
    if (worst < 0.1) break;
    // Corrected by the misses averaged over the same 200 ms: the gain stays
    // as smooth as what it answers, and the rounds converge.
    // (Narrower towards the ends, where the window cannot reach as far.)
    const long last = static_cast<long>(kGainPoints) - 1;
    for (long j = 0; j <= last; ++j) {
      const long reach = std::min({half, j, last - j});
      double sum = 0;
      for (long k = j - reach; k <= j + reach; ++k) sum += miss[k];
      gains.db[j] = std::clamp(gains.db[j] + sum / (2 * reach + 1), -30.0, 24.0);
    }
  }
  return gains;
}

}  // namespace trillora::sound
