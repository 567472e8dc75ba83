/*
 * Records the default microphone into a file by way of SDL's own queue. The order is prepare(),
 * start(), regular poll() calls, then stop(); an open writer is what counts as prepared. Without a
 * device the same calls work, and stop() writes the silence.
 */
#include "platform/sdl/sdl_recorder.h"

#include <SDL.h>

#include <chrono>
#include <cmath>

namespace trillora {

namespace {
double steadyMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

SdlRecorder::~SdlRecorder() {
  stop();
  if (sdlAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlRecorder::prepare(const std::string& path) {
  stop();
  if (!writer_.open(path, kRate, kChannels)) return false;
  if (!sdlAudio_) sdlAudio_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  if (!sdlAudio_) return true;  // no audio at all: silence
  SDL_AudioSpec want{}, have{};
  want.freq = kRate;
  want.format = AUDIO_F32SYS;
  want.channels = kChannels;
  want.samples = 1024;
  want.callback = nullptr;  // queued: the main thread dequeues
  // Opened paused; no changes allowed, so SDL converts to exactly this.
  device_ = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
  return true;
}

void SdlRecorder::start() {
  if (!prepared() || started_) return;
  started_ = true;
  startedMs_ = steadyMs();
  if (device_) SDL_PauseAudioDevice(device_, 0);
}

void SdlRecorder::drain() {
  if (!device_) return;
  float buffer[4096];
  for (;;) {
    const Uint32 got = SDL_DequeueAudio(device_, buffer, sizeof(buffer));
    if (got == 0) break;
    // SDL counts bytes and the writer counts frames: 4096 bytes of mono float are 1024 frames.
    writer_.write(buffer, static_cast<long>(got / (sizeof(float) * kChannels)));
  }
}

void SdlRecorder::poll() {
  if (started_) drain();
}

void SdlRecorder::closeDevice() {
  if (!device_) return;
  SDL_CloseAudioDevice(device_);  // joins SDL's capture thread
  device_ = 0;
}

void SdlRecorder::stop() {
  if (!prepared()) return;
  if (device_) {
    // Pausing first stops the queue from growing, and draining comes before closing because the
    // queue goes with the device.
    SDL_PauseAudioDevice(device_, 1);
    if (started_) drain();
    closeDevice();
  } else if (started_) {
    // The length comes from the steady clock: 2500 ms gives 2.5 * kRate frames.
    writer_.writeSilence(std::lround((steadyMs() - startedMs_) * kRate / 1000.0));
  }
  started_ = false;
  writer_.close();
}

}  // namespace trillora
