#include "practice/pitchtracker.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace trillora {

namespace {

constexpr int kDecimation = 4;
constexpr int kFirTaps = 8 * kDecimation + 1;
// A hop belongs to the sound under way while it is no more than 20 dB below
// the newest one: quieter than that, it is the silence before an onset.
constexpr float kOnsetRatio = 0.1f;
// A dip at twice the chosen period replaces it only when it is clearly deeper
// (under half, normalised and plain), and only a dip this doubtful.
constexpr float kDeeperFactor = 0.5f, kDoubtfulDip = 0.04f;
// A reading this close to the last one carries on the same note.
constexpr float kSameNoteCents = 100;
// A reading this close to an octave from the last one is checked by the guard.
constexpr float kOctaveSlackCents = 150;
constexpr int kOctaveInsistHops = 3;
// Beyond this from the last reading (more than a tritone) a reading must be clean.
constexpr float kFarJumpCents = 600;
// The most aperiodic a reading may be that leaps an octave from the last one.
constexpr float kCleanLeap = 0.1f;
// How far over the threshold a dip at half the chosen lag may lie and still win.
constexpr float kJustMissed = 0.03f;
// Without a dip under the threshold, the first dip this close to the deepest.
constexpr float kNearlyAsDeep = 0.08f;
// A voiced run begins only on a reading this periodic (and goes on while
// readings stay under the voicing limit).
constexpr float kOnsetVoicing = 0.2f;
// A dip at half the lag is the period when it is as deep at the full rate
// as this (a multiple of a period is never truly deeper than the period).
// It is looked at when its coarse dip is under kGridMissLimit.
constexpr float kAsDeep = 2.f, kAsDeepSlack = 0.002f, kGridMissLimit = 0.6f;
// How long the last reading is remembered for the octave guard: 50 ms.
constexpr int kGuardMemoryHops = 10;

// The products the difference function is made of, r[k] = Σ s[i] · s[i + lag]
// over i < len − lag, for lags firstLag .. firstLag + count − 1: the one loop
// the tracker spends its time in. Eight neighbouring lags share each load of
// s[i], four such groups run side by side; built for AVX2 beside the
// baseline and picked at load time by the CPU.
using Lanes = float __attribute__((vector_size(32)));

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void correlate(const float* s, int len, int firstLag, int count, float* r) {
  auto load = [](const float* p) {
    Lanes v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
  };
  // The terms every lag of a group has, then each lag's own last few.
  auto finish = [&](const Lanes& acc, int lag0, int common, float* out) {
    for (int k = 0; k < 8; ++k) {
      float v = acc[k];
      for (int i = common; i < len - lag0 - k; ++i) v += s[i] * s[i + lag0 + k];
      out[k] = v;
    }
  };
  int done = 0;
  for (; done + 32 <= count; done += 32) {
    const int lag0 = firstLag + done, common = len - lag0 - 31;
    Lanes a0{}, a1{}, a2{}, a3{};
    for (int i = 0; i < common; ++i) {
      const float x = s[i];
      const float* y = s + i + lag0;
      a0 += x * load(y);
      a1 += x * load(y + 8);
      a2 += x * load(y + 16);
      a3 += x * load(y + 24);
    }
    finish(a0, lag0, common, r + done);
    finish(a1, lag0 + 8, common, r + done + 8);
    finish(a2, lag0 + 16, common, r + done + 16);
    finish(a3, lag0 + 24, common, r + done + 24);
  }
  for (; done + 8 <= count; done += 8) {
    const int lag0 = firstLag + done, common = len - lag0 - 7;
    Lanes a0{}, a1{};
    int i = 0;
    for (; i + 1 < common; i += 2) {
      a0 += s[i] * load(s + i + lag0);
      a1 += s[i + 1] * load(s + i + 1 + lag0);
    }
    for (; i < common; ++i) a0 += s[i] * load(s + i + lag0);
    finish(a0 + a1, lag0, common, r + done);
  }
  for (; done < count; ++done) {
    const int lag = firstLag + done;
    float v = 0;
    for (int i = 0; i < len - lag; ++i) v += s[i] * s[i + lag];
    r[done] = v;
  }
}

// Σ s[i]² for i < n.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
double sumOfSquares(const float* s, int n) {
  Lanes a0{}, a1{};
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    Lanes x, y;
    __builtin_memcpy(&x, s + i, sizeof x);
    __builtin_memcpy(&y, s + i + 8, sizeof y);
    a0 += x * x;
    a1 += y * y;
  }
  double total = 0;
  for (; i < n; ++i) total += double(s[i]) * s[i];
  const Lanes a = a0 + a1;
  for (int k = 0; k < 8; ++k) total += a[k];
  return total;
}

