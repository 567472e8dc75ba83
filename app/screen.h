// The screen base: what every screen of the app repeats, once.
//
// - Its phases: the scene manager's create / show / hide / destroy become the
//   hooks build, willAppear, didAppear, willDisappear, didDisappear, teardown.
// - The back key: listened for from the moment the screen has appeared until it
//   is about to be hidden; the top-most open layer closes (the help pop-up,
//   panels, dialogs: addBackLayer, in the order added; a layer that closes
//   nothing makes the key wait, as the sharing center's wait for the share
//   service does), else the screen's own goBack.
// - The help tab: the small "help" button (the word on its side) that turns
//   golden while the help pop-up is open, the title picture that opens it too,
//   and the pop-up itself (addHelp).
// - What it starts: timers from startTimer and tweens from tween stop when
//   the screen is about to be hidden; its parts start their timers and tweens
//   through the ScreenClock it hands them (clock()), so theirs stop too.
// - Its lifetime: guarded(f) wraps a callback (an alert's answer, a late
//   event) so that it does nothing once the screen is gone.
// - Moving on: goTo(scene::x, args, transition) hands the arguments to the
//   screen it opens (app/handoffs.h); reload() builds the screen afresh in place.
//
// A new screen is a small class: its pieces (build), its operations (one
// method each), and, through ScreenWith<Args>, its arguments.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backkey.h"
#include "app/screenclock.h"
#include "app/context.h"
#include "app/furniture.h"
#include "app/helppopup.h"
#include "app/scenenames.h"
#include "app/transitions.h"
#include "platform/scene.h"
#include "platform/widgets/button.h"

namespace trillora {

// Where the small "help" button stands and how big it is.
struct HelpTab {
  float x = 0, y = 0;
  float width = 22, height = 40;
  float tapWidth = 40, tapHeight = 40;
  float cornerRadius = 5;
  float fontSize = 11;
};

class Screen : public Scene {
 public:
  // What a move to the screen hands over (ScreenWith<A> takes A).
  using ArgsType = NoArgs;

  explicit Screen(AppContext& ctx);
  ~Screen() override;

  void create() final;
  void show(Phase p) final;
  void hide(Phase p) final;
  void destroy() final;

  // Moves from anywhere (a screen, a flow) to a screen with what it is
  // handed. The libraries that start-up is still loading are taken first:
  // the screen may read them as it builds.
  template <class A>
  static void moveTo(AppContext& ctx, SceneName<A> to, A args, Transition t = {}) {
    settleLibraries(ctx.mydata, ctx.store);
    ctx.pendingArgs[std::string(to.name)] = std::make_shared<A>(std::move(args));
    ctx.rt.scenes().gotoScene(std::string(to.name), t);
  }
  // A plain move hands nothing over: a kept screen goes on with what it had.
  template <class A>
  static void moveTo(AppContext& ctx, SceneName<A> to, Transition t = {}) {
    settleLibraries(ctx.mydata, ctx.store);
    ctx.rt.scenes().gotoScene(std::string(to.name), t);
  }
  // The back key's whole precedence, as a key press would run it.
  void pressBack();

  HelpPopup* help() { return help_.get(); }
  bool helpOpen() const { return help_ && help_->isOpen(); }
  const Button* helpButton() const { return helpButton_.get(); }

 protected:
  // --- the screen's hooks ---
  virtual void build() {}
  virtual void willAppear() {}
  virtual void didAppear() {}
  virtual void willDisappear() {}
  virtual void didDisappear() {}
  virtual void teardown() {}
  // The back key's last step: by default the screen shown before, with a
  // slide from the left of 200 ms.
  virtual void goBack();
  // False for screens that handle keys themselves (or ignore the back key).
  virtual bool listensForBackKey() const { return true; }

  // --- moving on ---
  template <class A>
  void goTo(SceneName<A> to, A args, Transition t = {}) { moveTo(ctx_, to, std::move(args), t); }
  template <class A>
  void goTo(SceneName<A> to, Transition t = {}) { moveTo(ctx_, to, t); }
  // Discards a kept screen so its next visit builds it afresh.
  void discard(std::string_view scene);
  // Builds this screen afresh in place, with its phases and a fade.
  void reload(Transition t = transition::open);

  // --- the help tab and pop-up; its back layer is added at this point ---
  HelpPopup& addHelp(HelpPopupSpec spec, const HelpTab& tab, const DisplayPtr& titlePicture = nullptr);
  // The help tab at the title bar's right edge; the title picture opens the pop-up too.
  HelpPopup& addHelp(HelpPopupSpec spec, const TitleBar& bar);
  // Opens the help pop-up when the screen's flag is absent.
  void openHelpIfFirstVisit();

  // --- back-key layers, checked in the order added (add the top-most first) ---
  void addBackLayer(std::function<bool()> isOpen, std::function<void()> close);

  // --- what stops when the screen is about to be hidden ---
  TimerHandle startTimer(double ms, std::function<void(const TimerEvent&)> cb, int iterations = 1);
  TweenHandle tween(const DisplayPtr& obj, TweenParams p);
  TweenHandle tweenFrom(const DisplayPtr& obj, TweenParams p);
  const ScreenClock& clock() const { return clock_; }

  // --- lifetime ---
  template <class F>
  auto guarded(F f) {
    return [alive = std::weak_ptr<bool>(alive_), f = std::move(f)](auto&&... a) {
      if (auto live = alive.lock(); live && *live) f(std::forward<decltype(a)>(a)...);
    };
  }

  // Called for a screen that takes arguments, when a move hands some over
  // (before build on the first visit, before willAppear later).
  virtual void takeArgs(std::shared_ptr<void>) {}
  // A reload hands the screen's arguments, as they now stand, to the screen built afresh.
  virtual void keepArgsForReload() {}

  AppContext& ctx_;

 private:
  void takePendingArgs();
  void setHelpButtonGolden(bool golden);
  void stopWhatItStarted();

  std::unique_ptr<HelpPopup> help_;
  std::shared_ptr<Button> helpButton_;
  BackKeyLayers backKey_;
  ScreenClock clock_;
  int keyListener_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A screen that is handed arguments of type A by the moves to it.
template <class A>
class ScreenWith : public Screen {
 public:
  using ArgsType = A;
  using Screen::Screen;
  const A& args() const { return args_; }

 protected:
  // The screen's own copy, which it may move through or consume.
  A& mutableArgs() { return args_; }
  // Told when a move has handed over new arguments (the screen is kept and
  // shown again with them).
  virtual void argsChanged() {}

 private:
  void takeArgs(std::shared_ptr<void> p) override {
    if (!p) return;
    args_ = std::move(*std::static_pointer_cast<A>(p));
    argsChanged();
  }
  void keepArgsForReload() override { ctx_.pendingArgs[name()] = std::make_shared<A>(args_); }
  A args_{};
};

}  // namespace trillora
