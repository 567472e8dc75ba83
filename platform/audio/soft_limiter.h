// Keeps the stereo sum of up to 32 loud channels below full scale. The gain
// drops at once to what the loudest frame needs (no overshoot, no lookahead
// latency) and recovers slowly, so quiet passages are untouched and loud ones
// are turned down smoothly instead of clipping.
#pragma once

#include <cmath>

namespace trillora {

class SoftLimiter {
 public:
  // Highest level the output reaches, about −0.5 dBFS.
  static constexpr float kCeiling = 0.944f;

  explicit SoftLimiter(int sampleRate, float releaseMs = 150.0f)
      : recovery_(1.0f - std::exp(-1000.0f / (releaseMs * static_cast<float>(sampleRate)))) {}

  // In place over interleaved stereo.
  void process(float* stereo, int frames) {
    for (int i = 0; i < frames; ++i) {
      float& l = stereo[2 * i];
      float& r = stereo[2 * i + 1];
      const float peak = std::fmax(std::fabs(l), std::fabs(r));
      gain_ += (1.0f - gain_) * recovery_;
      if (peak * gain_ > kCeiling) gain_ = kCeiling / peak;
      l *= gain_;
      r *= gain_;
    }
  }

  float gain() const { return gain_; }

 private:
  float recovery_;
  float gain_ = 1.0f;
};

}  // namespace trillora