// Counts of lags worked out in groups of eight: a few more than asked cost
// nothing, where the segment has room for them.
int inEights(int count, int room) { return std::min(room, (count + 7) / 8 * 8); }

// Σ a[i] · b[i] for the decimating filter.
float dot(const float* a, const float* b, int n) {
  float acc = 0;
  for (int i = 0; i < n; ++i) acc += a[i] * b[i];
  return acc;
}

// Appends to a linear buffer that keeps at least `keep` of its newest samples
// when it runs full.
void append(std::vector<float>& buffer, int& len, int keep, float value) {
  if (len == static_cast<int>(buffer.size())) {
    std::copy(buffer.end() - keep, buffer.end(), buffer.begin());
    len = keep;
  }
  buffer[static_cast<size_t>(len++)] = value;
}

}  // namespace

float centsBetween(float hz, float reference) { return 1200.f * std::log2(hz / reference); }

float keyOfHz(float hz) { return 49.f + 12.f * std::log2(hz / 440.f); }

PitchTracker::PitchTracker() : PitchTracker(Options{}) {}

PitchTracker::PitchTracker(Options options) : o_(options) {
  o_.hop = std::max(kDecimation, o_.hop / kDecimation * kDecimation);
  o_.window = std::max(2 * o_.hop, o_.window / o_.hop * o_.hop);
  full_.assign(static_cast<size_t>(2 * o_.window + o_.hop), 0.f);
  coarse_.assign(full_.size() / kDecimation, 0.f);
  hopLevels_.assign(static_cast<size_t>(o_.window / o_.hop), 0.f);
  const int coarseWindow = o_.window / kDecimation;
  prefix_.assign(static_cast<size_t>(o_.window + 1), 0.0);
  diff_.assign(static_cast<size_t>(coarseWindow + 2), 0.f);
  cmnd_.assign(static_cast<size_t>(coarseWindow + 2), 1.f);
  products_.assign(static_cast<size_t>(coarseWindow + 16), 0.f);

  // A windowed-sinc low-pass (Blackman) under the decimated Nyquist frequency.
  firTaps_.resize(kFirTaps);
  const double cutoff = 0.45 / kDecimation;
  double sum = 0;
  for (int i = 0; i < kFirTaps; ++i) {
    const double x = i - kFirTaps / 2;
    const double sinc = x == 0 ? 2 * cutoff : std::sin(2 * std::numbers::pi * cutoff * x) / (std::numbers::pi * x);
    const double w = 0.42 - 0.5 * std::cos(2 * std::numbers::pi * i / (kFirTaps - 1)) +
                     0.08 * std::cos(4 * std::numbers::pi * i / (kFirTaps - 1));
    firTaps_[static_cast<size_t>(i)] = static_cast<float>(sinc * w);
    sum += sinc * w;
  }
  for (float& t : firTaps_) t = static_cast<float>(t / sum);
  reset(0);
}

void PitchTracker::reset(int64_t nextFrame) {
  framesIn_ = nextFrame;
  sinceHop_ = 0;
  phase_ = 0;
  std::fill(full_.begin(), full_.end(), 0.f);
  std::fill(coarse_.begin(), coarse_.end(), 0.f);
  // The buffers start full of silence, so the filter and the segment never
  // read before their beginning.
  fullLen_ = o_.window + kFirTaps;
  coarseLen_ = o_.window / kDecimation;
  std::fill(hopLevels_.begin(), hopLevels_.end(), 0.f);
  hopEnergy_ = 0;
  recentCount_ = 0;
  lastHz_ = 0;
  unvoicedRun_ = 100;
  octaveInsist_ = 0;
}

void PitchTracker::process(const float* samples, int n, std::vector<PitchReading>& out) {
  const int keepFull = o_.window + kFirTaps, keepCoarse = o_.window / kDecimation;
  for (int i = 0; i < n; ++i) {
    const float x = std::isfinite(samples[i]) ? samples[i] : 0.f;
    append(full_, fullLen_, keepFull, x);
    hopEnergy_ += double(x) * x;
    ++framesIn_;
    if (++phase_ == kDecimation) {
      phase_ = 0;
      // The newest kFirTaps samples, oldest first, against the (symmetric) kernel.
      append(coarse_, coarseLen_, keepCoarse, dot(&full_[static_cast<size_t>(fullLen_ - kFirTaps)], firTaps_.data(), kFirTaps));
    }
    if (++sinceHop_ == o_.hop) {
      sinceHop_ = 0;
      analyseHop(out);
    }
  }
}

