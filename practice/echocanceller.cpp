/*
 * Runs the microphone and the reference through speexdsp's echo filter one frame at a time,
 * turning float samples into 16-bit ones and back. Each frame also yields two RMS levels, one for
 * what the filter removed and one for the reference. The filter keeps what it has learnt between
 * calls, so frames must come in order until a reset.
 */
#include "practice/echocanceller.h"

#include <algorithm>
#include <cmath>

#ifdef TRILLORA_NO_ECHO_CANCELLER
// Without speexdsp the microphone passes as it is, and nothing is taken for echo.
namespace trillora {
EchoCanceller::EchoCanceller() = default;
EchoCanceller::~EchoCanceller() = default;
void EchoCanceller::reset() {}
void EchoCanceller::process(const float* mic, const float*, float* out) { std::copy(mic, mic + kFrame, out); }
}  // namespace trillora
#else

#include <speex/speex_echo.h>

namespace trillora {

namespace {

constexpr float kScale = 32767.f;

// Clamping before scaling keeps the result in 16-bit range: 1.5 becomes 32767. NaN and infinity
// become silence.
int16_t toPcm(float x) {
  if (!std::isfinite(x)) return 0;
  return static_cast<int16_t>(std::lround(std::clamp(x, -1.f, 1.f) * kScale));
}

}  // namespace

EchoCanceller::EchoCanceller()
    : mic_(kFrame), ref_(kFrame), out_(kFrame) {
  // 120 ms at 48 kHz is a tail of 5760 samples, twelve frames.
  state_ = speex_echo_state_init(kFrame, static_cast<int>(kTailMs * kRate / 1000));
  int rate = kRate;
  speex_echo_ctl(state_, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
}

EchoCanceller::~EchoCanceller() { speex_echo_state_destroy(state_); }

void EchoCanceller::reset() {
  speex_echo_state_reset(state_);
  echoLevel_ = referenceLevel_ = 0;
}

void EchoCanceller::process(const float* mic, const float* reference, float* out) {
  double refEnergy = 0;
  for (int i = 0; i < kFrame; ++i) {
    mic_[size_t(i)] = toPcm(mic[i]);
    ref_[size_t(i)] = toPcm(reference[i]);
    refEnergy += double(reference[i]) * reference[i];
  }
  speex_echo_cancellation(state_, mic_.data(), ref_.data(), out_.data());
  double echoEnergy = 0;
  for (int i = 0; i < kFrame; ++i) {
    const float cleaned = out_[size_t(i)] / kScale;
    // Taken from the 16-bit copy, so clipping a too loud input does not count as echo.
    const float echo = mic_[size_t(i)] / kScale - cleaned;
    echoEnergy += double(echo) * echo;
    out[i] = cleaned;
  }
  echoLevel_ = static_cast<float>(std::sqrt(echoEnergy / kFrame));
  referenceLevel_ = static_cast<float>(std::sqrt(refEnergy / kFrame));
}

}  // namespace trillora

#endif
