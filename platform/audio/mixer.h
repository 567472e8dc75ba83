// The mixer: 32 channels of sample playback summed into float stereo.
//
// Two sides, two threads:
//  - the main thread posts commands and collects completions (Sound does this);
//  - the audio thread (the device's callback, or the offline device on the main
//    thread) calls render().
// They meet only in two lock-free single-producer single-consumer queues.
//
// Rules for render(), the audio side: no locks, no allocation, no blocking,
// no system calls; it must fill every frame it is asked for. Every command
// names the play it is meant for (channel + play id): a command for a play
// that has already ended or been replaced finds another id and does nothing.
//
// Scheduling: a play carries the absolute output frame at which it starts.
// render() knows which frames it is producing, so the play begins on exactly
// that frame, at any offset inside a block; a start already in the past
// begins at the first frame of the block.
//
// Pausing: PauseAll holds every play, started or due to start; ResumeAll
// lets them go on, and moves the start frame of each one that had yet to
// start later by its `frames`, the output frames that passed for nothing
// while the app stood still, so it keeps its place among the other notes.
//
// The output tap: while it is on, every block rendered is also handed to the
// main thread, mono, with its output frame, through a ring like the
// microphone's: what the app plays is what an echo canceller must take out of
// what the microphone hears. A ring left full drops blocks (their frames show
// the gap).
//
// A play may name a sample still being decoded on another thread: it starts
// on its frame if the sample is ready by then, and otherwise completes at that
// frame as stopped without a sound (never late, never a partial note).
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/audio/audio_device.h"
#include "platform/audio/capture_stream.h"
#include "platform/audio/sample.h"
#include "platform/audio/soft_limiter.h"
#include "platform/audio/spsc_queue.h"

namespace trillora {

constexpr int kChannelCount = 32;

struct MixerCommand {
  enum class Kind : uint8_t { Play, Stop, StopAll, PauseAll, ResumeAll, SetVolume, FadeOut, SetRate };
  Kind kind = Kind::Stop;
  int8_t channel = 0;        // 0-based; for SetVolume −1 means every channel
  uint32_t playId = 0;       // the play a command is meant for
  const SampleData* sample = nullptr;  // Play: kept alive by the main side until completion
  // Play of a sample still being decoded (sample is null): it plays if ready
  // by its start frame, else it completes at once, unheard, as stopped.
  const PendingSample* pending = nullptr;
  int64_t startFrame = 0;    // Play: absolute output frame of the first sample
  int64_t frames = 0;        // Play: fade-in length; FadeOut: fade length; ResumeAll: see below
  int64_t maxFrames = 0;     // Play: cut off after this many output frames (0 = no limit)
  int32_t playCount = 1;     // Play: 1 = once, n = n times, 0 = forever
  float value = 0;           // SetVolume: 0..1; SetRate: 0.5..2
};

struct MixerCompletion {
  int8_t channel = 0;     // 0-based
  uint32_t playId = 0;
  bool completed = false; // ran its course (end, play count, maximum duration) vs stopped
};

class Mixer final : public AudioRenderer {
 public:
  static constexpr int kCommandCapacity = 4096;
  // Every play ends in exactly one completion, so the main side keeps at most
  // this many plays unfinished and the queue can never overflow.
  static constexpr int kCompletionCapacity = 4096;

  // wideKernels = false keeps to the portable glide (to compare the two).
  explicit Mixer(int sampleRate, bool wideKernels = true);

  int sampleRate() const { return rate_; }

  // ---- main thread
  bool post(const MixerCommand& command) { return commands_.push(command); }
  bool nextCompletion(MixerCompletion& out) { return completions_.pop(out); }

  // ---- audio thread
  // Fills frames × 2 interleaved floats and advances the frame counter.
  void render(float* out, int frames) override;

  // The absolute frame the next render() starts at. Safe from any thread.
  int64_t framesRendered() const { return rendered_.load(std::memory_order_acquire); }

  // ---- the output tap (main thread)
  void setTap(bool on) { tapping_.store(on, std::memory_order_release); }
  bool tapping() const { return tapping_.load(std::memory_order_acquire); }
  // The next block of the output, in order; false when none is waiting.
  bool readTap(CaptureChunk& chunk) { return tap_.pop(chunk); }

 private:
  static constexpr int kBlock = 256;

  struct Voice {
    uint32_t playId = 0;  // 0 = idle
    const SampleData* sample = nullptr;
    const PendingSample* pending = nullptr;  // until started, when sample is null
    int64_t startFrame = 0;
    bool started = false;
    bool paused = false;
    double pos = 0;             // read position in sample frames
    int32_t playsLeft = 1;      // including the current pass; 0 = forever
    float rate = 1, rateTarget = 1;
    float fade = 1, fadeStep = 0;  // envelope for fade-in, fade-out and de-click
    bool endAtSilence = false;     // a fade-out or stop ends the play at 0
    int64_t played = 0, maxFrames = 0;
  };
  struct Channel {
    Voice voice;
    float volume = 1;     // the channel's setting; persists across plays
    float gain = 1;       // follows volume smoothly
  };

  void apply(const MixerCommand& c);
  void finish(int channel, bool completed);
  void stopVoice(int channel);
  void renderVoice(int channel, int from, int to);
  void glide(Channel& c, Voice& v, const int16_t* pcm, bool stereo, float* out, int count);
  void renderBlock(float* out, int frames);

  int rate_;
  float smooth_;  // per-frame coefficient for rate and gain glides (~5 ms)
  int64_t declickFrames_;
  bool useAvx2_ = false;  // the CPU runs the wide glide kernels
  SpscQueue<MixerCommand> commands_;
  SpscQueue<MixerCompletion> completions_;
  Channel channels_[kChannelCount];
  float mix_[kBlock * 2];
  SoftLimiter limiter_;
  std::atomic<bool> tapping_{false};
  CaptureRing tap_;
  int64_t frame_ = 0;  // audio-thread copy of the frame counter
  std::atomic<int64_t> rendered_{0};
};

}  // namespace trillora