void PitchTracker::differenceCoarse(int len, int maxLag) {
  const float* s = &coarse_[static_cast<size_t>(coarseLen_ - len)];
  prefix_[0] = 0;
  for (int i = 0; i < len; ++i) prefix_[static_cast<size_t>(i + 1)] = prefix_[static_cast<size_t>(i)] + double(s[i]) * s[i];
  cmnd_[0] = 1;
  correlate(s, len, 1, inEights(maxLag + 1, len - 8), products_.data());
  double running = 0;
  for (int lag = 1; lag <= maxLag + 1; ++lag) {
    const int terms = len - lag;
    // Σ (s[i] − s[i+lag])² = the energies of both spans less twice their product.
    const double d = (prefix_[static_cast<size_t>(terms)] - prefix_[0]) +
                     (prefix_[static_cast<size_t>(len)] - prefix_[static_cast<size_t>(lag)]) -
                     2.0 * products_[static_cast<size_t>(lag - 1)];
    // Per term: segments of different length compare fairly.
    const double dn = std::max(0.0, d) / terms;
    diff_[static_cast<size_t>(lag)] = static_cast<float>(dn);
    running += dn;
    cmnd_[static_cast<size_t>(lag)] = running > 0 ? static_cast<float>(dn * lag / running) : 1.f;
  }
}

int PitchTracker::localMinimum(int lag, int minLag, int maxLag) const {
  while (lag + 1 <= maxLag && cmnd_[static_cast<size_t>(lag + 1)] < cmnd_[static_cast<size_t>(lag)]) ++lag;
  while (lag - 1 >= minLag && cmnd_[static_cast<size_t>(lag - 1)] < cmnd_[static_cast<size_t>(lag)]) --lag;
  return lag;
}

int PitchTracker::chooseLag(int minLag, int maxLag) const {
  for (int lag = minLag; lag <= maxLag; ++lag) {
    if (cmnd_[static_cast<size_t>(lag)] >= o_.threshold) continue;
    const int chosen = localMinimum(lag, minLag, maxLag);
    // A dip at half the lag that only just missed the threshold is the
    // period: the one chosen is its double (an octave low), a shade deeper.
    if (chosen / 2 >= minLag + 1) {
      const int half = localMinimum(chosen / 2, minLag, maxLag);
      const float h = cmnd_[static_cast<size_t>(half)], c = cmnd_[static_cast<size_t>(chosen)];
      if (std::abs(2 * half - chosen) <= 2 && h < o_.threshold + kJustMissed && h < c + kJustMissed) return half;
    }
    return chosen;
  }
  // No dip passes: the deepest, or rather the first dip nearly as deep, since
  // a multiple of the period is often a shade deeper than the period itself.
  int best = minLag;
  for (int lag = minLag; lag <= maxLag; ++lag)
    if (cmnd_[static_cast<size_t>(lag)] < cmnd_[static_cast<size_t>(best)]) best = lag;
  const float nearlyAsDeep = cmnd_[static_cast<size_t>(best)] + kNearlyAsDeep;
  for (int lag = minLag + 1; lag < best; ++lag) {
    const float v = cmnd_[static_cast<size_t>(lag)];
    if (v <= nearlyAsDeep && v <= cmnd_[static_cast<size_t>(lag - 1)] && v <= cmnd_[static_cast<size_t>(lag + 1)]) return lag;
  }
  return best;
}

