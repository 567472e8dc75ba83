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

bool SdlRecorder::start(const std::string& path) {
  stop();
  if (!writer_.open(path, kRate, kChannels)) return false;
  startedMs_ = steadyMs();
  if (!sdlAudio_) sdlAudio_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  if (!sdlAudio_) return true;  // no audio at all: silence, said nowhere
  SDL_AudioSpec want{}, have{};
  want.freq = kRate;
  want.format = AUDIO_F32SYS;
  want.channels = kChannels;
  want.samples = 1024;
  want.callback = nullptr;  // queued: the main thread dequeues, nothing to lock
  device_ = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
  if (device_) SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlRecorder::drain() {
  if (!device_) return;
  float buffer[4096];
  for (;;) {
    const Uint32 got = SDL_DequeueAudio(device_, buffer, sizeof(buffer));
    if (got == 0) break;
    writer_.write(buffer, static_cast<long>(got / (sizeof(float) * kChannels)));
  }
}

void SdlRecorder::poll() {
  if (recording()) drain();
}

void SdlRecorder::stop() {
  if (!recording()) return;
  if (device_) {
    SDL_PauseAudioDevice(device_, 1);
    drain();
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  } else {
    writer_.writeSilence(std::lround((steadyMs() - startedMs_) * kRate / 1000.0));
  }
  writer_.close();
}

}  // namespace trillora
