// Line-by-line text layout: a long text (lesson, help or header text) written
// with line feeds is shown in a scroll view, one left-aligned text object per
// piece between line feeds, each directly below the one before.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/theme.h"
#include "platform/runtime.h"
#include "platform/widgets/scroll_view.h"

namespace trillora {

struct TextLayoutOptions {
  float size = 14;                       // 13 or 14, as the screen gives
  Color color = theme::white();
  std::string font = theme::kFont;
  TextAlign align = TextAlign::Left;     // layoutLineBlock only
};

// Lays the text into the scroll view's content and returns the text objects.
// Pieces wrap at the content width less one fifteenth; the first stands 10
// units from the left and 15 from the top; an empty piece takes one line's
// height; nothing after the last line feed is shown.
std::vector<std::shared_ptr<Text>> layoutLines(Runtime& rt, ScrollView& view, const std::string& text,
                                               const TextLayoutOptions& options = {});

// How far down the content layoutLines would reach with `text`: the foot of
// its last piece that is not empty (the empty ones after it only leave room
// to scroll it clear of a shade).
float linesHeight(Runtime& rt, const std::string& text, const TextLayoutOptions& options = {});

// The same text as a block of lines in a group, for short texts that do not
// scroll (the practice screen's help box and labels): one text object per
// piece between line feeds, the last piece included, each one line apart;
// the block is centred vertically on the group's origin and, when centred,
// horizontally; an empty piece keeps its line. Replaces what the group held
// and returns the widest line's width.
float layoutLineBlock(Runtime& rt, Group& group, const std::string& text, const TextLayoutOptions& options = {});

// The text as it fits in one line of the width: whole when it fits, else cut
// at a letter (never inside one) and ended with an ellipsis.
std::string fitToWidth(TextMetrics& metrics, const std::string& text, const std::string& font, float size,
                       float width);

}  // namespace trillora
