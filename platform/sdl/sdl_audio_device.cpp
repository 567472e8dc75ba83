/*
 * Plays an AudioRenderer through SDL's callback, or runs it silently from poll() while no device
 * is open. frames_ counts on through both, so frame numbers do not restart when the device is lost
 * or comes back. The callback publishes its timing estimate under a sequence lock, and
 * frameForAppTime() uses it on the main thread to turn app times into frame numbers. After
 * start(), poll() must be called regularly, or silent running and reopening stand still.
 */
#include "platform/sdl/sdl_audio_device.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace trillora {
namespace {

double steadyMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// After a loss there are ten tries at least 2 s apart, so reopening is given up after some 20 s. A
// device refused in start() gets no tries, as the count is set on a loss.
constexpr double kReopenEveryMs = 2000;
constexpr int kReopenAttempts = 10;
constexpr int kSilentBlockFrames = 1024;

}  // namespace

SdlAudioDevice::SdlAudioDevice(std::function<double()> appClock, std::function<void(const nlohmann::json&)> eventSink)
    : appClock_(std::move(appClock)), sink_(std::move(eventSink)), silentBlock_(2 * kSilentBlockFrames) {}

SdlAudioDevice::~SdlAudioDevice() {
  stop();
  if (sdlAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioDevice::start(AudioRenderer& renderer) {
  if (renderer_) return;
  // Set before open(), because the callback may use it as soon as the device is unpaused.
  renderer_ = &renderer;
  if (!sdlAudio_) sdlAudio_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  // Comes before the latency sum, since open() stores the buffer size the device really gave: 512
  // frames make 10.7 + 16.7 + 6 = 33.3, rounded up to 34 ms.
  const bool opened = sdlAudio_ && open();
  if (!opened) enterSilence(steadyMs());
  // Fixed for the run: a buffer, a frame of main-thread lateness at 60 Hz, a margin.
  latencyMs_ = std::ceil(bufferFrames_ * 1000.0 / kRate + 1000.0 / 60.0 + 6.0);
  if (sink_)
    sink_({{"ev", "audio"}, {"latency_ms", latencyMs_}, {"rate", kRate}, {"buffer", bufferFrames_}, {"device", opened}});
}

void SdlAudioDevice::stop() {
  // The device closes first: the callback uses renderer_ without a null check.
  close();
  renderer_ = nullptr;
}

bool SdlAudioDevice::open() {
  SDL_AudioSpec want{}, have{};
  want.freq = kRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = kBufferFrames;
  want.callback = &SdlAudioDevice::callback;
  want.userdata = this;
  // SDL converts rate, format and channels for us; only the buffer may differ.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (id == 0) return false;
  bufferFrames_ = have.samples;
  // Until the first callback the map runs at the nominal pace from now.
  estValid_.store(false, std::memory_order_release);
  clock_ = CallbackClock(kRate);
  silentSinceMs_ = steadyMs();
  silentSinceFrame_ = frames_;
  device_ = id;
  // Last, since SDL opens a device paused: until here no callback runs, and the main thread may
  // set clock_ and read frames_.
  SDL_PauseAudioDevice(id, 0);
  return true;
}

void SdlAudioDevice::close() {
  if (!device_) return;
  SDL_CloseAudioDevice(device_);  // joins the audio thread: render() has stopped
  device_ = 0;
}

// Ties the current frame count to the given time. With a device open, frames_ belongs to the audio
// thread, so close() has to come first.
void SdlAudioDevice::enterSilence(double nowSteadyMs) {
  estValid_.store(false, std::memory_order_release);
  silentSinceMs_ = nowSteadyMs;
  silentSinceFrame_ = frames_;
}

void SdlAudioDevice::renderSilently(double nowSteadyMs) {
  if (!renderer_) return;
  // Counted from the fixed start, so rounding does not add up over calls. 50 ms after it the
  // target is 2400 frames on, rendered as 1024 + 1024 + 352 and thrown away.
  const int64_t target =
      silentSinceFrame_ + static_cast<int64_t>(std::floor((nowSteadyMs - silentSinceMs_) * kRate / 1000.0));
  while (frames_ < target) {
    const int n = static_cast<int>(std::min<int64_t>(kSilentBlockFrames, target - frames_));
    renderer_->render(silentBlock_.data(), n);
    frames_ += n;
  }
}

void SdlAudioDevice::poll() {
  if (!renderer_) return;
  const double now = steadyMs();
  if (device_ && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) {
    // Lost (unplugged, server gone): go on silently and try to get it back.
    close();
    enterSilence(now);
    reopenAttemptsLeft_ = kReopenAttempts;
    nextReopenMs_ = now + kReopenEveryMs;
  }
  if (device_) return;
  renderSilently(now);
  if (reopenAttemptsLeft_ > 0 && now >= nextReopenMs_) {
    --reopenAttemptsLeft_;
    nextReopenMs_ = now + kReopenEveryMs;
    // A failure leaves device_ at 0 and the silent start untouched, so silence simply goes on;
    // success sets a new start from frames_.
    open();
  }
}

void SdlAudioDevice::callback(void* self, unsigned char* stream, int bytes) {
  static_cast<SdlAudioDevice*>(self)->onCallback(reinterpret_cast<float*>(stream),
                                                 bytes / static_cast<int>(2 * sizeof(float)));
}

void SdlAudioDevice::onCallback(float* out, int frames) {
  // Timed before rendering, so the mixer's own work does not delay the stamp; frames_ is still the
  // block's first frame.
  clock_.update(steadyMs(), frames_, frames);
  publish(clock_.estimate());
  renderer_->render(out, frames);
  frames_ += frames;
}

// The number is odd while the fields are being written, for example 4, 5, then 6. This relies on
// the callback being the sole writer.
void SdlAudioDevice::publish(const CallbackClock::Estimate& e) {
  const uint32_t s = seq_.load(std::memory_order_relaxed);
  seq_.store(s + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  estTime_.store(e.timeMs, std::memory_order_relaxed);
  estFrame_.store(e.frame, std::memory_order_relaxed);
  estPace_.store(e.framesPerMs, std::memory_order_relaxed);
  seq_.store(s + 2, std::memory_order_release);
  estValid_.store(true, std::memory_order_release);
}

CallbackClock::Estimate SdlAudioDevice::readEstimate() const {
  CallbackClock::Estimate e;
  for (;;) {
    const uint32_t before = seq_.load(std::memory_order_acquire);
    if (before & 1) continue;  // the callback is writing; it takes nanoseconds
    e.timeMs = estTime_.load(std::memory_order_relaxed);
    e.frame = estFrame_.load(std::memory_order_relaxed);
    e.framesPerMs = estPace_.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    // An unchanged number means the three values belong together; otherwise they are read again.
    if (seq_.load(std::memory_order_relaxed) == before) return e;
  }
}

int64_t SdlAudioDevice::frameForAppTime(double appMs) {
  // The app clock is read here, on the main thread, and tied to the steady clock
  // the callback times itself with.
  const double steady = steadyMs() + (appMs - appClock_());
  double frame;
  if (device_ && estValid_.load(std::memory_order_acquire)) {
    const CallbackClock::Estimate e = readEstimate();
    frame = static_cast<double>(e.frame) + (steady - e.timeMs) * e.framesPerMs;
  } else {
    // Without an estimate, frames follow the nominal rate: 10 ms past the start is 480 frames on.
    frame = static_cast<double>(silentSinceFrame_) + (steady - silentSinceMs_) * kRate / 1000.0;
  }
  return forward_(appMs, std::llround(frame + latencyMs_ * kRate / 1000.0));
}

}  // namespace trillora
