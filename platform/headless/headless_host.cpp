#include "platform/headless/headless_host.h"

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
    sound_->pollMainThread();
  });
  // Frames are counted, not painted: painting happens for screenshots only.
  runtime_->setFrameHook([this] {
    if (runtime_->needsDraw()) runtime_->markDrawn();
  });
  surface_ = SDL_CreateRGBSurfaceWithFormat(0, cfg.pixelWidth, cfg.pixelHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  if (surface_) {
    canvas_ = std::make_unique<SoftwareCanvas>(surface_);
    renderer_ = std::make_unique<Renderer>(*canvas_, fonts_, assets_);
  }
}

HeadlessHost::~HeadlessHost() {
  renderer_.reset();
  if (sound_) sound_->pollMainThread();
  sound_.reset();
  audio_.closeFile();
  runtime_.reset();
  canvas_.reset();
  if (surface_) SDL_FreeSurface(surface_);
}

void HeadlessHost::render() {
  if (!renderer_) return;
  renderer_->draw(runtime_->stage(), runtime_->display());
}

bool HeadlessHost::screenshot(const std::filesystem::path& png) {
  render();
  if (!surface_) return false;
  std::error_code ec;
  if (png.has_parent_path()) std::filesystem::create_directories(png.parent_path(), ec);
  return IMG_SavePNG(surface_, png.string().c_str()) == 0;
}

uint32_t HeadlessHost::pixel(int x, int y) const {
  if (!surface_ || x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) return 0;
  auto* row = static_cast<const uint8_t*>(surface_->pixels) + y * surface_->pitch;
  return reinterpret_cast<const uint32_t*>(row)[x];
}

}  // namespace trillora
