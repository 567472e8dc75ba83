#include "screens/placeholder.h"

namespace trillora {

void PlaceholderScene::create() {
  Runtime& rt = ctx_.rt;
  float w = rt.contentWidth(), h = rt.contentHeight();
  auto bg = newRect(view(), w / 2, h / 2, w, h);
  bg->fill = Paint::gradient(Color::hex(0x0b1a3a), Color::hex(0x050c1f));
  auto title = rt.newText(view(), title_, w / 2, h / 2, "TrilloraFont", 24, 0, TextAlign::Center);
  title->setFillColor(Color::hex(0xf2c14e));
}

void PlaceholderScene::show(Phase p) {
  if (p != Phase::Did) return;
  // Back returns to the screen shown before, like every screen's default.
  keyListener_ = ctx_.rt.addKeyListener([this](const KeyEvent& e) {
    if (e.phase != KeyEvent::Phase::Up || (e.name != "back" && e.name != "left")) return false;
    std::string prev = ctx_.rt.scenes().previous();
    if (!prev.empty()) ctx_.rt.scenes().gotoScene(prev, {Effect::SlideFromLeft, 200});
    return true;
  });
}

void PlaceholderScene::hide(Phase p) {
  if (p == Phase::Will && keyListener_) ctx_.rt.removeKeyListener(keyListener_);
}

}  // namespace trillora
