// The home screen: the main menu. It leads to the dashboard, the routine
// list, the scale picker, the custom scale creator and the sharing center;
// offers the social share links and the pitch-pipe page; announces an update
// once, shows newcomers a help pop-up, and asks before the app is closed.
#pragma once

#include <memory>
#include <string>

#include "app/screen.h"
#include "platform/widgets/button.h"

namespace trillora {

class SceneSplash : public Screen {
 public:
  explicit SceneSplash(AppContext& ctx) : Screen(ctx) {}

  // The store-dependent pages on the product's site, by target store
  // ("apple", "amazon", "google"; anything else: none).
  static std::string pitchPipePath(const std::string& store);
  static std::string updatePagePath(const std::string& store, const std::string& appVersion);
  // The social links, from the settings' hosts and the product's site.
  static std::string tweetLink(const Settings& settings);
  static std::string facebookShareLink(const Settings& settings);

  static constexpr int kShareTapsForRating = 10;

  // The screen's operations.
  void showHomeHelp();
  void closeHomeHelp();
  void openPitchPipePage();
  void openTweetLink();
  void openFacebookShare();
  void countShareTap();
  void showUpdateAlert(bool ratingForm);
  void pulseNewMarker();
  // The menu hands nothing over: every screen it leads to opens on its own.
  template <class A>
  void goToMenuScreen(SceneName<A> to) {
    goTo(to, transition::open);
  }

  int shareTaps() const { return shareTaps_; }

 protected:
  void build() override;
  void willAppear() override;
  void didAppear() override;
  // The back key asks before the app is closed.
  void goBack() override;

 private:
  std::string targetStore() const;
  void openSitePage(const std::string& path);

  std::shared_ptr<Text> newMarker_;
  int shareTaps_ = 0;  // since the screen was last shown
};

}  // namespace trillora
