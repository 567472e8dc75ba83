// The headless host: the app on a virtual clock that tests advance, drawn by
// the software renderer into PNG screenshots on request.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/audio/sound.h"
#include "platform/fonts.h"
#include "platform/headless/offline_audio_device.h"
#include "platform/software_canvas.h"
#include "platform/host.h"
#include "platform/renderer.h"
#include "platform/runtime.h"

namespace trillora {

class HeadlessHost final : public Host {
 public:
  // audioOut: when given, the whole run's sound is written there as a WAV.
  HeadlessHost(int pixelWidth, int pixelHeight, std::filesystem::path assetsDir,
               std::filesystem::path audioOut = {});
  ~HeadlessHost() override;

  Runtime& runtime() override { return *runtime_; }
  FontLibrary& fonts() override { return fonts_; }
  // Sound mixed offline on the virtual clock.
  Sound& sound() override { return *sound_; }
  OfflineAudioDevice& audioDevice() { return audio_; }
  const std::filesystem::path& assetsDir() const override { return assets_; }

  // Advances the virtual clock, running every timer, tween and frame on the way.
  void advance(double ms) {
    runtime_->advanceTo(runtime_->hostTime() + ms);
    runtime_->poll();
  }
  void touch(int id, TouchPhase phase, float x, float y) { runtime_->touch(id, phase, x, y, runtime_->hostTime()); }
  // Draws the stage now with the software renderer.
  void render();
  // From now on every frame the runtime runs is painted as the real window
  // paints it (only what changed), not only the screenshots: what drawing
  // costs and keeps (fonts, text textures) shows as it would on a device.
  void paintFrames(bool on) { paintFrames_ = on; }
  // What those frames painted: the regions of the last one, and the pixels
  // painted and frames that painted any, summed since the last reset.
  const std::vector<PixelRect>& lastRegions() const { return lastRegions_; }
  double pixelsPainted() const { return pixelsPainted_; }
  long framesPainted() const { return framesPainted_; }
  void resetPaintStats() { pixelsPainted_ = 0, framesPainted_ = 0; }
  // From now on every frame is written down as the renderer would paint it,
  // and after every step the runtime takes (a timer, a frame, a poll) the
  // stage is checked: while the runtime says nothing needs drawing, it must
  // look as it did in the last frame. A change the runtime was not told of
  // would stay off a real screen until something else asks for a frame; it
  // is noted here.
  struct MissedRedraw {
    double time;  // app clock, ms
    PixelRect region;
  };
  void checkRedraws(bool on);
  const std::vector<MissedRedraw>& missedRedraws() const { return missedRedraws_; }
  const Renderer& renderer() const { return *renderer_; }
  bool screenshot(const std::filesystem::path& png);
  // The last rendered frame's pixel (ARGB) for tests.
  uint32_t pixel(int x, int y) const;
  // The last rendered frame.
  PixelImage frame() const { return {pixels_.data(), target_.width, target_.height, target_.pitch}; }
  long framesDrawn() const override { return runtime_->framesDrawn(); }

 private:
  void checkRedraw();

  std::filesystem::path assets_;
  FontLibrary fonts_;
  std::unique_ptr<Runtime> runtime_;
  OfflineAudioDevice audio_;
  std::unique_ptr<Sound> sound_;
  std::vector<uint32_t> pixels_;
  PixelTarget target_;
  std::unique_ptr<SoftwareCanvas> canvas_;
  std::unique_ptr<Renderer> renderer_;
  bool paintFrames_ = false;
  bool checkRedraws_ = false;
  std::vector<MissedRedraw> missedRedraws_;
  std::vector<PixelRect> lastRegions_;
  double pixelsPainted_ = 0;
  long framesPainted_ = 0;
};

}  // namespace trillora
