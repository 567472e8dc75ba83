// The back key on a screen with layers (help pop-up, panels, dialogs, a wait
// for the share service that takes the key and does nothing): the top-most
// open layer closes first, else the screen's own step back.
#pragma once

#include <functional>
#include <vector>

#include "platform/runtime.h"

namespace trillora {

struct BackLayer {
  std::function<bool()> isOpen;
  std::function<void()> close;
};

class BackKeyLayers {
 public:
  BackKeyLayers() = default;
  // Layers are given top-most first.
  explicit BackKeyLayers(std::vector<BackLayer> layers, std::function<void()> otherwise)
      : layers_(std::move(layers)), otherwise_(std::move(otherwise)) {}
  // One more layer, below those already given.
  void add(BackLayer layer) { layers_.push_back(std::move(layer)); }
  void setOtherwise(std::function<void()> f) { otherwise_ = std::move(f); }
  void clear() { layers_.clear(); }
  // For a key listener: handles the back and left-arrow keys on release and
  // reports them handled; every other key passes.
  bool onKey(const KeyEvent& e) const;
  // The back step itself.
  void goBack() const;

 private:
  std::vector<BackLayer> layers_;
  std::function<void()> otherwise_;
};

}  // namespace trillora
