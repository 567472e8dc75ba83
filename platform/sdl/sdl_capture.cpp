/*
 * Takes microphone blocks from SDL's capture thread to the main thread through a ring, and tells
 * when a given frame was heard. Each successful open() starts a new stream with an empty ring,
 * frame 0 and a fresh clock. The clock learns from the blocks that read() takes out, so heardAt()
 * falls back on the present app time until it is valid.
 */
#include "platform/sdl/sdl_capture.h"

#include <SDL.h>

#include <chrono>

namespace trillora {
namespace {
double steadyMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

SdlCapture::SdlCapture(std::function<double()> appClock) : appClock_(std::move(appClock)) {}

SdlCapture::~SdlCapture() {
  close();
  if (sdlAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

CaptureStream::Status SdlCapture::open() {
  close();
  if (!sdlAudio_) sdlAudio_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  if (!sdlAudio_) return Status::NoDevice;
  // Ring, count and clock are ready before the device starts, because the callback uses the first
  // two without checks.
  ring_ = std::make_unique<CaptureRing>();
  captured_ = 0;
  clock_ = CaptureBlockClock(kRate);
  SDL_AudioSpec want{}, have{};
  want.freq = kRate;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = kWantedBufferFrames;
  want.callback = &SdlCapture::callback;
  want.userdata = this;
  device_ = SDL_OpenAudioDevice(nullptr, 1, &want, &have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (device_ == 0) {
    ring_.reset();
    return Status::NoDevice;
  }
  bufferFrames_ = have.samples;
  SDL_PauseAudioDevice(device_, 0);
  return Status::Listening;
}

void SdlCapture::close() {
  if (!device_) return;
  SDL_CloseAudioDevice(device_);  // joins the capture thread: the callback has stopped
  device_ = 0;
  // Freed after the device has closed, as the callback pushes into it until then.
  ring_.reset();
}

void SdlCapture::callback(void* self, unsigned char* stream, int bytes) {
  auto* c = static_cast<SdlCapture*>(self);
  const int frames = bytes / static_cast<int>(sizeof(float));
  // captured_ is the number of the block's first frame, so it grows after the push.
  c->ring_->push(reinterpret_cast<const float*>(stream), frames, c->captured_, steadyMs());
  c->captured_ += frames;
}

bool SdlCapture::read(CaptureChunk& chunk) {
  if (!ring_ || !ring_->pop(chunk)) return false;
  clock_.take(chunk);
  return true;
}

double SdlCapture::heardAt(int64_t frame) const {
  if (!clock_.valid()) return appClock_();
  // The difference of the two clocks turns steady time into app time: with the app at 4000 and
  // steady at 90000, a frame heard at 89990 gives 3990.
  return clock_.heardAt(frame, bufferFrames_) + (appClock_() - steadyMs());
}

}  // namespace trillora
