// The headless host: the app on a virtual clock that tests advance, drawn by
// the software renderer into PNG screenshots on request.
#pragma once

#include <SDL.h>

#include <filesystem>
#include <memory>

#include "platform/fonts.h"
#include "platform/renderer.h"
#include "platform/runtime.h"

namespace trillora {

class HeadlessHost {
 public:
  HeadlessHost(int pixelWidth, int pixelHeight, std::filesystem::path assetsDir);
  ~HeadlessHost();

  Runtime& runtime() { return *runtime_; }
  FontLibrary& fonts() { return fonts_; }
  const std::filesystem::path& assetsDir() const { return assets_; }

  // Advances the virtual clock, running every timer, tween and frame on the way.
  void advance(double ms) { runtime_->advanceTo(runtime_->now() + ms); }
  void touch(int id, TouchPhase phase, float x, float y) { runtime_->touch(id, phase, x, y, runtime_->now()); }
  // Draws the stage now with the software renderer.
  void render();
  bool screenshot(const std::filesystem::path& png);
  // The last rendered frame's pixel (ARGB) for tests.
  uint32_t pixel(int x, int y) const;
  SDL_Surface* surface() const { return surface_; }
  long framesDrawn() const { return runtime_->framesDrawn(); }

 private:
  std::filesystem::path assets_;
  FontLibrary fonts_;
  std::unique_ptr<Runtime> runtime_;
  SDL_Surface* surface_ = nullptr;
  std::unique_ptr<SoftwareCanvas> canvas_;
  std::unique_ptr<Renderer> renderer_;
};

}  // namespace trillora
