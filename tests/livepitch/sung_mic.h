// Microphone files made for the live pitch tests with the app's own singing
// voice: notes sung on given keys with given deviations, vibrato or none,
// gaps of silence between them, pink noise under them. Deterministic: the
// same plan gives the same samples.
#pragma once

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "../support/mic_file.h"
#include "mastering.h"
#include "phrase.h"
#include "singer.h"
#include "voice_renderer.h"

namespace trillora::testing {

inline constexpr int kMicRate = 48000;

struct SungNotePlan {
  double startMs = 0, endMs = 0;  // heard at the microphone, from the start of the run
  double key = 40;                // fractional: key + cents / 100
  double vibratoCents = 0;        // half the swing
  // Begun firmly: in full voice at once, instead of the breath that leads a
  // soft onset in over its first 35 ms.
  bool firm = false;
};

// One voice of the synthesiser, steady: no slow drift, so the truth is the plan.
inline sound::Singer steadySinger(bool male, uint32_t seed) {
  sound::Singer s = male ? sound::Singer::baritone(seed) : sound::Singer::mezzo(seed);
  s.driftCents = 0;
  s.vibratoCents = 0;
  return s;
}

// The notes sung on "ah", each by itself (a fresh breath), into `ms` of silence.
inline std::vector<float> singNotes(const std::vector<SungNotePlan>& plan, bool male, double ms) {
  std::vector<float> mic(static_cast<size_t>(ms * kMicRate / 1000), 0.f);
  uint32_t seed = male ? 101 : 202;
  for (const auto& n : plan) {
    sound::Singer singer = steadySinger(male, seed++);
    singer.vibratoCents = n.vibratoCents;
    sound::PhraseBuilder phrase(singer);
    sound::Syllable ah;
    ah.vowel = sound::Vowel::ah;
    const double seconds = (n.endMs - n.startMs) / 1000;
    // A firm onset: the voice already in full flow when the note starts (a
    // held note with its first 300 ms, the soft onset, cut off, and 2 ms to
    // fade in), so that the note's start is where its pitch begins.
    const double head = n.firm ? 0.3 : 0.0;
    phrase.sing(ah, n.key, 0.0, seconds + head, false, true);
    auto voice = sound::renderVoice(phrase.finish(seconds + head + 0.05), singer);
    if (n.firm) {
      voice.erase(voice.begin(), voice.begin() + long(head * kMicRate));
      const int fade = kMicRate / 500;
      for (int i = 0; i < fade && i < int(voice.size()); ++i) voice[size_t(i)] *= float(i) / fade;
    }
    sound::master(voice, kMicRate);
    const auto at = static_cast<size_t>(n.startMs * kMicRate / 1000);
    for (size_t i = 0; i < voice.size() && at + i < mic.size(); ++i) mic[at + i] += voice[i];
  }
  return mic;
}

inline double rms(const std::vector<float>& x) {
  double e = 0;
  size_t n = 0;
  for (float v : x)
    if (v != 0) e += double(v) * v, ++n;  // the sung parts only
  return n ? std::sqrt(e / n) : 0;
}

// Pink noise (Paul Kellet's filter over white noise from a fixed seed) at this RMS.
inline std::vector<float> pinkNoise(size_t frames, double targetRms, uint32_t seed = 7) {
  std::vector<float> out(frames);
  uint32_t state = seed;
  double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
  double e = 0;
  for (size_t i = 0; i < frames; ++i) {
    state = state * 1664525u + 1013904223u;
    const double white = (state >> 8) / double(1u << 24) * 2 - 1;
    b0 = 0.99886 * b0 + white * 0.0555179;
    b1 = 0.99332 * b1 + white * 0.0750759;
    b2 = 0.96900 * b2 + white * 0.1538520;
    b3 = 0.86650 * b3 + white * 0.3104856;
    b4 = 0.55000 * b4 + white * 0.5329522;
    b5 = -0.7616 * b5 - white * 0.0168980;
    const double pink = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362;
    b6 = white * 0.115926;
    out[i] = static_cast<float>(pink);
    e += pink * pink;
  }
  const double scale = targetRms / std::sqrt(e / std::max<size_t>(frames, 1));
  for (float& v : out) v = static_cast<float>(v * scale);
  return out;
}

}  // namespace trillora::testing
