// Draws the stage: turns the display tree into shapes for a canvas (the GPU
// in the real window, our software rasteriser in the headless host). One
// drawing code for both hosts.
// Fills and closed strokes are convex outlines that the canvas anti-aliases;
// open lines are triangle bands with a one-pixel feathered rim; images and
// text are textured quads. Text is rendered by SDL_ttf at the device's pixel size.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/canvas.h"
#include "platform/display.h"
#include "platform/fonts.h"
#include "platform/runtime.h"

struct SDL_Surface;

namespace trillora {

class Renderer {
 public:
  Renderer(Canvas& canvas, FontLibrary& fonts, std::filesystem::path assetsDir);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Clears the whole output (letterbox bands black) and draws the tree.
  void draw(Group& stage, const DisplayConfig& cfg);
  // Drops cached textures (e.g. when the window's scale changed).
  void clearCaches();
  size_t cachedTexts() const { return texts_.size(); }

 private:
  struct Ctx {
    Transform toDevice;
    float alpha;
  };
  void drawObject(DisplayObject& o, const Transform& parentToDevice, float parentAlpha);
  void drawShape(DisplayObject& o, const std::vector<Point>& outline, const Ctx& c, bool closed);
  // edgeCovered: an opaque stroke at least two pixels wide is drawn on the outline.
  void fillPolygon(const std::vector<Point>& local, const DisplayObject& o, const Paint& paint, const Ctx& c,
                   bool edgeCovered);
  void strokePolygon(const std::vector<Point>& local, const DisplayObject& o, const Ctx& c, bool closed);
  void drawImage(const std::string& path, const DisplayObject& o, const Ctx& c);
  void drawText(Text& t, const Ctx& c);
  SDL_Surface* loadPicture(const std::string& path) const;
  CanvasTexture* image(const std::string& path);
  CanvasTexture* textureOf(SDL_Surface* s);
  Color pictureColour(const std::string& path);
  static Color meanColour(SDL_Surface* s);
  // Outlines in local units, into shape_.
  void rectOutline(float l, float t, float w, float h, float r, float pxPerUnit);
  void circleOutline(float r, float pxPerUnit);
  const std::vector<Point>& corners(int segments);
  const std::vector<Point>& circle(int segments);
  void submit();

  Canvas& canvas_;
  FontLibrary& fonts_;
  std::filesystem::path assets_;
  float scale_ = 1;
  std::string suffix_;
  std::map<std::string, CanvasTexture*> images_;
  std::map<std::string, Color> pictureColours_;
  struct TextTex { CanvasTexture* tex; float w, h; long lastUsed; };  // w, h: drawn size in pixels
  std::map<std::tuple<std::string, int, std::string>, TextTex> texts_;
  long frame_ = 0;
  std::vector<Vertex> verts_;
  std::vector<int> indices_;
  std::vector<Vertex> outline_;  // one shape's device outline
  std::vector<Point> shape_;          // one shape's outline in local units
  std::vector<std::vector<Point>> corners_, circles_;  // by number of segments
  std::vector<PixelRect> clipStack_;
};

}  // namespace trillora
