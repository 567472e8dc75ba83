#include "voice_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>

#include "filters.h"
#include "glottal_source.h"

namespace trillora::sound {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

double smoothstep(double u) {
  u = std::clamp(u, 0.0, 1.0);
  return u * u * (3 - 2 * u);
}

// Formants above F5 stay put; without them a cascade at 48 kHz would sound
// dull above 5 kHz.
std::array<double, 3> fixedFormants(Gender g) {
  return g == Gender::male ? std::array<double, 3>{4950, 5900, 7000} : std::array<double, 3>{5500, 6500, 7600};
}

// Articulation at time t: a smooth glide between the surrounding keyframes.
class ArticulationTrack {
 public:
  explicit ArticulationTrack(const std::vector<Keyframe>& frames) : frames_(frames) {}
  Articulation at(double t) {
    if (frames_.empty()) return {};
    if (t <= frames_.front().time) return frames_.front().articulation;
    if (t >= frames_.back().time) return frames_.back().articulation;
    while (index_ + 1 < frames_.size() && frames_[index_ + 1].time <= t) ++index_;
    while (index_ > 0 && frames_[index_].time > t) --index_;
    const auto& a = frames_[index_];
    const auto& b = frames_[index_ + 1];
    double span = b.time - a.time;
    return span <= 0 ? b.articulation : blend(a.articulation, b.articulation, smoothstep((t - a.time) / span));
  }

 private:
  const std::vector<Keyframe>& frames_;
  size_t index_ = 0;
};

// A slow random wander made of a few sines; with a loop period their
// frequencies are whole multiples of it.
class Wander {
 public:
  Wander(std::mt19937& random, double loopSeconds, std::array<double, 3> hz) {
    std::uniform_real_distribution<double> phase(0, kTwoPi);
    for (int i = 0; i < 3; ++i) {
      hz_[i] = loopSeconds > 0 ? std::max(1.0, std::round(hz[i] * loopSeconds)) / loopSeconds : hz[i];
      phase_[i] = phase(random);
    }
  }
  // Roughly -1 to 1.
  double at(double t) const {
    return 0.5 * std::sin(kTwoPi * hz_[0] * t + phase_[0]) + 0.3 * std::sin(kTwoPi * hz_[1] * t + phase_[1]) +
           0.2 * std::sin(kTwoPi * hz_[2] * t + phase_[2]);
  }

 private:
  std::array<double, 3> hz_{}, phase_{};
};

// Time of the last pitch change at or before t (vibrato settles in after it).
double lastPitchChange(const Performance& p, double t) {
  double last = p.notes.empty() ? 0 : p.notes.front().start;
  for (size_t i = 0; i < p.notes.size(); ++i) {
    if (p.notes[i].start > t) break;
    bool changes = i == 0 || std::abs(p.notes[i].key - p.notes[i - 1].key) > 0.01 ||
                   p.notes[i].start - p.notes[i - 1].end > 0.02;
    if (changes) last = p.notes[i].start;
  }
  return last;
}

// Scoop: a sung onset starts a little flat and settles within ~100 ms.
double onsetScoop(const Performance& p, double t) {
  for (size_t i = 0; i < p.notes.size(); ++i) {
    const auto& n = p.notes[i];
    bool fresh = i == 0 || n.start - p.notes[i - 1].end > 0.02;
    if (fresh && t >= n.start - 0.2 && t < n.end) return -0.35 * std::exp(-std::max(0.0, t - n.start) / 0.045);
  }
  return 0;
}

}  // namespace

double plannedKey(const Performance& p, double t) {
  if (p.notes.empty()) return 40;
  const auto& notes = p.notes;
  size_t i = 0;
  while (i + 1 < notes.size() && notes[i + 1].start <= t) ++i;
  double key = notes[i].key;
  // Glide across a legato boundary, centred on it.
  const double half = p.glideSeconds / 2;
  if (i + 1 < notes.size() && notes[i + 1].start - notes[i].end < 0.02 && t > notes[i + 1].start - half) {
    key = notes[i].key + (notes[i + 1].key - notes[i].key) * smoothstep((t - (notes[i + 1].start - half)) / p.glideSeconds);
  } else if (i > 0 && notes[i].start - notes[i - 1].end < 0.02 && t < notes[i].start + half) {
    key = notes[i - 1].key + (notes[i].key - notes[i - 1].key) * smoothstep((t - (notes[i].start - half)) / p.glideSeconds);
  }
  return key;
}

