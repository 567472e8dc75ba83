// A plain screen that shows its own name: stands in for a screen that is not
// built yet, so every road through the app leads somewhere visible. Back
// returns to the screen shown before, like every screen's default.
#pragma once

#include "app/screen.h"

namespace trillora {

class PlaceholderScene : public Screen {
 public:
  PlaceholderScene(AppContext& ctx, std::string title) : Screen(ctx), title_(std::move(title)) {}

 protected:
  void build() override;

 private:
  std::string title_;
};

}  // namespace trillora
