// The browser host: the page's canvas (our rasteriser, sized from the
// viewport and devicePixelRatio, inside the safe area), touches with several
// fingers, the mouse, keys (Escape and the browser's back gesture are the
// back key), suspend and resume on the page's visibility, and a loop on
// requestAnimationFrame that asks for a frame only while something changes:
// otherwise it waits on a timer for the app's next timer, or for input.
//
// It fills the same contract as the desktop's window (platform/host.h) and
// sees no SDL: input and the canvas come through emscripten's html5 API and
// a little JavaScript of its own.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/audio/sound.h"
#include "platform/fonts.h"
#include "platform/frame_pacer.h"
#include "platform/host.h"
#include "platform/renderer.h"
#include "platform/runtime.h"
#include "platform/web/web_audio_device.h"
#include "platform/web/web_canvas.h"

namespace trillora {

class WebHost final : public Host {
 public:
  explicit WebHost(std::filesystem::path assetsDir);
  ~WebHost() override;

  Runtime& runtime() override { return *runtime_; }
  FontLibrary& fonts() override { return fonts_; }
  Sound& sound() override { return *sound_; }
  const std::filesystem::path& assetsDir() const override { return assetsDir_; }
  long framesDrawn() const override { return pacer_->stats().frames; }
  const FramePacer::Stats& frameStats() const { return pacer_->stats(); }

  // Starts the loop; returns at once (the page's event loop runs it).
  void run();
  // ms since the host started (performance.now() based).
  double clock() const;
  // A turn of the loop soon: input came, an answer landed.
  void wake();

  // --- for the page's event handlers (web_host.cpp) ---
  void touch(int id, TouchPhase phase, float cssX, float cssY);
  void key(const char* name, bool down);
  void back();
  void visibility(bool visible);
  void viewportChanged();
  void turn();

 private:
  Point toContent(float cssX, float cssY) const;
  void schedule();

  std::filesystem::path assetsDir_;
  FontLibrary fonts_;
  std::unique_ptr<WebCanvas> canvas_;
  std::unique_ptr<Runtime> runtime_;
  std::unique_ptr<Renderer> renderer_;
  std::unique_ptr<FramePacer> pacer_;
  std::unique_ptr<WebAudioDevice> audio_;
  std::unique_ptr<Sound> sound_;
  double start_ = 0;
  double cssScale_ = 1;  // device pixels per CSS pixel
  bool frameAsked_ = false;
  int timeout_ = 0;       // the pending wake-up timer, 0 for none
};

}  // namespace trillora
