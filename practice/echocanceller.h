// The echo canceller: takes what the app itself plays out of what the
// microphone hears, so that the pitch tracker hears the singer and not the
// piano coming back from the phone's own speaker.
//
// speexdsp's multidelay block frequency-domain adaptive filter (MDF), fed the
// microphone and the mixer's output already lined up by the measured round
// trip, a little early, so the echo path the filter learns lies within its
// tail: the direct path a few ms in, the room after it.
//
// Besides the cleaned signal it keeps, per frame, the level of what it took
// away (its estimate of the echo): a frame is the singer's only where the
// cleaned signal stands clear of that.
//
// Main thread; no allocation after construction.
#pragma once

#include <cstdint>
#include <vector>

struct SpeexEchoState_;

namespace trillora {

class EchoCanceller {
 public:
  static constexpr int kRate = 48000;
  static constexpr int kFrame = 480;      // 10 ms: two pitch hops, a capture buffer
  static constexpr double kTailMs = 120;  // the longest echo path it learns

  EchoCanceller();
  ~EchoCanceller();
  EchoCanceller(const EchoCanceller&) = delete;
  EchoCanceller& operator=(const EchoCanceller&) = delete;

  // One frame of each, the reference already lined up with the microphone;
  // `out` may be `mic`.
  void process(const float* mic, const float* reference, float* out);
  // The echo path changed (another round trip, a new stream): learn it anew.
  void reset();

  // RMS of the echo taken out of the last frame, and of the reference.
  float echoLevel() const { return echoLevel_; }
  float referenceLevel() const { return referenceLevel_; }

 private:
  SpeexEchoState_* state_ = nullptr;
  std::vector<int16_t> mic_, ref_, out_;
  float echoLevel_ = 0, referenceLevel_ = 0;
};

}  // namespace trillora