PitchTracker::Dip PitchTracker::refinePeriod(int coarseLag, int len48) {
  const float* s = &full_[static_cast<size_t>(fullLen_ - len48)];
  // Where the coarse parabola puts the period, at the full rate.
  const float a = cmnd_[static_cast<size_t>(coarseLag - 1)], b = cmnd_[static_cast<size_t>(coarseLag)],
              c = cmnd_[static_cast<size_t>(coarseLag + 1)];
  const float denom = a - 2 * b + c;
  const float shift = denom > 0 ? std::clamp(0.5f * (a - c) / denom, -0.5f, 0.5f) : 0.f;
  const int centre = static_cast<int>(std::lround((coarseLag + shift) * kDecimation));
  const int maxLag = len48 / 2;
  const int lo = std::max(2, centre - kDecimation), hi = std::min(maxLag - 1, centre + kDecimation);
  if (lo >= hi) return {static_cast<float>((coarseLag + shift) * kDecimation), 1.f};

  std::array<double, 4 * kDecimation + 16> values{};
  std::array<float, 4 * kDecimation + 16> products{};
  const int first = std::max(1, lo - 1), last = std::min(maxLag, hi + 1);
  correlate(s, len48, first, inEights(last - first + 1, len48 - 8 - first), products.data());
  // The energies of both spans for each lag: everything but the last `lag`
  // samples, and everything but the first; one sum, then a sample at a time.
  const double total = sumOfSquares(s, len48);
  double head = sumOfSquares(s, first), tail = sumOfSquares(s + len48 - first, first);
  for (int lag = first; lag <= last; ++lag) {
    const int terms = len48 - lag;
    const double d = (total - tail) + (total - head) - 2.0 * products[static_cast<size_t>(lag - first)];
    values[static_cast<size_t>(lag - first)] = std::max(0.0, d) / terms;
    head += double(s[lag]) * s[lag];
    tail += double(s[len48 - 1 - lag]) * s[len48 - 1 - lag];
  }
  int best = lo;
  for (int lag = lo; lag <= hi; ++lag)
    if (values[static_cast<size_t>(lag - first)] < values[static_cast<size_t>(best - first)]) best = lag;
  const double l = values[static_cast<size_t>(best - 1 - first)], m = values[static_cast<size_t>(best - first)],
               r = values[static_cast<size_t>(best + 1 - first)];
  const double den = l - 2 * m + r;
  const double off = den > 0 ? std::clamp(0.5 * (l - r) / den, -0.5, 0.5) : 0.0;
  // The parabola's floor, against the segment's mean square (twice it is
  // the difference of two unrelated stretches).
  const double floor = std::max(0.0, m - 0.25 * (l - r) * off);
  const double meanSquare = total / len48;
  return {static_cast<float>(best + off), meanSquare > 0 ? static_cast<float>(floor / (2 * meanSquare)) : 1.f};
}

PitchTracker::Estimate PitchTracker::estimate() {
  Estimate e;
  const float gate = std::pow(10.f, o_.gateDb / 20.f);
  const int hops = static_cast<int>(hopLevels_.size());
  const float newest = hopLevels_.back();
  // The segment: the newest hops back to the onset of the sound under way.
  const float floor = std::max(gate, newest * kOnsetRatio);
  int segmentHops = 0;
  while (segmentHops < hops && hopLevels_[static_cast<size_t>(hops - 1 - segmentHops)] >= floor) ++segmentHops;
  const int len48 = segmentHops * o_.hop, len = len48 / kDecimation;
  const int coarseRate = o_.rate / kDecimation;
  const int minLag = std::max(2, static_cast<int>(std::floor(coarseRate / o_.maxHz)));
  const int maxLag = std::min(static_cast<int>(std::ceil(coarseRate / o_.minHz)), len / 2 - 1);
  if (maxLag < minLag + 2) return e;  // too short yet to hold two periods of any voice

  differenceCoarse(len, maxLag);
  int lag = chooseLag(minLag, maxLag);
  auto near = [&](int at) { return localMinimum(std::clamp(at, minLag, maxLag), minLag, maxLag); };
  auto cm = [&](int l) { return cmnd_[static_cast<size_t>(l)]; };

  // The coarse grid can miss a short period's floor by half a sample, and
  // with strong upper harmonics (an /i/ high up) that makes the dip shallow
  // while its double, landing nearer the grid, looks deeper: at the full rate
  // the two are as deep, and then the shorter is the period.
  float gridMissed = 1;
  while (lag / 2 >= minLag + 1) {
    const int half = near(lag / 2);
    if (std::abs(2 * half - lag) > 2 || cm(half) >= kGridMissLimit) break;
    const float halfDepth = refinePeriod(half, len48).depth, depth = refinePeriod(lag, len48).depth;
    if (halfDepth > kAsDeep * depth + kAsDeepSlack) break;
    // As periodic as its double showed.
    gridMissed = std::min(cm(lag), gridMissed);
    lag = half;
  }

  // A first dip at half the period (strong even harmonics) reads an octave
  // high: the dip at twice the lag wins when it is clearly the deeper one,
  // judged on the plain difference too (the normalised one's running mean is
  // pulled down at short lags by low rumble, pink noise, which makes every
  // longer lag look deeper than it is). Not for a dip already clean, nor
  // where the reading carries on from the last one: a voice that was there a
  // hop ago has not dropped an octave.
  const float coarseHz = static_cast<float>(coarseRate) / static_cast<float>(lag);
  const bool continues = lastHz_ > 0 && std::fabs(centsBetween(coarseHz, lastHz_)) < kSameNoteCents;
  if (!continues && 2 * lag + 1 <= maxLag) {
    const int twice = near(2 * lag);
    // The coarse grid can miss a short period's floor by a third of a
    // sample, where its double lands nearer: only the dips at the full rate
    // say which is truly the deeper.
    if (cm(lag) >= kDoubtfulDip && cm(twice) < kDeeperFactor * cm(lag) &&
        diff_[static_cast<size_t>(twice)] < kDeeperFactor * diff_[static_cast<size_t>(lag)] &&
        refinePeriod(twice, len48).depth < kDeeperFactor * refinePeriod(lag, len48).depth)
      lag = twice;
  }
  // An octave from the last reading: the old octave, while it is still
  // periodic, until the new one has insisted for a few hops; a leap is taken
  // only from a clean reading (a breathy release or a creak reads an octave
  // low as easily as anything).
  bool leap = false;
  if (lastHz_ > 0) {
    const float hz = static_cast<float>(coarseRate) / static_cast<float>(lag);
    const float jump = centsBetween(hz, lastHz_);
    int other = 0;
    if (std::fabs(jump - 1200) < kOctaveSlackCents) {
      leap = true;
      if (2 * lag + 1 <= maxLag) other = near(2 * lag);
    } else if (std::fabs(jump + 1200) < kOctaveSlackCents) {
      leap = true;
      if (lag / 2 >= minLag + 1) other = near(lag / 2);
    }
    if (!leap && std::fabs(jump) > kFarJumpCents) {
      // A jump to another harmonic (a twelfth, two octaves) is believed only
      // from a clean reading too.
      if (cm(lag) >= kCleanLeap) return e;
      recentCount_ = 0;
      octaveInsist_ = 0;
    } else if (!leap) {
      octaveInsist_ = 0;
    } else if (other && cm(other) < o_.voicing && octaveInsist_ + 1 < kOctaveInsistHops) {
      ++octaveInsist_;
      lag = other;
      leap = false;
    } else if (cm(lag) >= kCleanLeap) {
      return e;  // neither octave can be trusted: unvoiced
    } else {
      octaveInsist_ = 0;
      recentCount_ = 0;  // a real leap: the smoothing starts anew on it
    }
  }
  if (lag <= minLag - 1 || lag + 1 > maxLag + 1) return e;
  e.aperiodicity = std::min(cm(lag), gridMissed);
  if (e.aperiodicity > (unvoicedRun_ > 0 ? kOnsetVoicing : o_.voicing)) return e;
  const float period = refinePeriod(lag, len48).period;
  if (!(period > 0)) return e;
  e.found = true;
  e.hz = static_cast<float>(o_.rate) / period;
  return e;
}

