#include "tests/support/layout_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include <SDL_ttf.h>

#include "platform/fonts.h"
#include "platform/widgets/button.h"
#include "platform/widgets/picker_wheel.h"
#include "platform/widgets/scroll_view.h"

namespace trillora::testing {

namespace {

using Bounds = DisplayObject::Bounds;

// Content units lost to rounding and hinting before anything counts.
constexpr float kSlack = 0.5f;
// An object fainter than this shows nothing.
constexpr float kFaint = 0.02f;

bool isEmpty(const Bounds& b) { return !(b.xMax - b.xMin > 0) || !(b.yMax - b.yMin > 0); }

Bounds intersect(const Bounds& a, const Bounds& b) {
  return {std::max(a.xMin, b.xMin), std::max(a.yMin, b.yMin), std::min(a.xMax, b.xMax), std::min(a.yMax, b.yMax)};
}

bool overlap(const Bounds& a, const Bounds& b) {
  return std::min(a.xMax, b.xMax) - std::max(a.xMin, b.xMin) > kSlack &&
         std::min(a.yMax, b.yMax) - std::max(a.yMin, b.yMin) > kSlack;
}

bool covers(const Bounds& outer, const Bounds& inner) {
  return outer.xMin <= inner.xMin + kSlack && outer.yMin <= inner.yMin + kSlack &&
         outer.xMax >= inner.xMax - kSlack && outer.yMax >= inner.yMax - kSlack;
}

void grow(Bounds& b, Point p) {
  b.xMin = std::min(b.xMin, p.x);
  b.yMin = std::min(b.yMin, p.y);
  b.xMax = std::max(b.xMax, p.x);
  b.yMax = std::max(b.yMax, p.y);
}

constexpr Bounds kNothing{1e30f, 1e30f, -1e30f, -1e30f};

Bounds clipBounds(const Group& g) {
  const Transform t = g.contentTransform();
  const auto& c = *g.clip;
  Bounds b = kNothing;
  for (Point p : {Point{c.x, c.y}, Point{c.x + c.w, c.y}, Point{c.x, c.y + c.h}, Point{c.x + c.w, c.y + c.h}})
    grow(b, t.apply(p));
  return b;
}

// The height a line's glyphs take inside its line box, from the font's own
// glyph metrics (measured at the fonts' reference scale): a big letter's box
// is much taller than its ink. Without the font, the whole line box.
struct InkRows {
  float top, bottom;  // from the line box's top, content units
};
InkRows inkRows(TextMetrics& metrics, const Text& t, const std::string& line) {
  const float lh = t.lineHeight();
  auto* fonts = dynamic_cast<FontLibrary*>(&metrics);
  TTF_Font* font = fonts ? fonts->open(t.font(), int(std::lround(t.size() * FontLibrary::kMeasureScale))) : nullptr;
  if (!font) return {0, lh};
  int low = 1 << 30, high = -(1 << 30);
  for (size_t i = 0; i < line.size();) {
    // One UTF-8 sequence.
    const unsigned char c = static_cast<unsigned char>(line[i]);
    const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    uint32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (int k = 1; k < n && i + size_t(k) < line.size(); ++k) cp = (cp << 6) | (line[i + size_t(k)] & 0x3F);
    i += size_t(n);
    int minx, maxx, miny, maxy, advance;
    if (TTF_GlyphMetrics32(font, cp, &minx, &maxx, &miny, &maxy, &advance) != 0 || maxy <= miny) continue;
    low = std::min(low, miny);
    high = std::max(high, maxy);
  }
  if (high < low) return {0, 0};  // blanks only
  const float scale = FontLibrary::kMeasureScale;
  // The renderer centres the font's full height in the line box; the glyphs
  // stand on the baseline, the font's ascent below the top of that height.
  const float baseline = (lh - float(TTF_FontHeight(font)) / scale) / 2 + float(TTF_FontAscent(font)) / scale;
  return {baseline - float(high) / scale, baseline - float(low) / scale};
}

// Where the text's glyphs stand: each line as wide as it measures, placed by
// the text's alignment inside its box, as the renderer draws it.
Bounds inkOf(const Text& t, TextMetrics& metrics) {
  const Transform tr = t.contentTransform();
  const float left = t.localLeft(), top = t.localTop(), lh = t.lineHeight();
  Bounds b = kNothing;
  const auto& lines = t.lines();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    const float w = metrics.width(t.font(), t.size(), lines[i]);
    const InkRows rows = inkRows(metrics, t, lines[i]);
    if (!(w > 0) || !(rows.bottom > rows.top)) continue;
    float x0 = left;
    if (t.align() == TextAlign::Center) x0 = left + (t.width - w) / 2;
    if (t.align() == TextAlign::Right) x0 = left + t.width - w;
    const float y0 = top + lh * float(i) + rows.top, y1 = top + lh * float(i) + rows.bottom;
    for (Point p : {Point{x0, y0}, Point{x0 + w, y0}, Point{x0, y1}, Point{x0 + w, y1}}) grow(b, tr.apply(p));
  }
  return b;
}

bool draws(const DisplayObject& o) {
  if (auto* t = dynamic_cast<const Text*>(&o)) return o.fill.kind != Paint::Kind::None && !t->text().empty();
  if (auto* img = dynamic_cast<const ImageObject*>(&o)) return !img->path.empty();
  const bool stroked = o.stroke.kind != Paint::Kind::None && o.strokeWidth > 0;
  if (dynamic_cast<const Line*>(&o)) return stroked;
  return o.fill.kind != Paint::Kind::None || stroked;
}

// One object as drawn, in drawing order.
struct Drawn {
  const DisplayObject* object;
  Bounds box;    // where it is drawn, content units
  Bounds shown;  // the part of it inside every clip above it
  // An outline (a shape stroked, not filled) leaves its inside uncovered.
  std::optional<Bounds> hole;
  // The nearest scroll view or picker wheel it lies in, and that widget's
  // child that holds it (the scrolling content, a column, a shade...).
  const Group* widget = nullptr;
  const DisplayObject* part = nullptr;
  const Button* button = nullptr;  // the button it belongs to
};

struct Walker {
  TextMetrics& metrics;
  std::vector<Drawn> drawn;

