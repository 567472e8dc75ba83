// Display objects: the tree every screen draws with.
//
// Objects are held by shared_ptr. Removing one (removeSelf) takes it out of its
// parent, cancels its tweens and drops its listeners; a screen that still holds
// the pointer may keep reading it, but nothing in the platform touches it again.
// Positions are content units: the screen is 360 wide, its height follows the
// window's aspect (see DisplayConfig).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trillora {

struct Color {
  float r = 0, g = 0, b = 0, a = 1;
  static Color rgb(float r, float g, float b, float a = 1) { return {r, g, b, a}; }
  static Color hex(unsigned rgb, float a = 1) {
    return {((rgb >> 16) & 255) / 255.f, ((rgb >> 8) & 255) / 255.f, (rgb & 255) / 255.f, a};
  }
};

// A fill or stroke: nothing, a colour, a two-colour gradient or an image.
struct Paint {
  enum class Kind { None, Solid, Gradient, Image };
  enum class Direction { Down, Up, Right, Left };  // where the gradient's second colour lies
  Kind kind = Kind::None;
  Color color;        // Solid; Gradient's first colour
  Color color2;       // Gradient's second colour
  Direction direction = Direction::Down;
  std::string image;  // Image: path as the app names it ("graphic/key.png")

  static Paint none() { return {}; }
  static Paint solid(Color c) { Paint p; p.kind = Kind::Solid; p.color = c; return p; }
  static Paint gradient(Color from, Color to, Direction d = Direction::Down) {
    Paint p; p.kind = Kind::Gradient; p.color = from; p.color2 = to; p.direction = d; return p;
  }
  static Paint picture(std::string path) { Paint p; p.kind = Kind::Image; p.image = std::move(path); return p; }
};

struct Point { float x = 0, y = 0; };

// Affine transform from an object's local units to its parent's (or the screen's).
struct Transform {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;  // x' = a x + c y + tx; y' = b x + d y + ty
  Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  Transform then(const Transform& local) const;  // this ∘ local
  std::optional<Transform> inverse() const;
};

enum class TouchPhase { Began, Moved, Ended, Cancelled };

struct TouchEvent {
  int id = 0;
  TouchPhase phase = TouchPhase::Began;
  float x = 0, y = 0;            // current position, content units
  float xStart = 0, yStart = 0;  // where this touch began
  double time = 0;               // app clock, ms
};

struct TapEvent {
  float x = 0, y = 0;
  int numTaps = 1;
  double time = 0;
};

// A handler returns true when it handled the event: the event stops there.
using TouchHandler = std::function<bool(const TouchEvent&)>;
using TapHandler = std::function<bool(const TapEvent&)>;

class Group;
class Tweens;

class DisplayObject : public std::enable_shared_from_this<DisplayObject> {
 public:
  virtual ~DisplayObject() = default;

  float x = 0, y = 0;
  float anchorX = 0.5f, anchorY = 0.5f;
  float width = 0, height = 0;
  float xScale = 1, yScale = 1;
  float rotation = 0;  // degrees, clockwise
  float alpha = 1;
  bool isVisible = true;
  bool isHitTestable = false;  // receives touches even when invisible
  Paint fill;
  Paint stroke;
  float strokeWidth = 0;
  std::string name;  // for tests and dumps

  Group* parent() const { return parent_; }
  bool removed() const { return removed_; }
  // Takes the object (and its children) out of the tree, cancels their tweens
  // and drops their listeners.
  void removeSelf();

  void addTouchListener(TouchHandler h) { touch_ = std::move(h); }
  void addTapListener(TapHandler h) { tap_ = std::move(h); }
  void removeListeners() { touch_ = nullptr; tap_ = nullptr; }
  bool hasTouchListener() const { return bool(touch_); }
  bool hasTapListener() const { return bool(tap_); }
  bool dispatchTouch(const TouchEvent& e);  // true when handled
  bool dispatchTap(const TapEvent& e);
  // Swallow every touch and tap that lands on this object (modal layers).
  void swallowTouches();

  // The object's own box in local units (before its transform).
  virtual float localLeft() const { return -anchorX * width; }
  virtual float localTop() const { return -anchorY * height; }
  // Transform from local units to the parent's.
  Transform localTransform() const;
  // Transform from local units to content units (the stage's).
  Transform contentTransform() const;
  // Whether this object and every ancestor are visible with alpha > 0.
  bool effectivelyVisible() const;
  float effectiveAlpha() const;
  // Whether a content-unit point falls on the object.
  virtual bool containsContentPoint(Point p) const;
  // The object's box in content units (its transformed corners' bounds).
  struct Bounds { float xMin, yMin, xMax, yMax; };
  virtual Bounds contentBounds() const;

  // Convenience setters that read like the layout they make.
  void setFillColor(Color c) { fill = Paint::solid(c); }
  void setStrokeColor(Color c) { stroke = Paint::solid(c); }
  void setAnchor(float ax, float ay) { anchorX = ax; anchorY = ay; }

  virtual bool isGroup() const { return false; }
  virtual const char* kind() const = 0;

 protected:
  friend class Group;
  virtual void onRemoved() {}
  Group* parent_ = nullptr;
  bool removed_ = false;
  TouchHandler touch_;
  TapHandler tap_;
};