float PitchTracker::smooth(float hz) {
  // The median of the last three voiced readings, in cents.
  const float cents = centsBetween(hz, 440.f);
  if (recentCount_ < 3) {
    recentCents_[static_cast<size_t>(recentCount_++)] = cents;
  } else {
    recentCents_[0] = recentCents_[1];
    recentCents_[1] = recentCents_[2];
    recentCents_[2] = cents;
  }
  float m = cents;
  if (recentCount_ == 2) {
    m = 0.5f * (recentCents_[0] + recentCents_[1]);
  } else if (recentCount_ == 3) {
    const float a = recentCents_[0], b = recentCents_[1], c = recentCents_[2];
    m = std::max(std::min(a, b), std::min(std::max(a, b), c));
  }
  return 440.f * std::exp2(m / 1200.f);
}

void PitchTracker::analyseHop(std::vector<PitchReading>& out) {
  PitchReading r;
  r.frame = framesIn_ - o_.hop / 2;
  const float level = static_cast<float>(std::sqrt(hopEnergy_ / o_.hop));
  hopEnergy_ = 0;
  std::rotate(hopLevels_.begin(), hopLevels_.begin() + 1, hopLevels_.end());
  hopLevels_.back() = level;
  r.level = level;

  const float gate = std::pow(10.f, o_.gateDb / 20.f);
  Estimate e;
  if (level >= gate) e = estimate();
  r.aperiodicity = e.aperiodicity;
  if (e.found) {
    if (unvoicedRun_ > 0) recentCount_ = 0;
    r.voiced = true;
    r.rawHz = e.hz;
    r.hz = smooth(e.hz);
    lastHz_ = r.hz;
    unvoicedRun_ = 0;
  } else {
    ++unvoicedRun_;
    octaveInsist_ = 0;
    if (unvoicedRun_ > kGuardMemoryHops) lastHz_ = 0;
  }
  out.push_back(r);
}

}  // namespace trillora
