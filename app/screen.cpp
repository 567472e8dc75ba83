/*
 * Turns the scene manager's phases into the screen's hooks and does the shared work around them.
 * Handed-over arguments are taken before build and again before willAppear; the key listener lives
 * from the did phase of show to the will phase of hide. Hiding stops the timers and tweens started
 * through the clock, which is shared with the help pop-up. Back presses go through backKey_, whose
 * last resort is goBack.
 */
#include "app/screen.h"

#include <algorithm>

#include "app/theme.h"

namespace trillora {

namespace {
int nextScreenTag = 0;
}

// The counter gives each instance its own tag, so stopping one screen's tweens leaves another's
// running.
Screen::Screen(AppContext& ctx) : ctx_(ctx), clock_(ctx.rt, "screen#" + std::to_string(++nextScreenTag)) {
  // The call is made at the key press, so a derived screen's override of goBack is the one that
  // runs.
  backKey_.setOtherwise([this] { goBack(); });
}

Screen::~Screen() {
  *alive_ = false;
  stopWhatItStarted();
  ctx_.rt.removeKeyListener(keyListener_);
}

void Screen::takePendingArgs() {
  auto it = ctx_.pendingArgs.find(name());
  if (it == ctx_.pendingArgs.end()) return;
  auto args = std::move(it->second);
  // Erased before delivery, so each hand-off arrives once; after a plain move there is no entry
  // and the old arguments stay.
  ctx_.pendingArgs.erase(it);
  takeArgs(std::move(args));
}

void Screen::create() {
  takePendingArgs();
  build();
}

void Screen::show(Phase p) {
  if (p == Phase::Will) {
    takePendingArgs();
    // A help pop-up that the last hiding stopped halfway comes in settled.
    if (help_) help_->settle();
    willAppear();
    return;
  }
  didAppear();
  // Removing the old listener first keeps at most one registered, even if this phase comes twice.
  ctx_.rt.removeKeyListener(keyListener_);
  keyListener_ = 0;
  if (listensForBackKey()) {
    keyListener_ = ctx_.rt.addKeyListener([this](const KeyEvent& e) { return backKey_.onKey(e); });
  }
}

void Screen::hide(Phase p) {
  if (p == Phase::Will) {
    ctx_.rt.removeKeyListener(keyListener_);
    keyListener_ = 0;
    // Runs before willDisappear, so whatever that hook starts is not stopped here.
    stopWhatItStarted();
    willDisappear();
    return;
  }
  didDisappear();
}

void Screen::destroy() {
  *alive_ = false;
  stopWhatItStarted();
  ctx_.rt.removeKeyListener(keyListener_);
  keyListener_ = 0;
  // The hook runs while the help pop-up and its button still exist.
  teardown();
  help_.reset();
  helpButton_.reset();
  backKey_.clear();
}

void Screen::stopWhatItStarted() {
  clock_.stopAll();
}

void Screen::pressBack() { backKey_.goBack(); }

void Screen::goBack() {
  const std::string prev = ctx_.rt.scenes().previous();
  if (!prev.empty()) ctx_.rt.scenes().gotoScene(prev, transition::back);
}

void Screen::discard(std::string_view scene) { ctx_.rt.scenes().removeScene(std::string(scene)); }

void Screen::reload(Transition t) {
  // Must come before the reload, because the new screen looks for its arguments in pendingArgs
  // when it is created.
  keepArgsForReload();
  ctx_.rt.scenes().reload(name(), t);
}

void Screen::addBackLayer(std::function<bool()> isOpen, std::function<void()> close) {
  backKey_.add({std::move(isOpen), std::move(close)});
}

TimerHandle Screen::startTimer(double ms, std::function<void(const TimerEvent&)> cb, int iterations) {
  return clock_.startTimer(ms, std::move(cb), iterations);
}

TweenHandle Screen::tween(const DisplayPtr& obj, TweenParams p) { return clock_.tween(obj, std::move(p)); }

TweenHandle Screen::tweenFrom(const DisplayPtr& obj, TweenParams p) { return clock_.tweenFrom(obj, std::move(p)); }


HelpPopup& Screen::addHelp(HelpPopupSpec spec, const TitleBar& bar) {
  const float h = bar.height;
  // A bar 44 high gives a button 32 high, one of 60 the full 40; the tap area always fills the
  // bar's height.
  return addHelp(std::move(spec),
                 {.x = ctx_.rt.contentWidth() - 15, .y = h / 2, .width = 22, .height = std::min(40.f, h - 12),
                  .tapWidth = 40, .tapHeight = h, .cornerRadius = 5, .fontSize = 11},
                 bar.picture);
}

HelpPopup& Screen::addHelp(HelpPopupSpec spec, const HelpTab& tab, const DisplayPtr& titlePicture) {
  Runtime& rt = ctx_.rt;
  Button::Options o;
  o.x = tab.x;
  o.y = tab.y;
  o.width = tab.width;
  o.height = tab.height;
  o.tapWidth = tab.tapWidth;
  o.tapHeight = tab.tapHeight;
  o.cornerRadius = tab.cornerRadius;
  o.fill = Paint::solid(theme::blue());
  o.label = "help";
  o.font = theme::kBoldFont;
  o.fontSize = tab.fontSize;
  // help_ is read at the tap, so the button can be made before the pop-up.
  o.onTap = [this] { help_->open(); };
  helpButton_ = Button::create(rt, view(), o);
  helpButton_->label()->rotation = 90;  // the word on its side
  if (titlePicture) {
    titlePicture->addTapListener([this](const TapEvent&) {
      help_->open();
      return true;
    });
  }
  help_ = std::make_unique<HelpPopup>(ctx_, view(), clock_, std::move(spec));
  help_->addOpenListener([this](bool open) { setHelpButtonGolden(open); });
  addBackLayer([this] { return helpOpen(); }, [this] { help_->close(); });
  return *help_;
}

void Screen::openHelpIfFirstVisit() {
  if (help_) help_->openIfFirstVisit();
}

void Screen::setHelpButtonGolden(bool golden) {
  if (!helpButton_) return;
  if (auto* box = helpButton_->box()) box->fill = Paint::solid(golden ? theme::brightGold() : theme::blue());
  helpButton_->label()->setFillColor(golden ? theme::navy() : theme::white());
}

}  // namespace trillora
