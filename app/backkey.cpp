/*
 * Sends one back step to the first open layer in list order, or to the screen's own step when none
 * is open.
 */
#include "app/backkey.h"

namespace trillora {

bool BackKeyLayers::onKey(const KeyEvent& e) const {
  if (e.name != "back" && e.name != "left") return false;
  if (e.phase == KeyEvent::Phase::Up) goBack();
  return true;
}

void BackKeyLayers::goBack() const {
  for (auto& layer : layers_) {
    if (layer.isOpen && layer.isOpen()) {
      // An open layer without a close still uses up the step, so otherwise_ does not run.
      if (layer.close) layer.close();
      return;
    }
  }
  if (otherwise_) otherwise_();
}

}  // namespace trillora
