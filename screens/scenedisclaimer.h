// The terms screen: the first thing a new singer sees. It greets, says that
// going on means accepting the terms of use, and leads to the singer setup.
#pragma once

#include <memory>

#include "app/context.h"
#include "platform/scene.h"

namespace trillora {

class SceneDisclaimer : public Scene {
 public:
  explicit SceneDisclaimer(AppContext& ctx) : ctx_(ctx) {}
  void create() override;
  void show(Phase p) override;
  void hide(Phase p) override;
  void destroy() override;

  // The address shown under the terms notice: the site's address in capitals.
  static std::string termsAddressText(const std::string& website);

 private:
  void hideEntranceParts();
  void playEntrance();
  void openTermsPage();
  void getStarted();
  bool onKey(const KeyEvent& e);

  AppContext& ctx_;
  std::shared_ptr<ImageObject> artwork_;
  std::shared_ptr<RoundedRect> panel_;
  std::shared_ptr<Text> tagline_, termsNotice_, termsAddress_, startLabel_;
  std::shared_ptr<Rect> startBar_;
  int keyListener_ = 0;
};

}  // namespace trillora
