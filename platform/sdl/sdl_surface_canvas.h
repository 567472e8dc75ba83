// The real window without a GPU: our software canvas draws straight into the
// window's own pixels (SDL's window surface, which keeps them from frame to
// frame), and a frame sends the display only the regions that changed. Where
// OpenGL is itself a software rasteriser (a machine without a GPU), drawing
// through it costs a whole-window copy and a whole-window transfer a frame;
// this costs what moves.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/software_canvas.h"

namespace trillora {

class SdlSurfaceCanvas final : public SoftwareCanvas {
 public:
  // nullptr when the window has no surface to draw into. The window must not
  // have an SDL renderer.
  static std::unique_ptr<SdlSurfaceCanvas> open(SDL_Window* window);

  void present() override;
  void presentChanges(const std::vector<PixelRect>& changed) override;
  bool frameLost() override;
  // Takes up the window's new surface after a resize (the frame is then
  // lost); the surface's size is the output's.
  void follow();

 private:
  SdlSurfaceCanvas(SDL_Window* window, PixelTarget target) : SoftwareCanvas(target), window_(window) {}
  // Draws into the window's current surface: straight into it when its pixels
  // are 32-bit RGB words, else into a buffer of ours converted on the way out.
  bool attach();
  void copyOut(const PixelRect& r);

  SDL_Window* window_;
  SDL_Surface* surface_ = nullptr;
  int width_ = 0, height_ = 0;
  bool direct_ = true;
  bool lost_ = true;
  std::vector<uint32_t> own_;
  std::vector<SDL_Rect> rects_;
};

}  // namespace trillora
