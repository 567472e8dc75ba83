// Draws the stage: turns the display tree into shapes for a canvas (the GPU
// in the real window, our software rasteriser in the headless host). One
// drawing code for every host.
// Fills and closed strokes are convex outlines that the canvas anti-aliases;
// open lines are triangle bands with a one-pixel feathered rim; images and
// text are textured quads. Text is rendered by SDL_ttf at the device's pixel size.
//
// What changed: a frame is first written down as a list of the canvas's
// shapes, each with the pixels it may touch and a digest of everything that
// decides its pixels (outline, colours, texture, clip). drawChanges compares
// that list with the last frame's: a shape that is new, gone, different or
// painted in another order marks its pixels before and after the change, and
// only those regions are cleared and painted again, every shape that reaches
// them in order, into the frame the canvas kept. So the cost of a frame
// follows what moves, and screens need do nothing for it.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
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
  // Paints what changed since the last frame drawn into the canvas's kept
  // frame and gives the regions painted: none when the tree looks as it did
  // (then nothing is drawn and nothing need be shown). The first frame, and
  // the first after invalidate() or a change of the display, is drawn whole.
  const std::vector<PixelRect>& drawChanges(Group& stage, const DisplayConfig& cfg);
  // What drawChanges would paint, without painting it: the frame is written
  // down and kept as if drawn (the headless host's redraw check).
  const std::vector<PixelRect>& noteChanges(Group& stage, const DisplayConfig& cfg);
  // The next drawChanges paints everything (the canvas lost its frame).
  void invalidate() { lastValid_ = false; }
  // Drops cached textures (e.g. when the window's scale changed).
  void clearCaches();
  size_t cachedTexts() const { return texts_.size(); }

  // At most this many regions a frame: more are merged.
  static constexpr size_t kMaxRegions = 6;

 private:
  struct Ctx {
    Transform toDevice;
    float alpha;
  };
  // One of the canvas's calls, written down.
  struct Command {
    enum class Kind : uint8_t { Triangles, Fill, Stroke, Quad };
    Kind kind = Kind::Triangles;
    bool edgeCovered = false;  // Fill
    float halfWidth = 0;       // Stroke
    PixelRect clip;
    CanvasTexture* tex = nullptr;
    uint32_t firstVertex = 0, vertexCount = 0, firstIndex = 0, indexCount = 0;
    PixelRect bounds;   // the pixels it may touch, inside its clip
    uint64_t digest = 0;
  };
  struct DisplayList {
    std::vector<Command> commands;
    std::vector<Vertex> verts;
    std::vector<int> indices;
    void clear() { commands.clear(); verts.clear(); indices.clear(); }
  };
  // The frame written down into list_ (and textures made on the way).
  void record(Group& stage, const DisplayConfig& cfg);
  void emit(Command::Kind kind, CanvasTexture* tex, const Vertex* v, int nv, const int* idx = nullptr, int ni = 0,
            float halfWidth = 0, bool edgeCovered = false);
  // Issues the list's commands to the canvas; with an area, only those that
  // reach it, clipped to it.
  void replay(const DisplayList& list, const PixelRect* area);
  // The frame written down into list_ and what changed into regions_ (true: the whole output).
  bool writeDownChanges(Group& stage, const DisplayConfig& cfg, bool lost);
  // The regions where list_ differs from last_, into regions_.
  void findChanges();
  void settleRegions();
  void keepFrame(const DisplayConfig& cfg);
  void forgetUnusedTexts();
  uint64_t textureId(const CanvasTexture* t) const;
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
  std::unordered_map<const CanvasTexture*, uint64_t> textureIds_;  // a serial per texture made: addresses come back
  uint64_t nextTextureId_ = 1;
  std::map<std::string, Color> pictureColours_;
  // w, h: the texture's size in pixels; measuredUnits: the line's width as
  // the layout measured it at text size measuredSize.
  struct TextTex {
    CanvasTexture* tex;
    float w, h;
    long lastUsed;
    float measuredSize = -1, measuredUnits = 0;
  };
  std::map<std::tuple<std::string, int, std::string>, TextTex> texts_;
  long frame_ = 0;
  std::vector<Vertex> verts_;
  std::vector<int> indices_;
  std::vector<Vertex> outline_;  // one shape's device outline
  std::vector<Point> shape_;          // one shape's outline in local units
  std::vector<std::vector<Point>> corners_, circles_;  // by number of segments
  std::vector<PixelRect> clipStack_;

  DisplayList list_, last_;  // this frame's, and the last one drawn
  bool lastValid_ = false;
  DisplayConfig lastConfig_;
  std::vector<PixelRect> regions_;
  std::vector<std::pair<uint64_t, uint32_t>> lastByDigest_;  // scratch for findChanges
  std::vector<uint8_t> matched_;
};

}  // namespace trillora
