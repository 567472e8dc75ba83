// Turns the jittery times at which an audio callback runs into a steady map
// from wall time to output frames: a second-order delay-locked loop over the
// callback times (the filter JACK and others use). It learns the device's
// real pace, which may differ from its nominal rate, and shrugs off a callback
// that runs late. Plain arithmetic: safe on the audio thread.
#pragma once

#include <cmath>
#include <cstdint>

namespace trillora {

class CallbackClock {
 public:
  // State the main thread maps times with: the filtered time of the latest
  // callback, the frame it started at and the filtered frames per ms.
  struct Estimate {
    double timeMs = 0;
    int64_t frame = 0;
    double framesPerMs = 0;
  };

  explicit CallbackClock(int sampleRate, double steadyBandwidthHz = 0.03)
      : nominalFramesPerMs_(sampleRate / 1000.0), steadyHz_(steadyBandwidthHz) {}

  // A callback that starts rendering at `frame` ran at nowMs and renders `frames`.
  void update(double nowMs, int64_t frame, int frames) {
    const double nominalPeriod = frames / nominalFramesPerMs_;
    const double e = nowMs - next_;
    // Start, a changed block size, or a gap (a stall, a reopened device): begin anew.
    if (count_ == 0 || frames != frames_ || std::fabs(e) > 8 * period_) {
      frames_ = frames;
      period_ = nominalPeriod;
      current_ = nowMs;
      next_ = nowMs + period_;
      count_ = 1;
      frame_ = frame;
      return;
    }
    // Wide at first to learn the pace quickly, then narrow for steadiness.
    const double bandwidthHz = count_ < 50 ? 2.0 : count_ < 250 ? 0.5 : steadyHz_;
    const double omega = 2 * M_PI * bandwidthHz * period_ / 1000.0;
    const double b = std::sqrt(2.0) * omega, c = omega * omega;
    current_ = next_;
    next_ += b * e + period_;
    period_ += c * e;
    // The pace never strays far from nominal, whatever the timestamps say.
    if (period_ < 0.8 * nominalPeriod) period_ = 0.8 * nominalPeriod;
    if (period_ > 1.25 * nominalPeriod) period_ = 1.25 * nominalPeriod;
    frame_ = frame;
    ++count_;
  }

  bool valid() const { return count_ > 0; }

  Estimate estimate() const { return {current_, frame_, frames_ / period_}; }

 private:
  double nominalFramesPerMs_;
  double steadyHz_;
  int frames_ = 0;
  double period_ = 0, current_ = 0, next_ = 0;
  int64_t frame_ = 0;
  int count_ = 0;
};

}  // namespace trillora
