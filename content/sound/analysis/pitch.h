// Pitch estimators for the generated sounds.
//
// Piano: the fundamental's spectral peak. A piano's partials are stretched
// (inharmonic), so estimators that look at the period of the whole waveform
// (autocorrelation, YIN) read 10 to 30 cents sharp; the peak of the
// fundamental itself does not.
// Voice: YIN over short frames, summarised over the sustained part, which
// is robust to vibrato, jitter and breath noise.
#pragma once

#include <span>
#include <vector>

namespace trillora::sound {

// Equal-tempered frequency of piano key k (49 = A4 = 440 Hz).
double keyFrequency(double key);
// Signed distance in cents from `reference` to `hz`.
double centsBetween(double hz, double reference);

// Frequency of the strongest spectral peak between lowHz and highHz, found on
// a Hann-windowed, zero-padded spectrum and refined by fitting a parabola to
// the log magnitudes of the peak bin and its neighbours. 0 when the band holds
// no peak (it lies outside the spectrum, or the signal is silent).
double spectralPeakHz(std::span<const float> samples, double rate, double lowHz, double highHz);

struct PitchFrame {
  double time = 0;          // seconds, frame centre
  double hz = 0;            // 0 when unvoiced
  double aperiodicity = 1;  // YIN's normalised difference at the chosen lag
  double rms = 0;
};

// YIN pitch track (frames of 40 ms every 10 ms) between minHz and maxHz.
std::vector<PitchFrame> voicePitchTrack(std::span<const float> samples, double rate,
                                        double minHz, double maxHz);

struct SustainedPitch {
  bool found = false;
  double meanCents = 0;    // average distance from the target over the sustained part
  double medianCents = 0;
  double spreadCents = 0;  // standard deviation (vibrato shows here)
  double start = 0, end = 0;
};

// The sustained part: the frames that are voiced (aperiodicity under 0.3) and
// within 12 dB of the loudest frame, less the first and last 150 ms of that
// stretch (onset scoop and release). Frames more than 250 cents from the
// median (octave slips) are left out of the mean and spread.
SustainedPitch sustainedPitch(const std::vector<PitchFrame>& track, double targetHz,
                              double fromSeconds = 0, double toSeconds = 1e9);

}  // namespace trillora::sound
