/*
 * Runs the app without a window, with sound mixed offline and a renderer painting into a pixel
 * buffer in memory. The constructor ties these to the runtime through hooks: polling mixes sound
 * up to the virtual time, and a due frame is painted, noted or merely marked as drawn. Screenshots
 * draw into the same buffer and save it as a PNG.
 */
#include "platform/headless/headless_host.h"

// SDL_image writes the screenshots.
#include <SDL_image.h>

namespace trillora {

HeadlessHost::HeadlessHost(int pixelWidth, int pixelHeight, std::filesystem::path assetsDir,
                           std::filesystem::path audioOut)
    : assets_(std::move(assetsDir)), fonts_(assets_ / "fonts") {
  DisplayConfig cfg = DisplayConfig::forWindow(pixelWidth, pixelHeight);
  runtime_ = std::make_unique<Runtime>(fonts_, cfg);
  if (!audioOut.empty()) audio_.writeTo(audioOut.string());
  Runtime* rt = runtime_.get();
  sound_ = std::make_unique<Sound>(assets_.string(), [rt] { return rt->now(); }, audio_, rt->log().writer());
  // Mix up to the virtual clock at every step, never ahead of it.
  runtime_->addPollHook([this] {
    audio_.renderUntil(runtime_->now());
    return sound_->pollMainThread();
  });
  // Frames are counted, and painted only when asked to (paintFrames):
  // otherwise painting happens for screenshots only.
  runtime_->setFrameHook([this] {
    if (!runtime_->needsDraw()) return;
    if (paintFrames_) {
      lastRegions_ = renderer_->drawChanges(runtime_->stage(), runtime_->display());
      for (const PixelRect& r : lastRegions_) pixelsPainted_ += double(r.w) * double(r.h);
      if (!lastRegions_.empty()) ++framesPainted_;
    } else if (checkRedraws_) {
      renderer_->noteChanges(runtime_->stage(), runtime_->display());
    }
    // Marked even when nothing was painted, or the runtime would go on reporting the same change
    // as undrawn.
    runtime_->markDrawn();
  });
  // Last of the host's hooks, so that what the others delivered is marked first.
  runtime_->addPollHook([this] {
    if (checkRedraws_) checkRedraw();
    return false;
  });
  pixels_.assign(size_t(cfg.pixelWidth) * size_t(cfg.pixelHeight), 0);
  // The target points into the pixel vector, which must not be resized from here on. The pitch is
  // in bytes: 1600 for a width of 400.
  target_ = {pixels_.data(), cfg.pixelWidth, cfg.pixelHeight, cfg.pixelWidth * 4};
  canvas_ = std::make_unique<SoftwareCanvas>(target_);
  renderer_ = std::make_unique<Renderer>(*canvas_, fonts_, assets_);
}

HeadlessHost::~HeadlessHost() {
  // The renderer uses the canvas, and the sound reads the clock through a raw runtime pointer, so
  // each goes before what it uses.
  renderer_.reset();
  if (sound_) sound_->pollMainThread();
  sound_.reset();
  audio_.closeFile();
  runtime_.reset();
  canvas_.reset();
}

void HeadlessHost::render() {
  if (!renderer_) return;
  renderer_->draw(runtime_->stage(), runtime_->display());
}

void HeadlessHost::checkRedraws(bool on) {
  checkRedraws_ = on;
  if (on) renderer_->noteChanges(runtime_->stage(), runtime_->display());  // the frame the checks start from
}

void HeadlessHost::checkRedraw() {
  // While a draw is pending the runtime already knows of the change; only a difference found when
  // it reports none counts as missed.
  if (runtime_->needsDraw()) return;
  const std::vector<PixelRect>& changed =
      paintFrames_ ? renderer_->drawChanges(runtime_->stage(), runtime_->display())
                   : renderer_->noteChanges(runtime_->stage(), runtime_->display());
  if (changed.empty()) return;
  PixelRect all;
  for (const PixelRect& r : changed) all = unite(all, r);
  missedRedraws_.push_back({runtime_->now(), all});
}

bool HeadlessHost::screenshot(const std::filesystem::path& png) {
  render();
  std::error_code ec;
  if (png.has_parent_path()) std::filesystem::create_directories(png.parent_path(), ec);
  // The surface borrows the pixel buffer without copying it, so freeing the surface leaves the
  // frame in place.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(pixels_.data(), target_.width, target_.height, 32,
                                                      target_.pitch, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return false;
  const bool saved = IMG_SavePNG(s, png.string().c_str()) == 0;
  SDL_FreeSurface(s);
  return saved;
}

uint32_t HeadlessHost::pixel(int x, int y) const {
  // Outside the frame the answer is 0, the same as a pixel not yet painted.
  if (x < 0 || y < 0 || x >= target_.width || y >= target_.height) return 0;
  return target_.row(y)[x];
}

}  // namespace trillora
