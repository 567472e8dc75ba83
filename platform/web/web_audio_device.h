// The page's audio output: a Web Audio context at 48 kHz whose script
// processor pulls the mixer, 1024 frames a block, on the page's main thread
// (where the mixer's render() keeps its rules: no locks, no allocation).
//
// Browsers start a context suspended until the first touch or key: resume()
// is called from the host's input handlers. Until the context runs nothing is
// rendered, and a play (the start-up chorus) waits for the first block: it is
// heard at that first touch.
//
// Clock: as on the desktop, the blocks' times on the page's clock go through
// a delay-locked loop (CallbackClock), so the map from the app clock to the
// output's frames is steady and follows the device's real pace. (A block's
// playbackTime and the context's output timestamp jitter by tens of ms in
// Chromium: no grid could be kept on them.) A play due at an app time starts
// on the frame rendered at that time plus one fixed latency: the blocks
// rendered ahead, a frame of main-thread lateness and a margin.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/audio/audio_device.h"
#include "platform/audio/callback_clock.h"

namespace trillora {

class WebAudioDevice final : public AudioDevice {
 public:
  static constexpr int kRate = 48000;
  static constexpr int kBlockFrames = 1024;

  // appClock: the app clock in ms (the page's clock less the time suspended).
  WebAudioDevice(std::function<double()> appClock, std::function<void(const nlohmann::json&)> eventSink = {});
  ~WebAudioDevice() override;

  void start(AudioRenderer& renderer) override;
  void stop() override;
  int sampleRate() const override { return rate_; }
  double latencyMs() const override { return latencyMs_; }
  int64_t frameForAppTime(double appMs) override;

  // The browser allows a context to run only after a gesture: the host calls
  // this from every touch and key until it runs. Suspending on a hidden page.
  void resume();
  void suspend();
  bool running() const;

  // From the script processor (the page's main thread): one block.
  float* renderBlock(int frames);

 private:
  std::function<double()> appClock_;
  std::function<void(const nlohmann::json&)> sink_;
  AudioRenderer* renderer_ = nullptr;
  int rate_ = kRate;
  double latencyMs_ = 0;
  std::vector<float> block_;
  int64_t frames_ = 0;          // frames rendered so far
  CallbackClock clock_{kRate};  // the blocks' times on the page's clock, smoothed
  ForwardFrames forward_;
  bool reported_ = false;
};

}  // namespace trillora
