// What Sound needs from an output device. Two implementations:
//  - OfflineAudioDevice (headless host): no thread; the host pulls the mix on
//    its virtual clock and may keep it as a WAV file;
//  - SdlAudioDevice (real host): SDL's default output, its callback pulling
//    the mix, silent and uncomplaining when there is no device.
//
// Time: every play is due at an app-clock time (ms). frameForAppTime gives the
// output frame (counted from the first frame the mixer rendered) at which a
// sound due at that time starts: the frame heard at that time, plus one fixed
// latency that leaves the main thread room to be late.
#pragma once

#include <cstdint>

namespace trillora {

// The one thing a device drives: the mixer.
class AudioRenderer {
 public:
  virtual ~AudioRenderer() = default;
  // Interleaved stereo float; frames × 2 values.
  virtual void render(float* out, int frames) = 0;
};

// What keeps a device's frameForAppTime from going backwards: a later app
// time never maps to an earlier frame than one given before.
class ForwardFrames {
 public:
  int64_t operator()(double appMs, int64_t frame) {
    if (appMs < lastAppMs_) return frame;
    frame = frame < lastFrame_ ? lastFrame_ : frame;
    lastAppMs_ = appMs;
    lastFrame_ = frame;
    return frame;
  }

 private:
  double lastAppMs_ = -1e300;
  int64_t lastFrame_ = 0;
};

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;

  // Starts pulling from the renderer (a real device opens here). Main thread.
  virtual void start(AudioRenderer& renderer) = 0;
  // Stops pulling; after it returns render() is not called any more.
  virtual void stop() = 0;

  // Output frames per second; fixed for the device's life.
  virtual int sampleRate() const = 0;
  // The fixed output latency added to every due time, ms.
  virtual double latencyMs() const = 0;
  // Main thread. Never smaller than a value returned before for a later time.
  virtual int64_t frameForAppTime(double appMs) = 0;

  // Main-loop upkeep (a lost device is reopened here). Main thread.
  virtual void poll() {}

  // Paced by a real clock. An offline device is not: it renders on the app's
  // virtual clock, so Sound may wait for a sample there and stay exact.
  virtual bool realTime() const { return true; }
};

}  // namespace trillora
