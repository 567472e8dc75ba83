#include "formant_voice.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace trillora::testing {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kRate = PitchContour::kRate;
// The voice fades in and out over this long at each end of a sung stretch.
constexpr double kEdgeMs = 15;

struct Formant {
  double hz, bandwidth;
};
using Tract = std::array<Formant, 5>;

// Average formants of adult speakers (Peterson and Barney, Hillenbrand).
Tract tractFor(Vowel v, Formants f) {
  const bool male = f == Formants::male;
  switch (v) {
    case Vowel::a:
      return male ? Tract{{{730, 80}, {1090, 90}, {2440, 120}, {3400, 180}, {4500, 250}}}
                  : Tract{{{850, 90}, {1220, 100}, {2810, 130}, {4000, 200}, {5000, 250}}};
    case Vowel::i:
      return male ? Tract{{{270, 60}, {2290, 100}, {3010, 120}, {3500, 180}, {4500, 250}}}
                  : Tract{{{310, 60}, {2790, 110}, {3310, 130}, {4200, 200}, {5000, 250}}};
    case Vowel::u:
      return male ? Tract{{{300, 60}, {870, 80}, {2240, 120}, {3400, 180}, {4500, 250}}}
                  : Tract{{{370, 60}, {950, 90}, {2670, 130}, {4000, 200}, {5000, 250}}};
  }
  return {};
}

// Klatt's two-pole resonator, unity gain at 0 Hz.
class Resonator {
 public:
  explicit Resonator(Formant f) {
    const double r = std::exp(-kPi * f.bandwidth / kRate);
    b_ = 2 * r * std::cos(2 * kPi * f.hz / kRate);
    c_ = -r * r;
    a_ = 1 - b_ - c_;
  }
  double operator()(double x) {
    const double y = a_ * x + b_ * y1_ + c_ * y2_;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  double a_, b_, c_, y1_ = 0, y2_ = 0;
};

// The correction that takes the step out of a naive sawtooth (PolyBLEP).
double polyBlep(double phase, double step) {
  if (phase < step) {
    const double t = phase / step;
    return t + t - t * t - 1;
  }
  if (phase > 1 - step) {
    const double t = (phase - 1) / step;
    return t * t + t + t + 1;
  }
  return 0;
}

}  // namespace

void PitchContour::add(double hz) {
  double sung = hz;
  if (hz > 0 && vibratoCents_ > 0) {
    sung = hz * std::exp2(vibratoCents_ * std::sin(vibratoPhase_) / 1200);
    vibratoPhase_ += 2 * kPi * vibratoRate_ / kRate;
  }
  hz_per_frame_.push_back(static_cast<float>(sung));
  falsetto_.push_back(hz > 0 && inFalsetto_ ? 1 : 0);
}

PitchContour& PitchContour::hold(double ms) {
  const int n = static_cast<int>(std::lround(ms * kRate / 1000));
  for (int i = 0; i < n; ++i) add(hz_);
  return *this;
}

PitchContour& PitchContour::glide(double toHz, double ms) {
  const int n = static_cast<int>(std::lround(ms * kRate / 1000));
  const double from = hz_;
  for (int i = 0; i < n; ++i) add(from * std::pow(toHz / from, (i + 1.0) / n));
  hz_ = toHz;
  return *this;
}

PitchContour& PitchContour::scoop(double cents, double ms) {
  const int n = static_cast<int>(std::lround(ms * kRate / 1000));
  for (int i = 0; i < n; ++i) {
    // Eases into the note: fast at first, settling at the end.
    const double left = 1 - double(i) / n;
    add(hz_ * std::exp2(cents * left * left / 1200));
  }
  return *this;
}

PitchContour& PitchContour::jump(double hz) {
  hz_ = hz;
  return *this;
}

PitchContour& PitchContour::crack(double hz) {
  hz_ = hz;
  inFalsetto_ = true;
  return *this;
}

PitchContour& PitchContour::chest() {
  inFalsetto_ = false;
  return *this;
}

PitchContour& PitchContour::vibrato(double rateHz, double cents) {
  vibratoRate_ = rateHz;
  vibratoCents_ = cents;
  return *this;
}

