// The singing-voice synthesiser: turns a performance (the notes to sing and
// the articulations to pass through) into samples.
//
// Source-filter model: glottal pulses (with vibrato, slow drift, jitter and
// shimmer) plus breath noise excite a cascade of formant resonators that
// glide between articulations; a nasal antiresonance, noise at constrictions
// (bursts, hiss) and lip or tongue flutter make the consonants and trills.
#pragma once

#include <vector>

#include "articulation.h"
#include "singer.h"

namespace trillora::sound {

struct SungNote {
  double start = 0, end = 0;  // seconds
  double key = 40;            // piano key number (fractional keys allowed)
};

struct Keyframe {
  double time = 0;
  Articulation articulation;
};

struct Performance {
  std::vector<SungNote> notes;    // in time order; the pitch glides between touching notes
  std::vector<Keyframe> frames;   // in time order; the voice moves smoothly between them
  double seconds = 0;
  double glideSeconds = 0.07;     // legato pitch change
};

struct RenderOptions {
  double rate = 48000;
  // When set, every slow modulation (vibrato, drift) repeats exactly with
  // this period, so a stretch of that length can be looped.
  double loopSeconds = 0;
};

std::vector<float> renderVoice(const Performance& performance, const Singer& singer,
                               const RenderOptions& options = {});

// The sung pitch plan, in cents-accurate key numbers, before vibrato and
// jitter (exposed for tests and for the chorus).
double plannedKey(const Performance& performance, double t);

}  // namespace trillora::sound
