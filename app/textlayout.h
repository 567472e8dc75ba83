// Line-by-line text layout: a long text (lesson, help or header text) written
// with line feeds is shown in a scroll view, one left-aligned text object per
// piece between line feeds, each directly below the one before.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/widgets/scroll_view.h"

namespace trillora {

struct TextLayoutOptions {
  float size = 14;                       // 13 or 14, as the screen gives
  Color color = Color::rgb(1, 1, 1);
  std::string font = "TrilloraFont";
};

// Lays the text into the scroll view's content and returns the text objects.
// Pieces wrap at the content width less one fifteenth; the first stands 10
// units from the left and 15 from the top; an empty piece takes one line's
// height; nothing after the last line feed is shown.
std::vector<std::shared_ptr<Text>> layoutLines(Runtime& rt, ScrollView& view, const std::string& text,
                                               const TextLayoutOptions& options = {});

}  // namespace trillora
