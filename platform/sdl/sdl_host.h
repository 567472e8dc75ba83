// The real host: a portrait window (letterboxed, resizable) drawn with SDL's
// GPU renderer, or where there is no GPU with our own rasteriser straight into
// the window; mouse and fingers as touches, the back key, suspend/resume.
// It draws at most one frame a refresh, only when the scene changed, and
// only the regions that changed (FramePacer); otherwise it sleeps until the
// next timer or input, so an idle screen costs no CPU.
//
// TRILLORA_FRAME_STATS=1 in the environment has it count: at exit, and at
// every SIGUSR1 (for the time since the one before), a line on stderr gives
// the frames drawn, the share of the window painted and the process's CPU time;
// and once, when the first frame of a screen is drawn, its time.
#pragma once

#include <SDL.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/audio/sound.h"
#include "platform/fonts.h"
#include "platform/frame_pacer.h"
#include "platform/host.h"
#include "platform/renderer.h"
#include "platform/runtime.h"
#include "platform/sdl/sdl_audio_device.h"
#include "platform/sdl/sdl_canvas.h"

namespace trillora {

struct SdlHostOptions {
  int width = 450, height = 800;  // window size in pixels
  std::filesystem::path assetsDir;
  std::string title = "Trillora";
  // Quit once a frame has been drawn with a scene on show (a start-up check);
  // a line on stderr names that scene.
  bool quitAfterFirstFrame = false;
};

class SdlHost final : public Host {
 public:
  explicit SdlHost(SdlHostOptions options);
  ~SdlHost() override;

  bool ok() const { return window_ && canvas_ && runtime_; }
  Runtime& runtime() override { return *runtime_; }
  FontLibrary& fonts() override { return fonts_; }
  Sound& sound() override { return *sound_; }
  const std::filesystem::path& assetsDir() const override { return options_.assetsDir; }
  long framesDrawn() const override { return framesDrawn_; }
  // Runs the loop until the window closes, SIGTERM arrives or requestQuit().
  int run();
  void requestQuit() { quit_ = true; }
  // The host's clock: ms since the host started (the runtime's app clock
  // leaves out the time spent suspended).
  double clock() const;
  // Event hooks run on the loop for every SDL event (text input, audio).
  void addEventHook(std::function<void(const SDL_Event&)> h) { eventHooks_.push_back(std::move(h)); }
  // Filters see each event first; one that returns true keeps it from the app
  // (a focused text field takes its editing keys, so Left moves the caret
  // instead of going back).
  void addEventFilter(std::function<bool(const SDL_Event&)> f) { eventFilters_.push_back(std::move(f)); }

 private:
  void handle(const SDL_Event& e);
  Point toContent(float windowX, float windowY) const;
  void refit();
  void outputSize(int* w, int* h) const;
  void reportFrameStats(const char* what);

  SdlHostOptions options_;
  FontLibrary fonts_;
  std::unique_ptr<Runtime> runtime_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* sdlRenderer_ = nullptr;
  std::unique_ptr<Canvas> canvas_;
  std::unique_ptr<Renderer> renderer_;
  std::unique_ptr<FramePacer> pacer_;
  std::unique_ptr<SdlAudioDevice> audio_;
  std::unique_ptr<Sound> sound_;
  Uint64 start_ = 0;
  bool quit_ = false;
  bool mouseDown_ = false;
  long framesDrawn_ = 0;
  // Frame statistics (TRILLORA_FRAME_STATS): since statsSince_, at statsCpu_ seconds of CPU.
  bool frameStats_ = false;
  bool firstSceneFrameReported_ = false;
  double statsSince_ = 0, statsCpu_ = 0;
  std::vector<std::function<void(const SDL_Event&)>> eventHooks_;
  std::vector<std::function<bool(const SDL_Event&)>> eventFilters_;
};

}  // namespace trillora
