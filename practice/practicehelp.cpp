/*
 * Lays out a block of text lines in a box and moves that block into place. build comes first: it
 * creates the objects and fixes the resting position that both entrances return to. Each entrance
 * replaces the text, sets the group below its place and tweens it up.
 */
#include "practice/practicehelp.h"

#include <algorithm>

#include "app/textlayout.h"
#include "app/theme.h"

namespace trillora {

void PracticeHelp::build(Group& v, float y, float top, float bottom, const std::string& widestLine,
                         const std::string& text) {
  TextMetrics& m = rt_.textMetrics();
  const float blockW = m.width(theme::kFont, kTextSize, widestLine);
  const float blockH = 5 * m.lineHeight(theme::kFont, kTextSize);
  // With blockH 100 the box would be 118 high; a gap of 110 makes it 110, and a gap of 90 makes it
  // 104, the least that holds the lines.
  const float boxH = std::min(blockH + 18, std::max(blockH + 4, bottom - top));
  // The clamp needs its lower limit under its upper one, which holds only when the box fits;
  // otherwise it is centred and overruns both ends equally.
  y = bottom - top >= boxH ? std::clamp(y, top + boxH / 2, bottom - boxH / 2) : (top + bottom) / 2;
  box_ = newRoundedRect(v, W_ / 2, y, blockW + 36, boxH, 14);
  box_->name = "helpBox";
  box_->setFillColor(theme::blue());
  box_->alpha = kBoxAlpha;
  x_ = W_ / 2 - blockW / 2;
  y_ = y;
  lines_ = newGroup(v);
  lines_->x = x_;
  lines_->y = y_;
  setLines(text);
}

void PracticeHelp::setLines(const std::string& text) {
  shown_ = text;
  blockW_ = layoutLineBlock(rt_, *lines_, text, {.size = kTextSize});
  if (onWidth_) onWidth_(blockW_);
}

// Where new lines start from: a little below their place, at full size.
void PracticeHelp::placeBelow() {
  rt_.tweens().cancel(lines_.get());
  lines_->x = x_;
  lines_->xScale = lines_->yScale = 1;
  lines_->y = y_ + 0.05f * H_;
}

void PracticeHelp::riseIn(const std::string& text) {
  setLines(text);
  placeBelow();
  lines_->alpha = 0;
  clock_.tween(lines_, {.y = y_, .alpha = 1.f, .time = 400});
}

void PracticeHelp::bounceIn(const std::string& text) {
  setLines(text);
  placeBelow();
  // A rise cut short by placeBelow may have left the lines half faded.
  lines_->alpha = 1;
  clock_.tween(lines_, {.y = y_, .time = 300, .easing = Easing::OutElastic});
}

void PracticeHelp::setGold(bool gold) {
  box_->setFillColor(gold ? theme::autoplayGold() : theme::blue());
}

void PracticeHelp::hideLines() {
  rt_.tweens().cancel(lines_.get());
  // Neither entrance turns this back on; setVisible does.
  lines_->isVisible = false;
}

}  // namespace trillora
