/*
 * Keeps the display tree and answers questions about it: where an object lies, whether a point
 * hits it, and who handles a touch. Each object stores only its own placement, and content
 * positions are worked out on demand by walking parent_ pointers up to the root. Groups own their
 * children through shared_ptr while parent_ is a raw back pointer, so whatever adds or takes out a
 * child must set both sides together. Text and Line also derive their box from their content, and
 * must recompute it when that content changes.
 */
#include "platform/display.h"

#include <algorithm>
#include <cmath>

namespace trillora {

// Matrix product in which l acts first and this second. With this scaling by 2 and shifting by 10,
// and l shifting by 5, tx becomes 2 * 5 + 10 = 20, which is where the point 0 ends up.
Transform Transform::then(const Transform& l) const {
  return {a * l.a + c * l.b, b * l.a + d * l.b, a * l.c + c * l.d, b * l.c + d * l.d,
          a * l.tx + c * l.ty + tx, b * l.tx + d * l.ty + ty};
}

// A determinant near zero, as from xScale 0, means the object is squashed flat and no inverse
// exists. The hit tests here take nullopt as a miss.
std::optional<Transform> Transform::inverse() const {
  float det = a * d - b * c;
  if (std::fabs(det) < 1e-12f) return std::nullopt;
  float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
  return Transform{ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
}

void DisplayObject::removeSelf() {
  // A second call does nothing, so onRemoved runs once per removal. insertAt clears the flag again
  // when the object goes back into a tree.
  if (removed_) return;
  if (parent_) parent_->detach(this);
  removed_ = true;
  touch_ = nullptr;
  tap_ = nullptr;
  onRemoved();
}

bool DisplayObject::dispatchTouch(const TouchEvent& e) {
  if (!touch_ || removed_) return false;
  auto keep = shared_from_this();  // the handler may remove this object
  // Runs a copy, because the handler may clear or replace touch_, as removeSelf does, and would
  // otherwise destroy the closure it is running in.
  auto handler = touch_;
  return handler(e);
}

bool DisplayObject::dispatchTap(const TapEvent& e) {
  if (!tap_ || removed_) return false;
  auto keep = shared_from_this();
  auto handler = tap_;
  return handler(e);
}

// Replaces listeners set earlier, and a listener added later replaces these in turn.
void DisplayObject::swallowTouches() {
  touch_ = [](const TouchEvent&) { return true; };
  tap_ = [](const TapEvent&) { return true; };
}

// Scales first, then rotates, then moves to (x, y). With rotation 90 and xScale 2, local (1, 0)
// lands at (x, y + 2). The anchor plays no part here: it shifts the local box through localLeft
// and localTop, so local (0, 0) is the anchor point.
Transform DisplayObject::localTransform() const {
  float rad = rotation * float(M_PI) / 180.f;
  float cs = std::cos(rad), sn = std::sin(rad);
  return {cs * xScale, sn * xScale, -sn * yScale, cs * yScale, x, y};
}

Transform DisplayObject::contentTransform() const {
  Transform t = localTransform();
  // Each ancestor must go on the outside of what is gathered so far. A child at x 10 in a group at
  // x 100 with xScale 2 ends up at 100 + 2 * 10 = 120.
  for (const Group* p = parent_; p; p = p->parent()) t = p->localTransform().then(t);
  return t;
}

bool DisplayObject::effectivelyVisible() const {
  for (const DisplayObject* o = this; o; o = o->parent()) {
    if (!o->isVisible || o->alpha <= 0 || o->removed()) return false;
  }
  return true;
}

// Alphas multiply down the tree: 0.5 inside a group of 0.5 gives 0.25.
float DisplayObject::effectiveAlpha() const {
  float a = 1;
  for (const DisplayObject* o = this; o; o = o->parent()) a *= o->alpha;
  return a;
}

// Brings the point into local units instead of testing content bounds, so a rotated box is hit on
// its real shape. Points on the edges count as inside.
bool DisplayObject::containsContentPoint(Point p) const {
  auto inv = contentTransform().inverse();
  if (!inv) return false;
  Point l = inv->apply(p);
  float left = localLeft(), top = localTop();
  return l.x >= left && l.x <= left + width && l.y >= top && l.y <= top + height;
}

DisplayObject::Bounds DisplayObject::contentBounds() const {
  Transform t = contentTransform();
  float l = localLeft(), tp = localTop();
  // All four corners are needed, since under rotation any of them can be the outermost. A 100 by
  // 100 square turned by 45 degrees is about 141 wide.
  Point corners[4] = {{l, tp}, {l + width, tp}, {l, tp + height}, {l + width, tp + height}};
  Bounds b{1e30f, 1e30f, -1e30f, -1e30f};
  for (auto& c : corners) {
    Point q = t.apply(c);
    b.xMin = std::min(b.xMin, q.x); b.yMin = std::min(b.yMin, q.y);
    b.xMax = std::max(b.xMax, q.x); b.yMax = std::max(b.yMax, q.y);
  }
  return b;
}

// Distance is taken from the local origin, which is the box's centre at the default anchor of 0.5.
// Working in local units makes an unevenly scaled circle hit as an ellipse.
bool Circle::containsContentPoint(Point p) const {
  auto inv = contentTransform().inverse();
  if (!inv) return false;
  Point l = inv->apply(p);
  float r = radius();
  return l.x * l.x + l.y * l.y <= r * r;
}

void Group::insertAt(size_t index, DisplayPtr child) {
  if (!child || child.get() == this) return;
  if (child->parent_) child->parent_->detach(child.get());
  child->removed_ = false;
  child->parent_ = this;
  // Clamped only after the detach, which shortens children_ when the child was already here.
  // Moving one of three children to the top asks for index 3, finds two left and goes in at 2.
  index = std::min(index, children_.size());
  children_.insert(children_.begin() + long(index), std::move(child));
}

// Unlike removeSelf, leaves the listeners and removed_ alone, so the child can be put elsewhere
// and still work.
void Group::detach(DisplayObject* child) {
  auto it = std::find_if(children_.begin(), children_.end(), [&](auto& c) { return c.get() == child; });
  if (it == children_.end()) return;
  (*it)->parent_ = nullptr;
  // This may drop the last reference and destroy the child, so parent_ has to be cleared before
  // it.
  children_.erase(it);
}

void Group::toFront(DisplayObject* child) {
  auto it = std::find_if(children_.begin(), children_.end(), [&](auto& c) { return c.get() == child; });
  if (it == children_.end()) return;
  // Erasing ends the life of the iterator and the list's own reference, so this copy carries the
  // child across.
  auto keep = *it;
  children_.erase(it);
  children_.push_back(keep);
}

void Group::toBack(DisplayObject* child) {
  auto it = std::find_if(children_.begin(), children_.end(), [&](auto& c) { return c.get() == child; });
  if (it == children_.end()) return;
  auto keep = *it;
  children_.erase(it);
  children_.insert(children_.begin(), keep);
}

void Group::removeAll() {
  // Moving the list out first means nothing that happens during removal can change the vector
  // being looped over, and kids keeps each child alive until the end.
  auto kids = std::move(children_);
  children_.clear();
  for (auto& c : kids) {
    // With parent_ already cleared, removeSelf skips its detach.
    c->parent_ = nullptr;
    c->removeSelf();
  }
}

// Runs from removeSelf, and each child's removeSelf comes back here if it is a group, so the whole
// subtree is removed.
void Group::onRemoved() { removeAll(); }

bool Group::clipContains(Point p) const {
  if (!clip) return true;
  auto inv = contentTransform().inverse();
  if (!inv) return false;
  Point l = inv->apply(p);
  return l.x >= clip->x && l.x <= clip->x + clip->w && l.y >= clip->y && l.y <= clip->y + clip->h;
}

// A group has no area of its own: a gap between children is a miss, and so is an empty group.
// Nested groups apply their own clips through the recursion.
bool Group::containsContentPoint(Point p) const {
  if (!clipContains(p)) return false;
  for (auto& c : children_)
    if (c->isVisible && c->containsContentPoint(p)) return true;
  return false;
}

DisplayObject::Bounds Group::contentBounds() const {
  Bounds b{1e30f, 1e30f, -1e30f, -1e30f};
  for (auto& c : children_) {
    Bounds cb = c->contentBounds();
    b.xMin = std::min(b.xMin, cb.xMin); b.yMin = std::min(b.yMin, cb.yMin);
    b.xMax = std::max(b.xMax, cb.xMax); b.yMax = std::max(b.yMax, cb.yMax);
  }
  // Without children the bounds would stay inside out at 1e30, so an empty group reports a single
  // point at its origin.
  if (children_.empty()) {
    Point o = contentTransform().apply({0, 0});
    b = {o.x, o.y, o.x, o.y};
  }
  return b;
}

Line::Line(float x1, float y1, float x2, float y2) {
  x = x1; y = y1;
  points = {{0, 0}, {x2 - x1, y2 - y1}};
  anchorX = anchorY = 0;
  stroke = Paint::solid({1, 1, 1, 1});
  strokeWidth = 1;
  updateBox();
}

// Must run after each change to points. A line from x 30 to x 10 has points 0 and -20, giving a
// box left of -20 and a width of 20.
void Line::updateBox() {
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
  for (auto& p : points) {
    x0 = std::min(x0, p.x); y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x); y1 = std::max(y1, p.y);
  }
  boxLeft_ = x0; boxTop_ = y0; width = x1 - x0; height = y1 - y0;
}

std::vector<std::string> TextMetrics::breakLines(const std::string& font, float size, const std::string& text,
                                                 float wrapWidth) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    // Empty text still yields one empty line, and a line feed at the end yields an extra empty
    // one.
    size_t nl = text.find('\n', start);
    std::string para = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (wrapWidth <= 0 || width(font, size, para) <= wrapWidth) {
      out.push_back(para);
    } else {
      // Greedy word wrap; a single word wider than the line is cut by characters.
      std::string line;
      size_t i = 0;
      while (i < para.size()) {
        size_t sp = para.find(' ', i);
        std::string word = para.substr(i, sp == std::string::npos ? std::string::npos : sp - i);
        // If each character is 1 wide and wrapWidth is 5, "aa bb cc" becomes "aa bb" and "cc".
        std::string candidate = line.empty() ? word : line + " " + word;
        if (width(font, size, candidate) <= wrapWidth) {
          line = candidate;
        } else if (line.empty()) {
          // Cut the word at the last UTF-8 boundary that fits.
          size_t cut = 1;
          // A continuation byte at k means k falls inside a character, so that length is passed
          // over. Since cut starts at 1, i moves on even when no length fits.
          for (size_t k = 1; k <= word.size(); ++k) {
            if (k < word.size() && (static_cast<unsigned char>(word[k]) & 0xC0) == 0x80) continue;
            if (width(font, size, word.substr(0, k)) > wrapWidth) break;
            cut = k;
          }
          out.push_back(word.substr(0, cut));
          i += cut;
          continue;
        } else {
          out.push_back(line);
          line = word;
        }
        if (sp == std::string::npos) { i = para.size(); break; }
        i = sp + 1;
      }
      out.push_back(line);
    }
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

// Only a pointer to metrics is kept, so it must outlive the text, whose setters measure through it
// again.
Text::Text(TextMetrics& metrics, std::string text, float x_, float y_, std::string font, float size,
           float wrapWidth, TextAlign align)
    : metrics_(&metrics), text_(std::move(text)), font_(std::move(font)), size_(size), wrapWidth_(wrapWidth),
      align_(align) {
  x = x_; y = y_;
  fill = Paint::solid({1, 1, 1, 1});
  layout();
}

void Text::setText(std::string t) { if (t != text_) { text_ = std::move(t); layout(); } }
void Text::setFont(std::string f) { font_ = std::move(f); layout(); }
void Text::setSize(float s) { size_ = s; layout(); }

void Text::layout() {
  lines_ = metrics_->breakLines(font_, size_, text_, wrapWidth_);
  lineHeight_ = metrics_->lineHeight(font_, size_);
  float w = 0;
  for (auto& l : lines_) w = std::max(w, metrics_->width(font_, size_, l));
  // A wrapped text takes the full wrapWidth even if its lines are shorter; otherwise the widest
  // line sets the width.
  width = wrapWidth_ > 0 ? wrapWidth_ : w;
  height = lineHeight_ * float(std::max<size_t>(1, lines_.size()));
}

// The parent holds its own reference, so callers may ignore the returned pointer.
template <class T, class... A>
static std::shared_ptr<T> make(Group& parent, A&&... a) {
  return parent.insert(std::make_shared<T>(std::forward<A>(a)...));
}

std::shared_ptr<Rect> newRect(Group& p, float x, float y, float w, float h) { return make<Rect>(p, x, y, w, h); }
std::shared_ptr<RoundedRect> newRoundedRect(Group& p, float x, float y, float w, float h, float r) {
  return make<RoundedRect>(p, x, y, w, h, r);
}
std::shared_ptr<Circle> newCircle(Group& p, float x, float y, float r) { return make<Circle>(p, x, y, r); }
std::shared_ptr<Line> newLine(Group& p, float x1, float y1, float x2, float y2) { return make<Line>(p, x1, y1, x2, y2); }
std::shared_ptr<ImageObject> newImage(Group& p, std::string path, float x, float y, float w, float h) {
  auto img = make<ImageObject>(p, std::move(path), w, h);
  img->x = x; img->y = y;
  return img;
}
GroupPtr newGroup(Group& p) { return make<Group>(p); }

}  // namespace trillora
