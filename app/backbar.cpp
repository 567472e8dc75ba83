/*
 * Builds a full-width button over the bottom tenth of the screen and hands it back with the
 * caller's tap action attached.
 */
#include "app/backbar.h"

#include "app/theme.h"

namespace trillora {

std::shared_ptr<Button> buildBackBar(Runtime& rt, Group& parent, std::function<void()> onTap) {
  const float W = rt.contentWidth(), H = rt.contentHeight();
  const float barH = H * 0.1f;
  Button::Options back;
  back.x = W / 2;
  // Positions are centres: with H = 800 the bar is 80 high, centred at 760, its rule at 720.
  back.y = H - barH / 2;
  back.width = W;
  back.height = barH;
  back.cornerRadius = 0;
  back.fill = theme::backBar();
  back.label = "BACK";
  back.font = theme::kBoldFont;
  back.fontSize = 22;
  back.onTap = std::move(onTap);
  auto bar = Button::create(rt, parent, back);
  auto rule = newRect(parent, W / 2, H - barH, W, 2);
  rule->setFillColor(theme::brightGold());
  return bar;
}

}  // namespace trillora
