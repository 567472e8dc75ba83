// The microphone delay check: plays three clicks and finds each in what the
// microphone heard by correlation, so that the round trip from a note's due
// time to the singer's answer reaching the app is measured rather than taken
// from the devices' word (a headset, a Bluetooth speaker or a phone's own
// processing can add tens of milliseconds that no device reports).
//
// The click is a short rising chirp (0.4 to 5 kHz over 12 ms, Hann-shaped):
// its correlation has one narrow peak, so room echoes and piano notes do not
// mislead it. The clicks lie further apart (1250 ms) than the longest round
// trip it measures (1000 ms, a Bluetooth speaker's), so the stretch each is
// looked for in, from its due time to 1000 ms later, can hold no other click:
// what it finds there has one answer. It looks first at a quarter of the
// rate and then at the full rate around the best match; a match counts when
// its normalised correlation is at least 0.3. Two clicks or more that agree
// within 3 ms give the result, their median; otherwise it says why not.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/sample_id.h"

namespace trillora {

class LivePitch;
class Sound;

class LatencyCheck {
 public:
  static constexpr int kClicks = 3;
  static constexpr double kFirstClickMs = 300, kClickEveryMs = 1250;
  static constexpr double kLongestRoundTripMs = 1000;
  static constexpr float kMinMatch = 0.3f;
  static constexpr double kAgreeMs = 3;

  enum class State { Idle, Listening, Measured, Failed };
  // Why it failed.
  enum class Failure {
    None,
    NoMicrophone,  // nothing listens, or the click could not be made
    NotHeard,      // no click came back
    Disagreed,     // clicks came back, at delays too far apart to trust
    FramesLost,    // the microphone dropped frames while listening
  };

  // clickFile: where the click is written for the sound to load it (a file
  // of the documents directory, deleted once loaded).
  LatencyCheck(Sound* sound, LivePitch& live, std::function<double()> appClock, std::string clickFile);
  ~LatencyCheck();

  // Plays the clicks; false (and Failed) without a microphone listening.
  bool start();
  // After LivePitch::update: once the last click has had time to come back,
  // works the result out.
  void update();
  void cancel();
  State state() const { return state_; }
  Failure failure() const { return failure_; }
  // The round trip measured, ms (Measured only).
  std::optional<double> result() const { return result_; }

  // The click as it is played: mono, 48 kHz.
  static const std::vector<float>& click();
  struct Match {
    double frame = 0;  // where in `heard` the click begins, with a fraction
    float strength = 0;  // normalised correlation, up to 1
  };
  // The best place of the click in `heard`.
  static std::optional<Match> find(const float* heard, int n, const std::vector<float>& click);

 private:
  void collect(int64_t firstFrame, const float* frames, int n);
  void finish();

  Sound* sound_;
  LivePitch& live_;
  std::function<double()> clock_;
  std::string clickFile_;
  void fail(Failure why);

  State state_ = State::Idle;
  Failure failure_ = Failure::None;
  std::optional<double> result_;
  SampleId clickSample_;
  std::vector<double> dues_;
  // What the microphone heard from the first click's due time on.
  std::vector<float> heard_;
  int64_t heardFrom_ = -1;  // the stream frame heard_[0] is
};

}  // namespace trillora