  void walk(const DisplayObject& o, const Bounds& clip, Drawn where, float alpha) {
    if (!o.isVisible || o.removed()) return;
    alpha *= o.alpha;
    if (alpha <= kFaint) return;
    if (o.isGroup()) {
      const auto& g = static_cast<const Group&>(o);
      const Bounds inner = g.clip ? intersect(clip, clipBounds(g)) : clip;
      if (isEmpty(inner)) return;
      if (auto* b = dynamic_cast<const Button*>(&g)) where.button = b;
      const bool widget = dynamic_cast<const ScrollView*>(&g) || dynamic_cast<const PickerWheel*>(&g);
      for (const auto& child : g.children()) {
        Drawn at = where;
        if (widget) {
          at.widget = &g;
          at.part = child.get();
        }
        walk(*child, inner, at, alpha);
      }
      return;
    }
    if (!draws(o)) return;
    auto* text = dynamic_cast<const Text*>(&o);
    where.object = &o;
    where.box = text ? inkOf(*text, metrics) : o.contentBounds();
    if (dynamic_cast<const Line*>(&o)) {
      // A line's box runs along it; its stroke gives it a width.
      const float half = o.strokeWidth / 2;
      where.box = {where.box.xMin - half, where.box.yMin - half, where.box.xMax + half, where.box.yMax + half};
    }
    if (isEmpty(where.box)) return;
    where.shown = intersect(where.box, clip);
    if (isEmpty(where.shown)) return;
    if (!text && o.fill.kind == Paint::Kind::None && !dynamic_cast<const ImageObject*>(&o) &&
        !dynamic_cast<const Line*>(&o)) {
      // The stroke is centred on the outline.
      const Transform tr = o.contentTransform();
      const float hx = o.strokeWidth / 2 * std::hypot(tr.a, tr.b), hy = o.strokeWidth / 2 * std::hypot(tr.c, tr.d);
      where.hole = Bounds{where.box.xMin + hx, where.box.yMin + hy, where.box.xMax - hx, where.box.yMax - hy};
      where.box = {where.box.xMin - hx, where.box.yMin - hy, where.box.xMax + hx, where.box.yMax + hy};
      where.shown = intersect(where.box, clip);
    }
    drawn.push_back(where);
  }
};

std::string describe(const DisplayObject& o) {
  if (auto* t = dynamic_cast<const Text*>(&o)) return "\"" + t->text() + "\"";
  if (auto* img = dynamic_cast<const ImageObject*>(&o)) return "the picture " + img->path;
  const auto b = o.contentBounds();
  char where[96];
  std::snprintf(where, sizeof where, " at %.0f,%.0f-%.0f,%.0f", b.xMin, b.yMin, b.xMax, b.yMax);
  return std::string("a ") + o.kind() + (o.name.empty() ? "" : " \"" + o.name + "\"") + where;
}

std::string describe(const Button& b) {
  if (!b.labelText().empty()) return "the button \"" + b.labelText() + "\"";
  if (b.picture()) return "the button " + b.picture()->path;
  return "a button";
}

}  // namespace

