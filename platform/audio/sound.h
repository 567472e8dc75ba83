// Sound: what app code sees of audio. Load samples, play them on 32 channels,
// stop, pause, fade, change volume and rate; onComplete arrives on the main
// thread from pollMainThread(), which the host's main loop calls every tick.
// Everything here runs on the main thread; the mixing runs wherever the
// device pulls it (the SDL callback, or the headless host's virtual clock).
//
// Timing: every play has a due time on the app clock (a timer's nominal due
// time, a touch's time; absent = now) and starts on the exact output frame of
// due time + the device's fixed latency, however late the main thread is.
//
// Channels are numbered 1..32. A channel's volume is its own setting and stays
// for later plays on it; a play's rate starts at 1. Playing on a chosen busy
// channel replaces what plays there (that play completes as stopped).
//
// Samples that are missing, empty or corrupt load as silent: play() returns 0
// for them and nothing is reported anywhere.
//
// Background loading (the piano at start-up): loadInBackground gives ids at
// once and decodes on one worker thread, in order; each sample is heard as
// soon as it is decoded. A play of a sample still decoding is accepted (it
// gets its channel and its onComplete) and starts on its exact frame, due
// time + latency, if the sample is ready by then; if not, it stays silent
// rather than start late, and completes as stopped.
//
// Event log (optional sink; the host adds "t"):
//   {"ev":"play","sample":PATH,"channel":N,"due":MS}   PATH as the app named it
//   ("soon":true for a play at the next audio block)
//   {"ev":"stop","channel":N} / {"ev":"stop","channel":"all"}
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/audio/audio_device.h"
#include "platform/audio/background_decoder.h"
#include "platform/audio/mixer.h"
#include "platform/audio/sample.h"
#include "platform/audio/sample_id.h"

namespace trillora {


struct PlayOptions {
  int channel = 0;             // 1..32; 0 = the first free unreserved channel
  int count = 1;               // 1 = once, n = n times, 0 = forever
  double fadeInMs = 0;
  double maxDurationMs = 0;    // cut off after this long (0 = no limit)
  std::optional<double> due{}; // app clock ms; absent = now
  // A touch's sound: at the next audio block, not on the app clock's grid
  // (due + the fixed latency that keeps the notes of a timer exact).
  bool soon = false;
  // Called once per successful play, on the main thread: completed is true when
  // it ran its course (its end, its count, its maximum duration), false when it
  // was stopped, faded out, replaced or its sample released.
  std::function<void(int channel, bool completed)> onComplete{};
};

// Which folder a relative sample path is read from.
enum class SoundRoot { Assets, Documents };

class Sound {
 public:
  using EventSink = std::function<void(const nlohmann::json&)>;

  // device is started here and stopped by the destructor; it must outlive Sound.
  Sound(std::string assetsRoot, std::function<double()> appClock, AudioDevice& device, EventSink eventSink = {});
  ~Sound();
  Sound(const Sound&) = delete;
  Sound& operator=(const Sound&) = delete;

  // The app's documents directory, for recordings (SoundRoot::Documents).
  void setDocumentsRoot(std::string dir) { documentsRoot_ = std::move(dir); }

  // Decodes at once (WAV, AIFF, FLAC), converted to the output rate. An absolute
  // path is read as it is. Always gives an id; a bad file gives a silent one.
  SampleId load(const std::string& path, SoundRoot root = SoundRoot::Assets);
  // Ids at once, in the order of paths; the files are decoded on a worker
  // thread (see above). Assets already loaded share their data at once.
  std::vector<SampleId> loadInBackground(const std::vector<std::string>& paths, SoundRoot root = SoundRoot::Assets);
  // Still being decoded in the background (not yet audible, nor failed).
  bool loading(SampleId id) const;
  // Background loads that pollMainThread has not taken in yet.
  size_t loadsPending() const { return loading_.size(); }
  // Stops whatever plays the sample; the id is stale from here on.
  void release(SampleId id);
  bool audible(SampleId id) const;        // loaded with sound in it
  double durationMs(SampleId id) const;   // 0 for silent, stale or still-loading ids

  // The channel it plays on, or 0 (no free channel, a bad channel number,
  // a silent or stale sample: then nothing plays and onComplete never comes).
  int play(SampleId id, PlayOptions options = {});

