#include <SDL.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "platform/audio/recorder.h"
#include "platform/audio/sample.h"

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

// ---- headless

bool FileRecorder::start(const std::string& path) {
  stop();
  if (!writer_.open(path, kRate, kChannels)) return false;
  startedMs_ = clock_();
  return true;
}

void FileRecorder::stop() {
  if (!recording()) return;
  long wanted = std::max(0L, std::lround((clock_() - startedMs_) * kRate / 1000.0));
  if (!micFile_.empty()) {
    if (auto mic = loadSampleFile(micFile_, kRate)) {
      const long n = static_cast<long>(std::min<int64_t>(wanted, mic->frames));
      std::vector<float> mono(static_cast<size_t>(n));
      for (long i = 0; i < n; ++i) {
        mono[i] = mic->channels == 2 ? (mic->pcm[2 * i] + mic->pcm[2 * i + 1]) / 65536.0f : mic->pcm[i] / 32768.0f;
      }
      writer_.write(mono.data(), n);
      wanted -= n;
    }
  }
  writer_.writeSilence(wanted);
  writer_.close();
}

}  // namespace trillora
