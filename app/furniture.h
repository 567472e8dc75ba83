// The furniture screens stand on, built one way everywhere: the title bar
// (its help tab is the screen base's addHelp), the theme's pill buttons, the
// speaker icon on a button, the navy box framed in gold around a few centred
// lines, and the framed text box the lessons are read in. The BACK bar is
// app/backbar.h; the piano's keys sound through app/pianokey.h.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/theme.h"
#include "platform/runtime.h"
#include "platform/widgets/button.h"
#include "platform/widgets/scroll_view.h"

namespace trillora {

// --- the title bar ---
struct TitleBar {
  std::shared_ptr<ImageObject> picture;  // taps on it open the help pop-up once addHelp has run
  float height = 0;
};
inline constexpr float kTitleBarMaxHeight = 64;
inline constexpr float kTitleBarShare = 0.115f;        // of the screen's height: the pickers, lists and editors
inline constexpr float kLessonTitleBarShare = 0.125f;  // the lessons: it never reaches into their text box
inline constexpr float kFullTitleBarShare = 1;         // the terms, setup and home screens: always the full 64
// The title picture across the top, `share` of the screen's height and at
// most 64 units high.
TitleBar buildTitleBar(Runtime& rt, Group& parent, float share = kTitleBarShare);

// --- buttons ---
// A pill in the theme: rounded to half its height (unless cornerRadius says
// otherwise), stroked in bright gold, its label in the bold font.
struct Pill {
  std::string label;
  float x = 0, y = 0, width = 160, height = 44;
  float fontSize = 18;
  Paint fill = theme::blueButton();
  float strokeWidth = 2;
  std::optional<float> cornerRadius;
  std::string font = theme::kBoldFont;
  std::function<void()> onTap;
};
Button::Options pillOptions(Pill pill);
std::shared_ptr<Button> buildPill(Runtime& rt, Group& parent, Pill pill);

// A picture for a button, without a box: `size` square (the picture
// `imageSize`, 0: as large), its tap area tapWidth by tapHeight (0: the box).
struct Icon {
  std::string image;
  float x = 0, y = 0, size = 44;
  float imageSize = 0;
  float tapWidth = 0, tapHeight = 0;
  std::function<void()> onTap;
};
Button::Options iconOptions(Icon icon);
std::shared_ptr<Button> buildIconButton(Runtime& rt, Group& parent, Icon icon);

// The speaker icon at the left end of the button's box, as tall as the box
// less `margin` and at most `maxSize`, `inset` from the box's edge; the label
// moves right by half the icon and `labelGap`.
Button::Options withSpeakerIcon(Button::Options o, float maxSize, float margin, float inset, float labelGap);

// --- boxes ---
// A navy box framed in gold, centred on (x, y), with `text` as a block of
// centred white lines at `size` inside it; returns the lines' group.
GroupPtr buildFramedText(Runtime& rt, Group& parent, float x, float y, float width, float height, float cornerRadius,
                         const std::string& text, float size);

// A lesson text shown in its framed box.
struct LessonTextBox {
  std::shared_ptr<ScrollView> view;
  std::vector<std::shared_ptr<Text>> lines;
};
// Where the text box and the lists under it stand: the width less 1/30 wide,
// centred.
float lessonBoxX(float W);
float lessonBoxWidth(float W);
// The framed box a text is read in: a scroll view without background from
// 0.125 screen heights down, centred, the width less 1/30 wide and `height` tall, in a rounded white outline just outside
// it, with a shade `footShade` tall from clear to black over its foot.
std::shared_ptr<ScrollView> buildTextBox(Runtime& rt, Group& parent, float height, float footShade);
// The height of the shade over the foot of a lesson's box `height` tall:
// never more than three lines of a lesson, so a text that ends with three
// empty lines scrolls its last line clear of it.
float lessonFootShade(float height);
// The box every lesson is read in, its text laid out line by line in white at `size`.
LessonTextBox buildLessonTextBox(Runtime& rt, Group& parent, float height, const std::string& text, float size = 14);

}  // namespace trillora