std::vector<float> renderVoice(const Performance& performance, const Singer& singer, const RenderOptions& options) {
  const double rate = options.rate;
  const auto total = static_cast<size_t>(performance.seconds * rate);
  std::vector<float> out(total);
  std::mt19937 random(singer.seed * 7919u + 17u);
  std::normal_distribution<double> gauss(0.0, 1.0);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);

  GlottalSource source(rate, singer.jitter, singer.shimmer, singer.seed);
  ArticulationTrack track(performance.frames);
  Wander drift(random, options.loopSeconds, {0.31, 0.83, 1.7});
  Wander vibratoDepth(random, options.loopSeconds, {0.23, 0.61, 1.1});
  Wander vibratoSpeed(random, options.loopSeconds, {0.17, 0.47, 0.9});
  double vibratoRate = singer.vibratoRate;
  if (options.loopSeconds > 0)
    vibratoRate = std::round(vibratoRate * options.loopSeconds) / options.loopSeconds;
  const double rateWobble = options.loopSeconds > 0 ? 0.0 : 0.04;

  std::array<Resonator, kFormants> formant;
  std::array<Resonator, 3> upper;
  const auto upperHz = fixedFormants(singer.gender);
  for (int i = 0; i < 3; ++i) upper[i].tune(upperHz[i], 400 + 200 * i, rate);
  AntiResonator nasalZero;
  BandPass frication, puffFilter;
  // A finite cascade falls away steeply above its last formant, where a real
  // tract (formants every kHz or so) passes the source on: this path does.
  HighPass presence;
  presence.tune(5000, rate);
  OnePole presenceTop1, presenceTop2;  // ... and lets it fade higher up
  presenceTop1.lowPass(6000, rate);
  presenceTop2.lowPass(9000, rate);
  OnePole breathLow, muffle, dcBlock, tilt;
  breathLow.lowPass(400, rate);
  dcBlock.lowPass(35, rate);
  tilt.lowPass(singer.tiltHz, rate);

  double vibratoPhase = 0;
  double flutterPhase = 0, flutterSpeed = 1, flutterClosedJitter = 1, puffEnvelope = 0;
  const double puffDecay = std::exp(-1.0 / (0.006 * rate));
  Articulation a;
  for (size_t n = 0; n < total; ++n) {
    const double t = n / rate;
    if (n % 8 == 0) {
      a = track.at(t);
      for (int i = 0; i < kFormants; ++i) formant[i].tune(a.tract.hz[i], a.tract.bandwidth[i], rate);
      nasalZero.tune(a.nasalZeroHz, a.nasalZeroBandwidth, rate);
      frication.tune(a.fricationHz, a.fricationBandwidth, rate);
      puffFilter.tune(a.flutterPuffHz, a.flutterPuffHz, rate);
    }

    // Pitch: the plan, the onset scoop, vibrato once the note has settled, drift.
    double settled = smoothstep((t - lastPitchChange(performance, t) - 0.2) / 0.45);
    vibratoPhase += kTwoPi * vibratoRate * (1 + rateWobble * vibratoSpeed.at(t)) / rate;
    double cents = singer.vibratoCents * settled * (1 + 0.15 * vibratoDepth.at(t)) * std::sin(vibratoPhase) +
                   singer.driftCents * drift.at(t) + singer.detuneCents;
    double key = plannedKey(performance, t) + onsetScoop(performance, t) + cents / 100;
    double hz = 440.0 * std::pow(2.0, (key - 49) / 12);

    // Source: pulses, a softer and more open glottis when quiet, and breath.
    double oq = singer.openQuotient + 0.12 * (1 - std::clamp(a.voice, 0.0, 1.0));
    double voiced = tilt.run(source.next(hz, oq, a.voice));
    double noise = gauss(random);
    double breath = noise - breathLow.run(noise);  // high-passed
    // Breath is pulsed by the folds while they vibrate, steady when they rest.
    double pulsing = std::clamp(a.voice * 4, 0.0, 1.0) * (source.open() ? 0.0 : 0.55);
    double excitation = voiced + breath * a.breath * (1 - pulsing);

    // Tract.
    double x = excitation;
    if (a.nasal > 0) x += a.nasal * (nasalZero.run(x) - x);
    else nasalZero.run(x);
    for (auto& r : formant) x = r.run(x);
    for (auto& r : upper) x = r.run(x);
    x += presenceTop2.run(presenceTop1.run(presence.run(excitation))) * 0.35 * (1 - 0.8 * a.nasal);
    x += frication.run(uniform(random)) * a.frication;

    // Flutter: lips or tongue tip closing many times a second.
    if (a.flutter > 0) {
      flutterPhase += a.flutterRate * flutterSpeed / rate;
      double closed = std::clamp(a.flutterClosed * flutterClosedJitter, 0.1, 0.8);
      double before = flutterPhase - a.flutterRate * flutterSpeed / rate;
      if (before < closed && flutterPhase >= closed) puffEnvelope = 1;  // the passage bursts open
      if (flutterPhase >= 1) {
        flutterPhase -= 1;
        flutterSpeed = 1 + 0.08 * gauss(random);
        flutterClosedJitter = 1 + 0.1 * gauss(random);
      }
      // Closing and opening take time; in between the passage stays shut.
      double bump = flutterPhase < closed ? std::sqrt(std::sin(std::numbers::pi * flutterPhase / closed)) : 0;
      double shut = a.flutter * bump;
      muffle.lowPass(a.flutterMuffleHz + (9000 - a.flutterMuffleHz) * (1 - shut), rate);
      x = muffle.run(x) * (1 - 0.95 * shut);
      x += puffFilter.run(uniform(random)) * a.flutterPuff * puffEnvelope * (1 + a.voice);
    } else {
      muffle.lowPass(9000, rate);
      muffle.run(x);
    }
    puffEnvelope *= puffDecay;

    out[n] = static_cast<float>(x - dcBlock.run(x));
  }
  return out;
}

}  // namespace trillora::sound
