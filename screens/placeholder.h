// A plain screen that shows its own name: stands in for a screen that is not
// built yet, so every road through the app leads somewhere visible.
#pragma once

#include "app/context.h"
#include "platform/scene.h"

namespace trillora {

class PlaceholderScene : public Scene {
 public:
  PlaceholderScene(AppContext& ctx, std::string title) : ctx_(ctx), title_(std::move(title)) {}
  void create() override;
  void show(Phase p) override;
  void hide(Phase p) override;

 private:
  AppContext& ctx_;
  std::string title_;
  int keyListener_ = 0;
};

}  // namespace trillora
