#include "platform/sdl/desktop.h"

#include <SDL.h>

#include "platform/sdl/sdl_capture.h"
#include "platform/sdl/sdl_host.h"
#include "platform/sdl/sdl_native.h"
#include "platform/sdl/sdl_recorder.h"

namespace trillora {

struct Desktop::Parts {
  explicit Parts(const DesktopOptions& o)
      : host({o.width, o.height, o.assetsDir, o.title, o.quitAfterFirstFrame}),
        capture([this] { return host.clock(); }) {}
  SdlHost host;
  std::unique_ptr<SdlNative> native;
  SdlRecorder recorder;
  SdlCapture capture;  // opened only while the practice screen listens
};

std::filesystem::path Desktop::binaryDir() {
  char* base = SDL_GetBasePath();
  if (!base) return std::filesystem::current_path();
  // SDL's base path ends in a separator: its parent_path is the binary's folder.
  const std::filesystem::path dir = std::filesystem::path(base).parent_path();
  SDL_free(base);
  return dir;
}

Desktop::Desktop(DesktopOptions options) : parts_(std::make_unique<Parts>(options)) {
  if (!parts_->host.ok()) {
    error_ = SDL_GetError();
    return;
  }
  parts_->native = std::make_unique<SdlNative>(parts_->host, SdlNativeOptions{options.documentsDir, options.targetStore});
  // The microphone: drained into its file on every tick of the loop.
  parts_->host.runtime().addPollHook([this] { parts_->recorder.poll(); });
}

Desktop::~Desktop() = default;

bool Desktop::ok() const { return parts_->host.ok(); }
Runtime& Desktop::runtime() { return parts_->host.runtime(); }
Sound& Desktop::sound() { return parts_->host.sound(); }
Native& Desktop::native() { return *parts_->native; }
Recorder& Desktop::recorder() { return parts_->recorder; }
CaptureStream& Desktop::capture() { return parts_->capture; }
int Desktop::run() { return parts_->host.run(); }

}  // namespace trillora
