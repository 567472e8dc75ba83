// The pitch a listener (or a tuner) hears in a piano tone.
//
// A piano string is stiff, so its partials are stretched: partial n lies at
// n f0 sqrt(1 + B n^2), a little above the n-th harmonic. The ear does not
// take the first partial for the pitch; it hears the period on which the
// strongest of the low partials agree: partials 2 to 6 in the bass, where
// the fundamental is weak or missing, the lowest few in the middle, the
// first one or two in the treble. That periodicity pitch is what the piano
// is tuned to and what the checks measure, in two independent ways:
//
//  - from the partials themselves (`pianoPartials`, `periodicityPitchHz`):
//    a harmonic sieve finds f0 and B, each partial is then measured on its
//    own, and the pitch is the energy-weighted agreement of the partials
//    that carry it;
//  - from the waveform (`autocorrelationPitchHz`): the peak of the
//    autocorrelation near the nominal period, of the signal limited to the
//    band of those partials.
#pragma once

#include <span>
#include <vector>

namespace trillora::sound {

struct Partial {
  int number = 0;
  double hz = 0;          // 0 when the partial does not stand out of the spectrum
  double amplitude = 0;   // linear, of the windowed spectrum's peak
};

// Partials 1 to `count` of a piano tone near nominalHz (within about ±80
// cents). Entry i is partial i + 1; a partial that is missing (weaker than
// its surroundings) has hz 0.
std::vector<Partial> pianoPartials(std::span<const float> samples, double rate, double nominalHz, int count);

// The partials that carry the pitch in the register of nominalHz.
struct PartialRange {
  int first = 1, last = 1;
};
PartialRange pitchPartials(double nominalHz);

// The period the pitch-carrying partials agree on, as a frequency: each
// partial n proposes hz / n, weighted by its energy times n^2 (the weight an
// autocorrelation gives it). 0 when none of them was found.
double periodicityPitchHz(const std::vector<Partial>& partials, PartialRange range);

// The same pitch read from the waveform: the autocorrelation of the signal
// band-limited to the range's partials, its peak within ±80 cents of the
// nominal period found to a hundredth of a cent. 0 for silence.
double autocorrelationPitchHz(std::span<const float> samples, double rate, double nominalHz, PartialRange range);

// Where a piano note is measured: after the hammer's noise, long enough to
// resolve a few cents (longer in the bass), short in the treble where the
// note is short.
struct PitchWindow {
  double from, seconds;
};
PitchWindow pianoPitchWindow(double nominalHz);

}  // namespace trillora::sound
