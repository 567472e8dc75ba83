// Live pitch: the practice screen listening to the singer. It reads the
// microphone stream on the main thread, tracks the sung pitch, lines it up
// with the notes the practice sequencer sounds and judges each note and each
// repetition.
//
// Time: a note due at t (app clock) is heard from the speaker at t plus the
// output latency; the singer, singing with it, reaches the main thread one
// capture buffer later still. So every note has a window in "arrival time"
// (the time a frame heard at the microphone reaches the app: heardAt + the
// capture buffer): [t + R, t + T + R), T the step, R the round trip. R is the
// output latency plus the capture buffer, as the devices say, until the
// latency check has measured it.
//
// The singer, not the app: what the mixer plays (its output tap) is taken out
// of what the microphone hears by the echo canceller, the output lined up by
// the round trip, before the tracker hears it; and a hop counts as voiced only
// where the cleaned signal stands clear of the echo taken out of it (the
// singer's own energy), so the piano heard back is never judged as singing.
//
// Judging:
//  - a note, once its window has passed: the median of its voiced readings in
//    cents from its key (none when under a quarter of the window is voiced),
//    the share of the window voiced, and whether it was sung in another
//    octave (the pitch class within 50 cents of the key's, the octave not);
//  - a repetition, once all its notes are judged: the share of the voiced
//    time inside the windows of its notes judged sung that lies within ±50
//    cents of the note (none when no note was sung).
// Both are written to the event log:
//   {"ev":"sung","step":N,"key":K,"cents":C|null,"voiced":F[,"octave":±O]}
//   {"ev":"accuracy","percent":P|null,"notes":N,"complete":true|false}
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "platform/audio/capture_stream.h"
#include "platform/eventlog.h"
#include "practice/echocanceller.h"
#include "practice/pitchtracker.h"

namespace trillora {

class Sound;

class LivePitch {
 public:
  static constexpr float kInTuneCents = 50;
  static constexpr float kMinVoicedShare = 0.25f;
  // The newest reading counts as "now" for this long after it arrived.
  static constexpr double kFreshMs = 60;

  struct Reading {
    double atMs = 0;  // arrival time
    bool voiced = false;
    float key = 0;    // the sung pitch as a fractional key number (49 = A4 = 440 Hz)
  };
  struct Target {
    int step = 0, key = 0;
    double fromMs = 0, toMs = 0;  // the window, arrival time
    double stepMs = 0;            // the step it was sounded for (the window before it was cut)
  };
  struct NoteResult {
    int step = 0, key = 0;
    std::optional<float> cents;
    float voiced = 0;
    int octave = 0;  // sung that many octaves off, the pitch class right
  };
  struct RepetitionResult {
    std::optional<int> percent;  // none when nothing was sung
    int notes = 0;
    bool complete = false;
  };
  // Raw frames as they are read, for the latency check.
  using Tap = std::function<void(int64_t firstFrame, const float* frames, int n)>;

  // The output's echo is cancelled where `output` is given (its tap is on
  // while listening).
  LivePitch(CaptureStream& stream, EventLog& log, double outputLatencyMs, Sound* output = nullptr);
  ~LivePitch();

  // Opens the microphone; anything but Listening leaves everything off.
  CaptureStream::Status start();
  void stop();
  bool listening() const { return stream_.isOpen(); }

  double knownRoundTripMs() const;
  // The measured round trip replaces the known one (none: back to the known).
  void setMeasuredRoundTrip(std::optional<double> ms);
  std::optional<double> measuredRoundTripMs() const { return measured_; }
  double roundTripMs() const { return measured_.value_or(knownRoundTripMs()); }
  double inputLatencyMs() const { return stream_.inputLatencyMs(); }
  // Arrival time of a stream frame.
  double arrivalOf(int64_t frame) const { return stream_.heardAt(frame) + stream_.inputLatencyMs(); }

  // --- what the practice sequencer sounds (due times on the app clock) ---
  void repetitionStarted(double dueMs);
  void noteSounded(int step, int key, double dueMs, double stepMs);
  void repetitionEnded();
  // The practice stopped or halted at this time: the repetition ends there.
  void interrupted(double atMs);

  // Takes in everything captured so far (each frame).
  void update();

