#include "app/textlayout.h"

namespace trillora {

std::vector<std::shared_ptr<Text>> layoutLines(Runtime& rt, ScrollView& view, const std::string& text,
                                               const TextLayoutOptions& options) {
  std::vector<std::shared_ptr<Text>> out;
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

}  // namespace trillora
