// Measures of a sung sound's quality, as voice clinics and singing teachers
// take them: how steady the amplitude is from one vocal-fold period to the
// next (shimmer), how much of the sound is periodic (harmonics-to-noise
// ratio), where the harmonics give way to noise, and how the level moves
// over a held note.
#pragma once

#include <span>
#include <vector>

namespace trillora::sound {

// The periods of a voiced stretch: each pulse starts one glottal cycle,
// placed where the waveform best repeats the cycle before it.
struct GlottalPeriods {
  std::vector<double> starts;      // sample positions (fractional), in time order
  std::vector<double> amplitudes;  // height of each period's peak (one fewer than starts)
};

// Periods between fromSeconds and toSeconds of a voice singing near
// nominalHz (within a minor third either way).
GlottalPeriods glottalPeriods(std::span<const float> samples, double rate, double nominalHz, double fromSeconds,
                              double toSeconds);

// Local shimmer in percent: the mean absolute difference of the amplitudes
// of neighbouring periods over their mean amplitude. Pairs whose periods
// differ by more than a factor 1.3 or amplitudes by more than 1.6 are left
// out, as analysis programs do, so a missed pulse does not count as shimmer.
double localShimmerPercent(const GlottalPeriods& periods);
// Local jitter in percent: the same for the lengths of the periods.
double localJitterPercent(const GlottalPeriods& periods);

// Harmonics-to-noise ratio in dB by forward cross-correlation: for each
// period, how well it predicts the next one (r), HNR = 10 log10(r / (1 - r)),
// averaged in dB. With loHz < hiHz only that band of the signal is compared:
// where the harmonics end and the noise begins. -100 when nothing was voiced.
double harmonicsToNoiseDb(std::span<const float> samples, double rate, double nominalHz, double fromSeconds,
                          double toSeconds, double loHz = 0, double hiHz = 0);

// Energy in [loHz, hiHz] relative to the energy in [refLoHz, refHiHz], in dB,
// over [fromSeconds, toSeconds] (averaged spectra of 4096-sample frames).
double bandEnergyRatioDb(std::span<const float> samples, double rate, double fromSeconds, double toSeconds, double loHz,
                         double hiHz, double refLoHz, double refHiHz);

// Spread of the level over a held note: the standard deviation, in dB, of
// the RMS of 50 ms frames over [fromSeconds, toSeconds], and the range
// between the quietest and loudest 200 ms stretch.
struct LevelMovement {
  double frameSpreadDb = 0;
  double swellDb = 0;
};
LevelMovement levelMovement(std::span<const float> samples, double rate, double fromSeconds, double toSeconds);

// How regular the flaps of a lip or tongue trill are: the envelope's
// autocorrelation one flap on (r1) and four flaps on (r4). A machine-like
// pulse keeps r4 near r1; real lips and tongues wander, and r4 drops.
struct FlutterRegularity {
  double rateHz = 0, r1 = 0, r4 = 0;
};
FlutterRegularity flutterRegularity(std::span<const float> samples, double rate, double fromSeconds, double toSeconds);

}  // namespace trillora::sound
