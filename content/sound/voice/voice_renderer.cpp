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
// The tract is retuned every few samples; its filters glide between tunings.
constexpr int kRetuneSamples = 8;

double smoothstep(double u) {
  u = std::clamp(u, 0.0, 1.0);
  return u * u * (3 - 2 * u);
}

// Formants above F5 stay put. A real tract has one about every kHz all the
// way up, and together they hold the spectrum up: a cascade that stopped at
// F5 would fall away steeply above it and the voice would sound muffled,
// with only breath noise left on top.
constexpr int kUpperFormants = 10;
constexpr double kHigherPolesHz = 7000, kHigherPolesDb = 14;
constexpr int kBreathUpperFormants = 3;
struct UpperFormants {
  std::array<double, kUpperFormants> hz, bandwidth;
};
UpperFormants upperFormants(Gender g) {
  UpperFormants u;
  // A shorter tract (the mezzo's) puts each of them a little higher.
  const double scale = g == Gender::male ? 1.0 : 1.12;
  for (int i = 0; i < kUpperFormants; ++i) {
    u.hz[i] = (4950 + 980 * i) * scale;
    u.bandwidth[i] = (300 + 120 * i) * scale;
  }
  return u;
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

// Vibrato in which no two cycles are alike: each draws its own rate and
// swing around the singer's, and the values ease from one cycle into the
// next. For a loop, a fixed round of cycles repeats, their lengths scaled
// so that the round lasts exactly the loop.
class Vibrato {
 public:
  Vibrato(const Singer& singer, std::mt19937& random, double loopSeconds)
      : rate_(singer.vibratoRate),
        rateSpread_(singer.vibratoRateSpread),
        depthSpread_(singer.vibratoDepthSpread),
        random_(random) {
    if (loopSeconds > 0) {
      const auto cycles = static_cast<size_t>(std::max(1.0, std::round(rate_ * loopSeconds)));
      for (size_t i = 0; i < cycles; ++i) round_.push_back(draw());
      // A cycle's length in units of 1 / rate: the rate factor eases across it.
      double units = 0;
      for (size_t i = 0; i < cycles; ++i) {
        const Cycle& a = round_[(i + cycles - 1) % cycles];
        const Cycle& b = round_[i];
        for (int k = 0; k < 256; ++k) units += 1.0 / 256 / (a.rate + (b.rate - a.rate) * smoothstep((k + 0.5) / 256));
      }
      rate_ = units / loopSeconds;
      previous_ = round_.back();
      current_ = round_.front();
    } else {
      previous_ = draw();
      current_ = draw();
    }
  }

  // Advances by dt with the rate scaled by `speed`; the vibrato's position,
  // -1 to 1 times this cycle's depth factor.
  double next(double dt, double speed) {
    const double u = smoothstep(phase_);
    const double rateFactor = previous_.rate + (current_.rate - previous_.rate) * u;
    const double depth = previous_.depth + (current_.depth - previous_.depth) * u;
    const double value = depth * std::sin(kTwoPi * phase_);
    phase_ += rate_ * rateFactor * speed * dt;
    if (phase_ >= 1) {
      phase_ -= 1;
      previous_ = current_;
      if (round_.empty()) {
        current_ = draw();
      } else {
        index_ = (index_ + 1) % round_.size();
        current_ = round_[index_];
      }
    }
    return value;
  }

 private:
  struct Cycle {
    double rate = 1, depth = 1;
  };
  Cycle draw() {
    auto spread = [&](double s) { return 1 + s * std::clamp(normal_(random_), -2.0, 2.0); };
    return {spread(rateSpread_), spread(depthSpread_)};
  }

  double rate_, rateSpread_, depthSpread_;
  std::mt19937& random_;
  std::normal_distribution<double> normal_{0.0, 1.0};
  std::vector<Cycle> round_;
  size_t index_ = 0;
  Cycle previous_, current_;
  double phase_ = 0;
};

// One flap of the lips or the tongue tip: never two quite alike.
struct Flap {
  double speed = 1;    // rate factor
  double closed = 0.4; // share of the flap with the passage shut
  double depth = 1;    // how fully it shuts
  double puff = 1;     // strength of the burst as it opens
};

// Whether note i changes the pitch (or starts after a breath): the vibrato
// lets go before it and settles in again after it.
bool changesPitch(const Performance& p, size_t i) {
  return i == 0 || std::abs(p.notes[i].key - p.notes[i - 1].key) > 0.01 || p.notes[i].start - p.notes[i - 1].end > 0.02;
}

// How far the vibrato has settled in at t, 0 to 1: it eases in after each
// pitch change and eases out again just before the next one, so that the
// pitch, the level and the formants that ride on it never jump (a jump in a
// formant's frequency clicks through the whole upper spectrum).
double vibratoSettled(const Performance& p, double t) {
  constexpr double kDelay = 0.2, kSettle = 0.45, kLetGo = 0.08;
  double last = p.notes.empty() ? 0 : p.notes.front().start, next = INFINITY;
  for (size_t i = 0; i < p.notes.size(); ++i) {
    if (!changesPitch(p, i)) continue;
    if (p.notes[i].start <= t) {
      last = p.notes[i].start;
    } else {
      next = p.notes[i].start;
      break;
    }
  }
  // The glide is centred on the change: the vibrato is gone as it begins.
  const double gone = next - p.glideSeconds / 2;
  return smoothstep((t - last - kDelay) / kSettle) * (1 - smoothstep((t - (gone - kLetGo)) / kLetGo));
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
  const double loop = options.loopSeconds;

  GlottalSource source(rate, singer.jitter, singer.shimmer, singer.seed);
  ArticulationTrack track(performance.frames);
  Vibrato vibrato(singer, random, loop);
  Wander drift(random, loop, {0.31, 0.83, 1.7});
  Wander flutter(random, loop, {6.3, 9.1, 13.7});  // the small, quick unsteadiness of any voice
  Wander vibratoDepth(random, loop, {0.23, 0.61, 1.1});
  Wander vibratoSpeed(random, loop, {0.17, 0.47, 0.9});
  Wander loudness(random, loop, {0.29, 0.71, 1.3});
  std::array<Wander, kFormants> formantDrift = {
      Wander(random, loop, {0.21, 0.53, 1.2}), Wander(random, loop, {0.26, 0.67, 1.4}),
      Wander(random, loop, {0.19, 0.59, 1.1}), Wander(random, loop, {0.33, 0.77, 1.6}),
      Wander(random, loop, {0.24, 0.63, 1.3})};
  Wander flapRate(random, loop, {0.37, 0.91, 1.9});
  // In a loop the vibrato's round of cycles already fixes its pace.
  const double speedWobble = loop > 0 ? 0.0 : 0.03;

  // The voice and the breath pass the same formants, each through its own
  // filters: only the voice's harmonics are held up by the high formants and
  // the shelf above them; breath keeps the gentler top of a shorter cascade,
  // or it would hiss.
  std::array<Resonator, kFormants> formant, breathFormant;
  std::array<Resonator, kUpperFormants> upper;
  std::array<Resonator, kBreathUpperFormants> breathUpper;
  const auto upperHz = upperFormants(singer.gender);
  for (int i = 0; i < kUpperFormants; ++i) upper[i].tune(upperHz.hz[i], upperHz.bandwidth[i], rate);
  for (int i = 0; i < kBreathUpperFormants; ++i) breathUpper[i].tune(upperHz.hz[i], upperHz.bandwidth[i] + 100 * (i + 1), rate);
  // Air without voice (aspiration, breaths) is heard to the top.
  HighPass airTop;
  airTop.tune(5000, rate);
  OnePole airTop1, airTop2;
  airTop1.lowPass(6000, rate);
  airTop2.lowPass(9000, rate);
  // The formants above those (to the top of hearing) still lift the upper
  // spectrum: a fixed shelf stands in for them.
  HighShelf higherPoles;
  higherPoles.tune(kHigherPolesHz, kHigherPolesDb, rate);
  AntiResonator nasalZero, breathNasalZero;
  NoiseBand frication, puffFilter;
  OnePole breathLow, breathTop1, breathTop2, muffle, dcBlock, tilt;
  breathLow.lowPass(400, rate);
  // Aspiration under a vibrating glottis is mostly heard low down: above a
  // few kHz a healthy voice is harmonics, not hiss.
  breathTop1.lowPass(2200, rate);
  breathTop2.lowPass(3500, rate);
  dcBlock.lowPass(35, rate);
  tilt.lowPass(singer.tiltHz, rate);

  double flutterPhase = 0, puffEnvelope = 0;
  Flap flap;
  const double puffDecay = std::exp(-1.0 / (0.006 * rate));
  Articulation a;
  double vib = 0, settled = 0;
  for (size_t n = 0; n < total; ++n) {
    const double t = n / rate;
    settled = vibratoSettled(performance, t);
    vib = vibrato.next(1 / rate, 1 + speedWobble * vibratoSpeed.at(t));
    if (n % kRetuneSamples == 0) {
      a = track.at(t);
      // The formants never hold quite still, and follow the vibrato a little
      // as the larynx rises and falls with it.
      for (int i = 0; i < kFormants; ++i) {
        const double move = singer.formantWander * formantDrift[i].at(t) * (i < 3 ? 1.0 : 0.6) + 0.004 * settled * vib;
        formant[i].tune(a.tract.hz[i] * (1 + move), a.tract.bandwidth[i], rate, kRetuneSamples);
        breathFormant[i].tune(a.tract.hz[i] * (1 + move), a.tract.bandwidth[i], rate, kRetuneSamples);
      }
      nasalZero.tune(a.nasalZeroHz, a.nasalZeroBandwidth, rate, kRetuneSamples);
      breathNasalZero.tune(a.nasalZeroHz, a.nasalZeroBandwidth, rate, kRetuneSamples);
      frication.tune(a.fricationHz, a.fricationBandwidth, rate);
      puffFilter.tune(a.flutterPuffHz, a.flutterPuffHz, rate);
      // A louder voice is a brighter one.
      tilt.lowPass(singer.tiltHz * (0.75 + 0.25 * std::clamp(a.voice, 0.0, 1.0)), rate);
    }

    // Pitch: the plan, the onset scoop, vibrato once the note has settled, drift.
    double cents = singer.vibratoCents * settled * (1 + 0.1 * vibratoDepth.at(t)) * vib +
                   singer.driftCents * drift.at(t) + 1.5 * flutter.at(t) + singer.detuneCents;
    double key = plannedKey(performance, t) + onsetScoop(performance, t) + cents / 100;
    double hz = 440.0 * std::pow(2.0, (key - 49) / 12);

    // Source: pulses, a softer and more open glottis when quiet, and breath.
    // The level swells a little with each rise of the vibrato and wanders slowly.
    const double level = a.voice * (1 + singer.vibratoLoudness * settled * vib) * (1 + 0.025 * loudness.at(t));
    double oq = singer.openQuotient + 0.12 * (1 - std::clamp(a.voice, 0.0, 1.0));
    double voiced = tilt.run(source.next(hz, oq, level));
    double noise = gauss(random);
    double breath = noise - breathLow.run(noise);  // high-passed
    const double voicing = std::clamp(a.voice * 4, 0.0, 1.0);
    const double soft = breathTop2.run(breathTop1.run(breath)) * 2.5;
    breath += (soft - breath) * 0.9 * voicing;
    // Breath is pulsed by the folds while they vibrate, steady when they rest.
    double pulsing = voicing * (source.open() ? 0.0 : 0.55);
    const double aspiration = breath * a.breath * (1 - pulsing);

    // Tract.
    double x = voiced, air = aspiration;
    if (a.nasal > 0) {
      x += a.nasal * (nasalZero.run(x) - x);
      air += a.nasal * (breathNasalZero.run(air) - air);
    } else {
      nasalZero.run(x);
      breathNasalZero.run(air);
    }
    for (auto& r : formant) x = r.run(x);
    for (auto& r : upper) x = r.run(x);
    x = higherPoles.run(x);
    for (auto& r : breathFormant) air = r.run(air);
    for (auto& r : breathUpper) air = r.run(air);
    air += airTop2.run(airTop1.run(airTop.run(aspiration))) * 0.35 * (1 - 0.8 * a.nasal) * (1 - voicing);
    x += air;
    x += frication.run(uniform(random)) * a.frication;

    // Flutter: lips or tongue tip closing many times a second, never two
    // flaps quite alike: each has its own length, share shut, depth and burst.
    if (a.flutter > 0) {
      const double step = a.flutterRate * flap.speed * (1 + 0.1 * flapRate.at(t)) / rate;
      const double before = flutterPhase;
      flutterPhase += step;
      if (before < flap.closed && flutterPhase >= flap.closed) puffEnvelope = flap.puff;  // the passage bursts open
      if (flutterPhase >= 1) {
        flutterPhase -= 1;
        auto spread = [&](double s) { return s * std::clamp(gauss(random), -2.2, 2.2); };
        flap.speed = 1 + spread(0.18);
        flap.closed = std::clamp(a.flutterClosed * (1 + spread(0.2)), 0.1, 0.8);
        flap.depth = std::clamp(1 - std::abs(spread(0.15)), 0.55, 1.0);
        flap.puff = 0.6 + 0.4 * std::abs(uniform(random));
      }
      // Closing and opening take time; in between the passage stays shut.
      double bump = flutterPhase < flap.closed ? std::sqrt(std::sin(std::numbers::pi * flutterPhase / flap.closed)) : 0;
      double shut = a.flutter * flap.depth * bump;
      muffle.lowPass(a.flutterMuffleHz + (9000 - a.flutterMuffleHz) * (1 - shut), rate);
      x = muffle.run(x) * (1 - 0.9 * shut);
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