  void stop(int channel);
  void stopAll();
  // Pauses what plays now and what is due to start; later plays are not
  // paused. Resuming goes on where each stopped: a play that had yet to start
  // keeps its place on the app clock, so when the app clock stood still
  // meanwhile (the app suspended) while the device played on, it starts that
  // much later, still on the grid of the notes around it.
  void pauseAll();
  void resumeAll();
  void setVolume(int channel, double volume);  // 0..1; channel 0 = every channel
  double volume(int channel) const;
  // Then stops (completes as stopped); a play not yet heard fades from its start.
  void fadeOut(int channel, double ms);
  void setRate(int channel, double rate);      // 0.5..2, glides, for the current play
  double rate(int channel) const;
  bool isPlaying(int channel) const;           // a play owns it and is not paused
  bool isPaused(int channel) const;
  int findFreeChannel() const;                 // 0 when none
  // Channels 1..n are skipped by findFreeChannel (still playable by number).
  int reserveChannels(int n);

  // Main-loop tick: device upkeep, queued commands, samples decoded in the
  // background taken in, completions → onComplete.
  // True when it ran a completion callback.
  bool pollMainThread();
  // Some play has not finished yet: keep ticking so its completion arrives.
  bool active() const { return !inFlight_.empty(); }

  int sampleRate() const { return mixer_->sampleRate(); }
  double latencyMs() const { return device_.latencyMs(); }

  // The output as it is played, mono, block by block with its output frame,
  // for an echo canceller (the mixer's output tap). Main thread.
  void tapOutput(bool on) { mixer_->setTap(on); }
  bool readOutput(CaptureChunk& chunk) { return mixer_->readTap(chunk); }
  // The output frame a sound due at this app time starts on.
  int64_t outputFrameFor(double dueMs) { return device_.frameForAppTime(dueMs); }

 private:
  struct SampleSlot {
    uint32_t generation = 1;
    bool live = false;
    std::string path;  // as the app named it
    std::shared_ptr<const SampleData> data;
    std::shared_ptr<PendingSample> pending;  // while it decodes in the background
  };
  struct Loading {  // a background load that pollMainThread has not taken in
    uint32_t slot = 0, generation = 0;
    std::string cacheKey;  // empty when not cacheable
    std::shared_ptr<PendingSample> pending;
  };
  struct InFlight {
    int channel = 0;
    SampleId sample;
    std::shared_ptr<const SampleData> data;  // alive until the mixer is done with it
    std::shared_ptr<const PendingSample> pending;  // the same, for a sample still decoding
    std::function<void(int, bool)> onComplete;
  };
  struct ChannelState {
    uint32_t playId = 0;  // 0 = free
    bool paused = false;
    double volume = 1;
    double rate = 1;
  };

  const SampleSlot* lookup(SampleId id) const;
  // The sample's frames if it can be heard now (loaded, or decoded in the background).
  static const SampleData* decoded(const SampleSlot& s);
  SampleId newSlot(const std::string& path, std::shared_ptr<const SampleData> data);
  std::string fullPath(const std::string& path, SoundRoot root) const;
  void takeInLoaded();
  ChannelState* channelAt(int channel);
  const ChannelState* channelAt(int channel) const;
  void send(const MixerCommand& command);
  void flush();
  void log(const nlohmann::json& event) const {
    if (sink_) sink_(event);
  }
  int64_t framesFor(double ms) const;

  std::string assetsRoot_, documentsRoot_;
  std::function<double()> clock_;
  AudioDevice& device_;
  EventSink sink_;
  std::unique_ptr<Mixer> mixer_;

  std::vector<SampleSlot> samples_;
  std::vector<uint32_t> freeSlots_;
  std::unordered_map<std::string, std::weak_ptr<const SampleData>> assetCache_;
  std::unordered_map<std::string, std::weak_ptr<PendingSample>> assetsLoading_;
  std::vector<Loading> loading_;
  std::unique_ptr<BackgroundDecoder> decoder_;  // made on first use

  ChannelState channels_[kChannelCount];
  int reserved_ = 0;
  uint32_t nextPlayId_ = 1;
  std::unordered_map<uint32_t, InFlight> inFlight_;
  int postedPlays_ = 0;  // posted to the mixer, completion not yet collected
  // While paused: the app time of the pause and the output frame it mapped to.
  std::optional<double> pausedAt_;
  int64_t pausedFrame_ = 0;
  std::deque<MixerCommand> backlog_;
};

}  // namespace trillora