  // --- what to show ---
  const Reading& latest() const { return latest_; }
  bool hasFreshReading(double nowMs) const { return latest_.voiced && nowMs - latest_.atMs <= kFreshMs + stream_.inputLatencyMs(); }
  // The note whose window holds this arrival time.
  std::optional<Target> targetAt(double atMs) const;
  // The readings inside the windows of the repetition shown, oldest first.
  const std::vector<Reading>& trace() const { return trace_; }
  // The notes of that repetition, with their windows so far.
  const std::vector<Target>& traceNotes() const { return traceNotes_; }
  // Bumped whenever the trace starts anew.
  int traceGeneration() const { return traceGeneration_; }
  // The repetitions judged since the last call, oldest first.
  std::vector<RepetitionResult> takeResults();

  void setTap(Tap tap) { tap_ = std::move(tap); }

  // A key number for a frequency, and back.
  static float keyOf(float hz);

 private:
  struct Note {
    Target target;
    int hops = 0, voicedHops = 0, inTuneHops = 0;
    std::vector<float> cents;
    bool judged = false;
    bool sung = false;  // judged with a pitch of its own
  };
  struct Repetition {
    std::deque<Note> notes;
    bool closed = false;    // no more notes will come
    bool complete = false;  // it played to its last step
  };
  void hear(const CaptureChunk& chunk);
  void cancelEcho(int64_t firstFrame, float* frames);
  void takeReference();
  // The output frame lined up with a stream frame's echo (a little early).
  int64_t referenceFrameFor(int64_t frame) const;
  void take(const PitchReading& r);
  void judge(double upToMs);
  void judgeNote(Note& n);
  void clipOpenWindows(double atMs);

  CaptureStream& stream_;
  EventLog& log_;
  double outputLatencyMs_;
  std::optional<double> measured_;
  PitchTracker tracker_;
  std::vector<PitchReading> readings_;

  // The echo canceller and what it is fed: the output as played, the newest
  // kReferenceFrames by output frame, and the microphone's frames waiting for
  // a whole canceller frame (or for the output to catch up).
  static constexpr int kReferenceFrames = 1 << 17;  // 2.7 s
  static constexpr int kPendingFrames = 1 << 14;    // 340 ms
  Sound* output_ = nullptr;
  EchoCanceller echo_;
  std::vector<float> reference_;
  int64_t referenceEnd_ = 0;  // one past the newest output frame held
  std::vector<float> pending_;
  int pendingLen_ = 0;
  int64_t pendingFrom_ = 0;  // the stream frame pending_[0] is
  std::vector<float> lined_, cleaned_;
  // Output frame − stream frame, as last lined up (-1: not yet).
  int64_t referenceOffset_ = -1;
  // How loud the echo is, learnt block by block (half a second): the least
  // the microphone heard while the output was loud, less the least it heard
  // while the output was quiet (the room), over the difference in output.
  // The singer only ever adds energy, so the least is the echo's; the least
  // of the last six seconds is taken (a singer breathes within them, and the
  // cadence between repetitions is the piano alone).
  static constexpr int kBlockFrames = 100;
  void learnCoupling(double micEnergy, double referenceEnergy);
  std::optional<double> blockCoupling(bool finished);
  double coupling() const;
  double smoothedMic_ = 0, smoothedReference_ = 0;
  std::array<double, kBlockFrames> blockMic_{}, blockReference_{};
  int blockFrames_ = 0;
  std::array<double, 12> couplings_{};
  int couplingsLearnt_ = 0;
  std::optional<double> partialCoupling_;
  double noiseFloor_ = 0;  // the room, heard while the output was quiet
  // The cleaned signal goes to the tracker while an echo is there to cancel
  // (until then the microphone's own, untouched by a canceller with nothing to do).
  bool cancelling_ = false;
  int quietEchoFrames_ = 0;
  // Whether the singer's own energy was there, in the last canceller frames.
  struct OwnOf {
    int64_t frame = -1;
    bool own = true;
  };
  std::array<OwnOf, 64> own_{};
  bool ownAt(int64_t frame) const;
  int64_t nextFrame_ = 0;
  Reading latest_;
  std::deque<Repetition> repetitions_;
  std::vector<Reading> trace_;
  std::vector<Target> traceNotes_;
  int traceGeneration_ = 0;
  std::vector<RepetitionResult> results_;
  Tap tap_;
};

}  // namespace trillora
