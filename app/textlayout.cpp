/*
 * Splits texts at line feeds and stacks the pieces as text objects in a scroll view or a group, or
 * only measures them. linesHeight repeats the splitting, wrap width and starting top of
 * layoutLines, so a change to one must be made in both. fitToWidth stands apart and shortens a
 * single line.
 */
#include "app/textlayout.h"

#include <algorithm>

namespace trillora {

std::vector<std::shared_ptr<Text>> layoutLines(Runtime& rt, ScrollView& view, const std::string& text,
                                               const TextLayoutOptions& options) {
  std::vector<std::shared_ptr<Text>> out;
  // A content width of 300 wraps at 280.
  const float wrap = rt.contentWidth() - rt.contentWidth() / 15;
  float top = 15;
  size_t start = 0;
  // Only pieces that a line feed ends are shown.
  for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
    std::string piece = text.substr(start, nl - start);
    start = nl + 1;
    auto t = std::make_shared<Text>(rt.textMetrics(), piece, 0, 0, options.font, options.size, wrap, TextAlign::Left);
    t->setAnchor(0, 0);
    t->x = 10;
    t->y = top;
    t->setFillColor(options.color);
    view.insert(t);
    top += t->height;  // an empty piece is one line high
    out.push_back(t);
  }
  return out;
}

float linesHeight(Runtime& rt, const std::string& text, const TextLayoutOptions& options) {
  const float wrap = rt.contentWidth() - rt.contentWidth() / 15;
  float top = 15, foot = top;
  size_t start = 0;
  for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
    const std::string piece = text.substr(start, nl - start);
    start = nl + 1;
    const Text t(rt.textMetrics(), piece, 0, 0, options.font, options.size, wrap, TextAlign::Left);
    top += t.height;
    if (!piece.empty()) foot = top;
  }
  return foot;
}

float layoutLineBlock(Runtime& rt, Group& g, const std::string& text, const TextLayoutOptions& options) {
  g.removeAll();
  std::vector<std::string> pieces;
  size_t from = 0;
  for (size_t lf; (lf = text.find('\n', from)) != std::string::npos; from = lf + 1) pieces.push_back(text.substr(from, lf - from));
  pieces.push_back(text.substr(from));
  const float lineH = rt.textMetrics().lineHeight(options.font, options.size);
  // Half the block lies above the origin: three pieces of height 20 give a top of -30 and line
  // centres at -20, 0 and 20.
  const float top = -lineH * float(pieces.size()) / 2;
  float widest = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    // An empty piece keeps its line (a blank, so it has a height).
    auto t = rt.newText(g, pieces[i].empty() ? " " : pieces[i], 0, top + lineH * (float(i) + 0.5f), options.font,
                        options.size, 0, options.align);
    t->setAnchor(options.align == TextAlign::Left ? 0.f : 0.5f, 0.5f);
    t->setFillColor(options.color);
    widest = std::max(widest, t->width);
  }
  return widest;
}

std::string fitToWidth(TextMetrics& m, const std::string& text, const std::string& font, float size, float width) {
  if (m.width(font, size, text) <= width) return text;
  const std::string ellipsis = "\u2026";
  std::string cut = text;
  // Each round drops one UTF-8 character and any spaces then left at the end, and measures the
  // rest with the ellipsis included. When no letter fits, cut ends up empty and the bare ellipsis
  // is returned, even if it is wider than the width.
  while (!cut.empty()) {
    // One whole character off the end (its continuation bytes, then its first byte).
    while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) cut.pop_back();
    if (!cut.empty()) cut.pop_back();
    while (!cut.empty() && cut.back() == ' ') cut.pop_back();
    if (m.width(font, size, cut + ellipsis) <= width) break;
  }
  return cut + ellipsis;
}

}  // namespace trillora
