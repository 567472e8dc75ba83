/*
 * Measures how far a note has fallen below its attack at three moments, interpolates the fall
 * wanted for a key between anchor keys, and finds the gain curve that leads from one to the other.
 * fitDecay closes the loop: it shapes the note through DecayGains::at, measures the result with
 * decayLevels and corrects the gains by what is still missing.
 */
#include "piano_decay.h"

#include <algorithm>
#include <cmath>

#include "levels.h"

namespace trillora::sound {

namespace {

constexpr double kAttackSeconds = 0.25;
// The window each moment is measured over: wider later, where the unison
// strings' beating makes the level wave.
constexpr std::array<std::array<double, 2>, 3> kWindows = {{{0.4, 0.6}, {0.75, 1.25}, {1.9, 2.5}}};

double loudnessBetween(std::span<const float> note, double rate, double from, double to) {
  const auto a = static_cast<size_t>(from * rate);
  const auto b = std::min(note.size(), static_cast<size_t>(to * rate));
  // A note that ends before the window starts counts as -120 rather than asking for an impossible
  // subspan.
  return a < b ? kWeightedLoudness(note.subspan(a, b - a)) : -120;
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
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = loudnessBetween(note, rate, kWindows[i][0], kWindows[i][1]) - attack;
  return out;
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
  double t0 = kAttackSeconds, g0 = 0;
  for (size_t i = 0; i < db.size(); ++i) {
    // With db[0] = -4, 0.375 s is halfway from 0.25 to 0.5 and gets -2 dB.
    if (seconds <= kDecayMoments[i]) return g0 + (db[i] - g0) * (seconds - t0) / (kDecayMoments[i] - t0);
    t0 = kDecayMoments[i];
    g0 = db[i];
  }
  return db.back();
}

DecayGains fitDecay(const std::vector<float>& note, double rate, const DecayLevels& target) {
  DecayGains gains;
  std::vector<float> shaped(note.size());
  for (int round = 0; round < 6; ++round) {
    for (size_t i = 0; i < note.size(); ++i) shaped[i] = note[i] * static_cast<float>(fromDb(gains.at(i / rate)));
    const DecayLevels measured = decayLevels(shaped, rate);
    double worst = 0;
    for (size_t m = 0; m < gains.db.size(); ++m) {
      const double miss = target[m] - measured[m];
      worst = std::max(worst, std::abs(miss));
      // Each round shapes the original note afresh, so the miss adds to the gains so far. The gain
      // slopes within the windows, so one correction seldom lands exactly.
      gains.db[m] = std::clamp(gains.db[m] + miss, -30.0, 15.0);
    }
    if (worst < 0.1) break;
  }
  return gains;
}

}  // namespace trillora::sound
