// The first-visit help pop-up of the home screen, the routine list, the scale
// practice picker, the routine editor and the custom scale creator: a dark
// layer that swallows touches, a rounded panel with a title, a paragraph, a
// "VIDEO: …" link to a tutorial page and a "GOT IT!" button. The link lies on
// the panel, so it never passes for one of the screen's own buttons.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/context.h"
#include "app/screenclock.h"
#include "platform/widgets/button.h"

namespace trillora {

struct HelpPopupSpec {
  std::string title;
  std::string paragraph;
  std::string videoSubject;  // the link reads "VIDEO: " + this
  std::string videoPath;     // on the product's web site, e.g. "/vidscales/"
  bool SingerProfile::*flag = nullptr;  // set when the pop-up has been closed once
  float titleSize = 22;
};

class HelpPopup {
 public:
  // parent: the screen's view; the pop-up lies on top of it. Its opening and
  // closing are the screen's tweens: they stop when the screen hides.
  HelpPopup(AppContext& ctx, Group& parent, ScreenClock clock, HelpPopupSpec spec);
  ~HelpPopup();

  // Opens when the screen's flag is absent (call once the screen has appeared).
  void openIfFirstVisit();
  void open();
  // "GOT IT!" and the back key: stores the flag and sends the parts away.
  void close();
  bool isOpen() const { return open_; }
  // Where an opening or closing stopped halfway (its screen hid meanwhile)
  // would have ended: open with every part in place, or closed and hidden.
  // The screen base calls it as the screen is about to show again.
  void settle();
  // Told when it opens and closes, so the screen's "help" button turns golden and back.
  void addOpenListener(std::function<void(bool open)> f) { onOpen_.push_back(std::move(f)); }
  Group& group() { return *group_; }

  static constexpr float kLayerAlpha = 0.625f;

 private:
  void openVideo();
  AppContext& ctx_;
  ScreenClock clock_;  // its screen's
  HelpPopupSpec spec_;
  GroupPtr group_;
  std::shared_ptr<Rect> layer_;
  std::shared_ptr<RoundedRect> panel_;
  std::shared_ptr<Text> title_, paragraph_;
  std::shared_ptr<Button> gotIt_, video_;
  struct Home { DisplayPtr part; float x, y, alpha; };
  std::vector<Home> homes_;  // where each part stands when the pop-up is open
  std::vector<std::function<void(bool)>> onOpen_;
  bool open_ = false;
};

}  // namespace trillora
