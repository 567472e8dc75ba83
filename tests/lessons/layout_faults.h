// The layout check the screen suites share, when the tree has it; until then
// a smaller one of the same shape: every visible text whole on the screen
// (a clip may hide what scrolls out of its frame) and no text over another.
#pragma once

#if __has_include("tests/support/layout_check.h")
#include "tests/support/layout_check.h"
#else
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/runtime.h"

namespace trillora::testing {

// Lists the layout faults of the screen as it stands, one sentence each; an empty list means none.
// A walk down from the stage gathers the visible texts with the area their letters take up, cut to
// the clips around them. Each is then held against the screen's edges and against the texts
// gathered before it.
inline std::vector<std::string> layoutFaults(Runtime& rt) {
  using Bounds = DisplayObject::Bounds;
  struct Shown { Text* text; Bounds ink; };
  std::vector<Shown> shown;
  const float W = rt.contentWidth(), H = rt.contentHeight();
  // A std::function, because the lambda has to call itself. The clip is passed by value, so a
  // group narrows it for its own children and not for its siblings.
  std::function<void(DisplayObject&, std::optional<Bounds>)> walk = [&](DisplayObject& o, std::optional<Bounds> clip) {
    // Returning at a hidden group leaves out everything inside it.
    if (!o.isVisible || o.alpha <= 0.02f) return;
    if (o.isGroup()) {
      auto& g = static_cast<Group&>(o);
      if (g.clip) {
        const Transform t = g.contentTransform();
        // The clip is in the group's own coordinates. Two opposite corners are carried over to the
        // screen's, and min and max put them back in order if a scale flips them.
        Point a = t.apply({g.clip->x, g.clip->y}), b = t.apply({g.clip->x + g.clip->w, g.clip->y + g.clip->h});
        Bounds c{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
        // Nested clips keep only their common part. If they have none, the result is inside out
        // and the size test below drops the text.
        if (clip) c = {std::max(c.xMin, clip->xMin), std::max(c.yMin, clip->yMin), std::min(c.xMax, clip->xMax),
                       std::min(c.yMax, clip->yMax)};
        clip = c;
      }
      for (auto& child : g.children()) walk(*child, clip);
      return;
    }
    auto* t = dynamic_cast<Text*>(&o);
    if (!t || t->text().empty()) return;
    Bounds b = t->contentBounds();
    // The box may be wider than its letters, so it is narrowed to the longest line. A box from 100
    // to 300 with a longest line of 80 becomes 160 to 240 when centred and 100 to 180 when
    // left-aligned; other alignments keep the box.
    float widest = 0;
    for (auto& line : t->lines()) widest = std::max(widest, rt.textMetrics().width(t->font(), t->size(), line));
    const float mid = (b.xMin + b.xMax) / 2;
    if (t->align() == TextAlign::Center) b = {mid - widest / 2, b.yMin, mid + widest / 2, b.yMax};
    else if (t->align() == TextAlign::Left) b.xMax = std::min(b.xMax, b.xMin + widest);
    if (clip) {
      b = {std::max(b.xMin, clip->xMin), std::max(b.yMin, clip->yMin), std::min(b.xMax, clip->xMax),
           std::min(b.yMax, clip->yMax)};
      if (b.xMax <= b.xMin || b.yMax <= b.yMin) return;  // scrolled out of its frame
    }
    shown.push_back({t, b});
  };
  walk(rt.stage(), std::nullopt);
  std::vector<std::string> faults;
  for (size_t i = 0; i < shown.size(); ++i) {
    const Bounds& b = shown[i].ink;
    if (b.xMin < -0.5f || b.yMin < -0.5f || b.xMax > W + 0.5f || b.yMax > H + 0.5f)
      faults.push_back("\"" + shown[i].text->text() + "\" is cut by the screen");
    // Looking only at earlier texts takes each pair once and never a text with itself.
    for (size_t j = 0; j < i; ++j) {
      const Bounds& o = shown[j].ink;
      // Both axes must overlap by more than half a unit, so texts that merely touch pass.
      if (std::min(b.xMax, o.xMax) - std::max(b.xMin, o.xMin) > 0.5f &&
          std::min(b.yMax, o.yMax) - std::max(b.yMin, o.yMin) > 0.5f)
        faults.push_back("\"" + shown[i].text->text() + "\" covers \"" + shown[j].text->text() + "\"");
    }
  }
  return faults;
}

}  // namespace trillora::testing
#endif