PitchContour& PitchContour::rest(double ms) {
  const int n = static_cast<int>(std::lround(ms * kRate / 1000));
  for (int i = 0; i < n; ++i) add(0);
  vibratoPhase_ = 0;
  return *this;
}

Sung sing(const PitchContour& contour, const FormantVoice& voice) {
  const int n = contour.frames();
  std::vector<float> voiced(static_cast<size_t>(n), 0.f), breath(static_cast<size_t>(n), 0.f);
  const Tract tract = tractFor(voice.vowel, voice.formants);
  std::vector<Resonator> voiceTract, breathTract;
  for (const Formant& f : tract) voiceTract.emplace_back(f), breathTract.emplace_back(f);

  uint32_t noiseState = voice.seed * 2654435761u + 1;
  double phase = 0, tilt = 0, breathHp = 0;
  // How far each frame lies from the start and the end of its sung stretch.
  const int edge = static_cast<int>(kEdgeMs * kRate / 1000);
  std::vector<int> fromStart(static_cast<size_t>(n), 0), toEnd(static_cast<size_t>(n), 0);
  for (int i = 1; i < n; ++i)
    if (contour.hzAt(i - 1) > 0) fromStart[size_t(i)] = fromStart[size_t(i - 1)] + 1;
  for (int i = n - 2; i >= 0; --i)
    if (contour.hzAt(i + 1) > 0) toEnd[size_t(i)] = toEnd[size_t(i + 1)] + 1;
  for (int i = 0; i < n; ++i) {
    const double hz = contour.hzAt(i);
    noiseState = noiseState * 1664525u + 1013904223u;
    const double white = (noiseState >> 8) / double(1u << 24) * 2 - 1;
    double source = 0, noise = 0;
    if (hz > 0) {
      // Fades at the edges of a sung stretch, so an onset is a voice, not a click.
      const double envelope = std::min(1.0, std::min(fromStart[size_t(i)], toEnd[size_t(i)]) / double(edge));
      const double step = hz / kRate;
      const double saw = 2 * phase - 1 - polyBlep(phase, step);
      // The glottal tilt: gentle in full voice, steep in falsetto (nearly a sine).
      const double corner = contour.falsettoAt(i) ? 0.6 * hz : 3000;
      const double k = 1 - std::exp(-2 * kPi * corner / kRate);
      tilt += k * (-saw - tilt);
      source = envelope * tilt;
      // Breath comes mostly while the glottis is open, in the first part of each cycle.
      noise = envelope * white * (phase < 0.6 ? 1.0 : 0.35);
      phase += step;
      if (phase >= 1) phase -= 1;
    } else {
      phase = 0;
      tilt = 0;
    }
    double v = source, b = noise - breathHp;  // breath without its low rumble
    breathHp = noise;
    for (Resonator& r : voiceTract) v = r(v);
    for (Resonator& r : breathTract) b = r(b);
    voiced[size_t(i)] = static_cast<float>(v);
    breath[size_t(i)] = static_cast<float>(b);
  }

  // Each sung stretch (between rests) at the voice's level, its breath
  // beside it: the tract passes low notes far louder than high ones.
  Sung out;
  out.contour = &contour;
  out.samples.assign(static_cast<size_t>(n), 0.f);
  for (int from = 0; from < n;) {
    if (contour.hzAt(from) <= 0) {
      ++from;
      continue;
    }
    int to = from;
    double ve = 0, be = 0;
    for (; to < n && contour.hzAt(to) > 0; ++to)
      ve += double(voiced[size_t(to)]) * voiced[size_t(to)], be += double(breath[size_t(to)]) * breath[size_t(to)];
    const double count = to - from;
    const double vg = ve > 0 ? voice.level / std::sqrt(ve / count) : 0;
    const double bg = be > 0 ? voice.level * voice.breath / std::sqrt(be / count) : 0;
    for (int i = from; i < to; ++i) out.samples[size_t(i)] = static_cast<float>(vg * voiced[size_t(i)] + bg * breath[size_t(i)]);
    from = to;
  }
  return out;
}

}  // namespace trillora::testing
