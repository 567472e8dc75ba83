// The real host: a portrait window (letterboxed, resizable) drawn with SDL's
// GPU renderer, mouse and fingers as touches, the back key, suspend/resume.
// It draws only when something changed and otherwise sleeps until the next
// timer or input, so an idle screen costs no CPU.
#pragma once

#include <SDL.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/audio/sdl_device.h"
#include "platform/audio/sound.h"
#include "platform/fonts.h"
#include "platform/renderer.h"
#include "platform/runtime.h"

namespace trillora {

struct SdlHostOptions {
  int width = 450, height = 800;  // window size in pixels
  std::filesystem::path assetsDir;
  std::string title = "Trillora";
};

class SdlHost {
 public:
  explicit SdlHost(SdlHostOptions options);
  ~SdlHost();

  bool ok() const { return window_ && sdlRenderer_; }
  Runtime& runtime() { return *runtime_; }
  FontLibrary& fonts() { return fonts_; }
  Sound& sound() { return *sound_; }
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
  void draw();
  Point toContent(float windowX, float windowY) const;
  void refit();

  SdlHostOptions options_;
  FontLibrary fonts_;
  std::unique_ptr<Runtime> runtime_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* sdlRenderer_ = nullptr;
  std::unique_ptr<SdlCanvas> canvas_;
  std::unique_ptr<Renderer> renderer_;
  std::unique_ptr<SdlAudioDevice> audio_;
  std::unique_ptr<Sound> sound_;
  Uint64 start_ = 0;
  bool quit_ = false;
  bool mouseDown_ = false;
  std::vector<std::function<void(const SDL_Event&)>> eventHooks_;
  std::vector<std::function<bool(const SDL_Event&)>> eventFilters_;
};

}  // namespace trillora