std::vector<std::string> layoutFaults(Runtime& rt) {
  const Bounds screen{0, 0, rt.contentWidth(), rt.contentHeight()};
  Walker walker{rt.textMetrics(), {}};
  const Bounds everywhere{-1e30f, -1e30f, 1e30f, 1e30f};
  walker.walk(rt.stage(), everywhere, Drawn{}, 1);
  const auto& drawn = walker.drawn;

  // What lies under the last layer that fills the screen is out of sight.
  size_t firstInSight = 0;
  for (size_t i = 0; i < drawn.size(); ++i)
    if (!dynamic_cast<const Text*>(drawn[i].object) && covers(drawn[i].shown, screen)) firstInSight = i + 1;

  std::vector<std::string> faults;
  for (size_t i = firstInSight; i < drawn.size(); ++i) {
    const Drawn& t = drawn[i];
    auto* text = dynamic_cast<const Text*>(t.object);
    if (!text || isEmpty(intersect(t.shown, screen))) continue;  // parked off the screen
    const std::string name = describe(*text);
    if (!covers(screen, t.shown)) faults.push_back(name + " is cut by the edge of the screen");
    if (t.box.xMin < t.shown.xMin - kSlack || t.box.xMax > t.shown.xMax + kSlack)
      faults.push_back(name + " is cut across by a clip");
    for (size_t j = i + 1; j < drawn.size(); ++j) {
      const Drawn& above = drawn[j];
      if (!overlap(t.shown, above.shown)) continue;
      // The frame of the widget the text scrolls in (its shades, its band).
      if (t.widget && above.widget == t.widget && above.part != t.part) continue;
      if (above.hole && covers(*above.hole, t.shown)) continue;
      faults.push_back(name + " is covered by " + describe(*above.object));
    }
  }

  // Buttons by what they draw.
  std::vector<std::pair<const Button*, Bounds>> buttons;
  std::map<const Button*, size_t> index;
  for (size_t i = firstInSight; i < drawn.size(); ++i) {
    const Button* b = drawn[i].button;
    if (!b) continue;
    auto [it, added] = index.try_emplace(b, buttons.size());
    if (added) buttons.push_back({b, kNothing});
    Bounds& box = buttons[it->second].second;
    grow(box, {drawn[i].shown.xMin, drawn[i].shown.yMin});
    grow(box, {drawn[i].shown.xMax, drawn[i].shown.yMax});
  }
  for (size_t i = 0; i < buttons.size(); ++i)
    for (size_t j = i + 1; j < buttons.size(); ++j)
      if (overlap(buttons[i].second, buttons[j].second))
        faults.push_back(describe(*buttons[j].first) + " lies over " + describe(*buttons[i].first));
  return faults;
}

}  // namespace trillora::testing
