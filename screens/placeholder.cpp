/*
 * Fills the screen with a plain background and centres the title given to the constructor on it,
 * without wiring any controls.
 */
#include "screens/placeholder.h"

#include "app/theme.h"

namespace trillora {

void PlaceholderScene::build() {
  Runtime& rt = ctx_.rt;
  float w = rt.contentWidth(), h = rt.contentHeight();
  auto bg = newRect(view(), w / 2, h / 2, w, h);
  bg->fill = theme::plainSky();
  auto title = rt.newText(view(), title_, w / 2, h / 2, theme::kFont, 24, 0, TextAlign::Center);
  title->setFillColor(theme::panelGold());
}

}  // namespace trillora
