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
  // Runs the loop until the window closes, SIGTERM arrives or requestQuit().
  int run();
  void requestQuit() { quit_ = true; }
  // The app clock: ms since the host started.
  double clock() const;
  // Event hooks run on the loop for every SDL event (text input, audio).
  void addEventHook(std::function<void(const SDL_Event&)> h) { eventHooks_.push_back(std::move(h)); }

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
  Uint64 start_ = 0;
  bool quit_ = false;
  bool mouseDown_ = false;
  std::vector<std::function<void(const SDL_Event&)>> eventHooks_;
};

}  // namespace trillora
