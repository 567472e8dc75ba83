// The real host's output: SDL's default playback device, float stereo at
// 48 kHz (SDL converts if the hardware wants something else), 512-frame
// buffers. The callback only times itself and calls the mixer.
//
// Clock: the callback's times go through a delay-locked loop (CallbackClock),
// so the map from the app clock to the device's frames is steady, follows the
// device's real pace, and never goes backwards. The fixed latency covers one
// buffer, one 60 Hz frame of main-thread lateness and a margin.
//
// No device, or an open refused: the mixer runs on silently from poll(), at
// the nominal pace, so plays still end and report. A device lost while
// running is closed and reopened every few seconds, silently meanwhile.
// Nothing is ever shown to the user; the event sink gets one line
// {"ev":"audio","latency_ms":...,"rate":...,"buffer":...,"device":true|false}.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/audio/audio_device.h"
#include "platform/audio/callback_clock.h"

namespace trillora {

class SdlAudioDevice final : public AudioDevice {
 public:
  static constexpr int kRate = 48000;
  // 5.3 ms at 48 kHz: a touch's sound reaches the speaker within about two
  // buffers, and the fixed latency of the notes on the grid is 29 ms.
  static constexpr int kBufferFrames = 256;

  // appClock: the app clock in ms, read on the main thread only.
  SdlAudioDevice(std::function<double()> appClock, std::function<void(const nlohmann::json&)> eventSink = {});
  ~SdlAudioDevice() override;

  void start(AudioRenderer& renderer) override;
  void stop() override;
  int sampleRate() const override { return kRate; }
  double latencyMs() const override { return latencyMs_; }
  int64_t frameForAppTime(double appMs) override;
  void poll() override;

  bool deviceOpen() const { return device_ != 0; }
  int bufferFrames() const { return bufferFrames_; }

 private:
  static void callback(void* self, unsigned char* stream, int bytes);
  void onCallback(float* out, int frames);
  bool open();
  void close();
  void enterSilence(double nowSteadyMs);
  void renderSilently(double nowSteadyMs);
  void publish(const CallbackClock::Estimate& e);
  CallbackClock::Estimate readEstimate() const;

  std::function<double()> appClock_;
  std::function<void(const nlohmann::json&)> sink_;
  AudioRenderer* renderer_ = nullptr;
  bool sdlAudio_ = false;
  uint32_t device_ = 0;
  int bufferFrames_ = kBufferFrames;
  double latencyMs_ = 0;
  double nextReopenMs_ = 0;
  int reopenAttemptsLeft_ = 0;

  // Frames pulled so far; owned by whichever side renders (callback or silence).
  int64_t frames_ = 0;
  CallbackClock clock_{kRate};
  // Silent running: frames follow the steady clock from here.
  double silentSinceMs_ = 0;
  int64_t silentSinceFrame_ = 0;
  std::vector<float> silentBlock_;

  // The callback's latest estimate, published with a sequence lock.
  std::atomic<uint32_t> seq_{0};
  std::atomic<double> estTime_{0};
  std::atomic<int64_t> estFrame_{0};
  std::atomic<double> estPace_{0};
  std::atomic<bool> estValid_{false};

  ForwardFrames forward_;
};

}  // namespace trillora
