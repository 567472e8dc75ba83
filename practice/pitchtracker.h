// The pitch tracker: the sung pitch of a microphone stream, one reading every
// hop (5 ms at 48 kHz), each saying whether the voice is on and, if so, at
// what frequency.
//
// It is YIN (the cumulative mean normalised difference, its absolute
// threshold, a parabola through the chosen dip) in two stages: the search
// over every period runs on a copy of the input low-passed and decimated to
// 12 kHz, and the period it finds is refined at the full rate, where the
// parabola has fine steps even for a soprano's top notes.
//
// What it adds to plain YIN, for singing heard live:
//  - a silence gate on the newest hop's level, and a voiced run that begins
//    only on a clearly periodic reading and goes on while readings stay
//    under the voicing limit;
//  - a segment that begins where the voice began: after silence, only the
//    samples since the onset are analysed, so a note is read as soon as two
//    of its periods have arrived instead of when the whole window is full;
//  - an octave guard: a dip at twice the period chosen wins where it is
//    clearly the deeper (strong even harmonics put a first dip at half the
//    period), one at half the period where it only just missed the threshold
//    (a multiple of the period is often a shade deeper than the period); a
//    reading an octave from the last one is taken for the old octave, while
//    that is still periodic, until three readings in a row insist on the new
//    one (a real leap); and any leap beyond a tritone is believed only from a
//    clean reading (a breathy release reads an octave off as easily);
//  - light smoothing: the median of the last three voiced readings, which
//    adds one hop of lag and none at an onset.
//
// Main thread, no allocation after construction.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace trillora {

struct PitchReading {
  int64_t frame = 0;      // the input frame the reading stands for: the middle of its newest hop
  bool voiced = false;
  float hz = 0;           // smoothed; 0 when unvoiced
  float rawHz = 0;        // this hop's own estimate (0 when unvoiced)
  float aperiodicity = 1; // YIN's normalised difference at the period chosen (0 = perfectly periodic)
  float level = 0;        // RMS of the newest hop
};

class PitchTracker {
 public:
  struct Options {
    int rate = 48000;         // a multiple of 4 (the search runs at rate ÷ 4)
    int hop = 240;            // 5 ms; a multiple of 4
    int window = 1920;        // the longest segment analysed: 40 ms
    float minHz = 60, maxHz = 1500;
    float threshold = 0.15f;  // YIN's absolute threshold for the first dip
    float voicing = 0.3f;     // the most aperiodic a voiced reading may be
    float gateDb = -55;       // RMS of the newest hop, dB full scale, below which all is silence
  };

  PitchTracker();
  explicit PitchTracker(Options options);

  const Options& options() const { return o_; }
  // Frames taken in so far.
  int64_t framesIn() const { return framesIn_; }

  // Takes n frames; appends a reading to `out` for every hop completed.
  void process(const float* samples, int n, std::vector<PitchReading>& out);
  // The input jumps (frames were lost): everything heard before is forgotten.
  void reset(int64_t nextFrame = 0);

 private:
  struct Estimate {
    bool found = false;
    float hz = 0;
    float aperiodicity = 1;
  };
  void analyseHop(std::vector<PitchReading>& out);
  // The cumulative mean normalised difference of the last `len` decimated
  // samples, for lags 0..maxLag, into cmnd_.
  void differenceCoarse(int len, int maxLag);
  // The first lag whose dip passes the threshold (or the deepest), 0 if none.
  int chooseLag(int minLag, int maxLag) const;
  int localMinimum(int lag, int minLag, int maxLag) const;
  // The period at the full rate near 4 × coarseLag, by a parabola, in
  // frames; and how deep its dip is (0 = the segment repeats exactly).
  struct Dip {
    float period = 0;
    float depth = 1;
  };
  Dip refinePeriod(int coarseLag, int len48);
  Estimate estimate();
  float smooth(float hz);

  Options o_;
  int64_t framesIn_ = 0;
  int sinceHop_ = 0;

  // The input at the full rate and decimated, the newest samples last.
  std::vector<float> full_;
  int fullLen_ = 0;
  std::vector<float> coarse_;
  int coarseLen_ = 0;
  std::vector<float> firTaps_;
  std::vector<float> firHistory_;  // the last taps − 1 inputs, for the decimator
  int phase_ = 0;                  // input samples since the last decimated one

  // Levels of the last hops, newest last, for the gate and the onset.
  std::vector<float> hopLevels_;
  double hopEnergy_ = 0;

  std::vector<double> prefix_;  // prefix sums of squares of the decimated segment
  std::vector<float> products_, diff_, cmnd_;

  // Smoothing and the octave guard.
  std::array<float, 3> recentCents_{};
  int recentCount_ = 0;
  float lastHz_ = 0;
  int unvoicedRun_ = 100;
  int octaveInsist_ = 0;
};

// Cents from `reference` to `hz`.
float centsBetween(float hz, float reference);
// The pitch as a fractional key number (49 = A4 = 440 Hz).
float keyOfHz(float hz);

}  // namespace trillora
