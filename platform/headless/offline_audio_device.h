// The headless host's output: no device and no thread. The host calls
// renderUntil(t) as its virtual clock moves; the mix is pulled on the calling
// thread, so a note due at t starts at frame round((t + latency) × rate / 1000)
// exactly, however the run is driven. writeTo keeps the whole run as a WAV
// (float stereo, bit-exact), which is what `--audio-out FILE` asks for.
// Its frames follow the app clock, which stands still while the app is
// suspended: a suspension leaves no gap in the output.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_device.h"

namespace trillora {

class OfflineAudioDevice final : public AudioDevice {
 public:
  static constexpr double kDefaultLatencyMs = 20.0;

  explicit OfflineAudioDevice(int sampleRate = 48000, double latencyMs = kDefaultLatencyMs);
  ~OfflineAudioDevice() override;

  // Write the output from here on to a WAV file. Call before the run starts
  // to have all of it. False (and no file) when it cannot be created.
  bool writeTo(const std::string& path);
  // Flushes and closes the file; also done by the destructor.
  void closeFile();

  // Mixes every frame heard up to app time appMs (frames before
  // round(appMs × rate / 1000)). Times earlier than what is already mixed do nothing.
  void renderUntil(double appMs);
  int64_t framesRendered() const { return rendered_; }

  void start(AudioRenderer& renderer) override { renderer_ = &renderer; }
  void stop() override { renderer_ = nullptr; }
  int sampleRate() const override { return rate_; }
  double latencyMs() const override { return latencyMs_; }
  int64_t frameForAppTime(double appMs) override;
  bool realTime() const override { return false; }

 private:
  struct File;
  int rate_;
  double latencyMs_;
  AudioRenderer* renderer_ = nullptr;
  int64_t rendered_ = 0;
  std::vector<float> block_;
  std::unique_ptr<File> file_;
};

}  // namespace trillora
