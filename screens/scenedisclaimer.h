// The terms screen: the first thing a new singer sees. It greets, says that
// going on means accepting the terms of use, and leads to the singer setup.
#pragma once

#include <memory>

#include "app/context.h"
#include "app/screen.h"

namespace trillora {

class SceneDisclaimer : public Screen {
 public:
  explicit SceneDisclaimer(AppContext& ctx) : Screen(ctx) {}

  // The address shown under the terms notice: the site's address in capitals.
  static std::string termsAddressText(const std::string& website);

 private:
  void hideEntranceParts();
  void playEntrance();
  void openTermsPage();
  void getStarted();

 protected:
  void build() override;
  void willAppear() override { hideEntranceParts(); }
  void didAppear() override { playEntrance(); }
  // The back key asks before the app is closed.
  void goBack() override;

 private:
  std::shared_ptr<ImageObject> artwork_;
  std::shared_ptr<RoundedRect> panel_;
  std::shared_ptr<Text> tagline_, termsNotice_, termsAddress_, startLabel_;
  std::shared_ptr<Rect> startBar_;
};

}  // namespace trillora