using DisplayPtr = std::shared_ptr<DisplayObject>;

class Group : public DisplayObject {
 public:
  Group() { anchorX = 0; anchorY = 0; }
  const char* kind() const override { return "group"; }
  bool isGroup() const override { return true; }

  // Adds (or moves) a child to the top of this group.
  template <class T>
  std::shared_ptr<T> insert(std::shared_ptr<T> child) {
    insertAt(children_.size(), child);
    return child;
  }
  void insertAt(size_t index, DisplayPtr child);
  void toFront(DisplayObject* child);
  void toBack(DisplayObject* child);
  void detach(DisplayObject* child);  // takes out without removing
  void removeAll();                   // removes every child
  const std::vector<DisplayPtr>& children() const { return children_; }
  size_t numChildren() const { return children_.size(); }

  bool containsContentPoint(Point p) const override;
  Bounds contentBounds() const override;

  // A clip box in local units: children are drawn and hit only inside it.
  struct ClipBox { float x, y, w, h; };
  std::optional<ClipBox> clip;
  bool clipContains(Point contentPoint) const;

 protected:
  void onRemoved() override;
  std::vector<DisplayPtr> children_;
};

using GroupPtr = std::shared_ptr<Group>;

class Rect : public DisplayObject {
 public:
  Rect(float x_, float y_, float w, float h) { x = x_; y = y_; width = w; height = h; fill = Paint::solid({1, 1, 1, 1}); }
  const char* kind() const override { return "rect"; }
  float cornerRadius = 0;
};

class RoundedRect : public Rect {
 public:
  RoundedRect(float x_, float y_, float w, float h, float radius) : Rect(x_, y_, w, h) { cornerRadius = radius; }
  const char* kind() const override { return "roundedRect"; }
};

class Circle : public DisplayObject {
 public:
  Circle(float x_, float y_, float r) { x = x_; y = y_; setRadius(r); fill = Paint::solid({1, 1, 1, 1}); }
  const char* kind() const override { return "circle"; }
  float radius() const { return width / 2; }
  void setRadius(float r) { width = height = 2 * r; }
  bool containsContentPoint(Point p) const override;
};

// A polyline through points given relative to (x, y).
class Line : public DisplayObject {
 public:
  Line(float x1, float y1, float x2, float y2);
  const char* kind() const override { return "line"; }
  void append(float px, float py) { points.push_back({px - x, py - y}); updateBox(); }
  std::vector<Point> points;  // relative to the line's origin (x, y)
  float localLeft() const override { return boxLeft_; }
  float localTop() const override { return boxTop_; }

 private:
  void updateBox();
  float boxLeft_ = 0, boxTop_ = 0;
};

class ImageObject : public DisplayObject {
 public:
  // path as the app names it; the host picks the @2x/@4x variant by scale.
  ImageObject(std::string path, float w, float h) : path(std::move(path)) { width = w; height = h; }
  const char* kind() const override { return "image"; }
  std::string path;
};

enum class TextAlign { Left, Center, Right };

class TextMetrics;

class Text : public DisplayObject {
 public:
  // wrapWidth 0: one line per line feed, no wrapping.
  Text(TextMetrics& metrics, std::string text, float x, float y, std::string font, float size,
       float wrapWidth = 0, TextAlign align = TextAlign::Left);
  const char* kind() const override { return "text"; }

  const std::string& text() const { return text_; }
  void setText(std::string t);
  const std::string& font() const { return font_; }
  void setFont(std::string font);
  float size() const { return size_; }
  void setSize(float size);
  float wrapWidth() const { return wrapWidth_; }
  TextAlign align() const { return align_; }
  const std::vector<std::string>& lines() const { return lines_; }
  float lineHeight() const { return lineHeight_; }

 private:
  void layout();
  TextMetrics* metrics_;
  std::string text_, font_;
  float size_;
  float wrapWidth_;
  TextAlign align_;
  std::vector<std::string> lines_;
  float lineHeight_ = 0;
};

// Measures text in content units; both hosts use the same fonts and metrics so
// layout is identical whatever the window.
class TextMetrics {
 public:
  virtual ~TextMetrics() = default;
  virtual float lineHeight(const std::string& font, float size) = 0;
  virtual float width(const std::string& font, float size, const std::string& text) = 0;
  // Breaks text into lines: at every line feed, and where a line would exceed
  // wrapWidth (> 0) at word boundaries.
  std::vector<std::string> breakLines(const std::string& font, float size, const std::string& text, float wrapWidth);
};

// Convenience constructors that insert into a parent.
std::shared_ptr<Rect> newRect(Group& parent, float x, float y, float w, float h);
std::shared_ptr<RoundedRect> newRoundedRect(Group& parent, float x, float y, float w, float h, float r);
std::shared_ptr<Circle> newCircle(Group& parent, float x, float y, float r);
std::shared_ptr<Line> newLine(Group& parent, float x1, float y1, float x2, float y2);
std::shared_ptr<ImageObject> newImage(Group& parent, std::string path, float x, float y, float w, float h);
GroupPtr newGroup(Group& parent);

}  // namespace trillora
