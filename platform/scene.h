// The scene manager: named screens built on first show and kept until
// discarded, with create / show (will, did) / hide (will, did) / destroy, the
// transition effects, modal overlays and the name of the previous screen.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/display.h"
#include "platform/tween.h"

namespace trillora {

class Runtime;

enum class Phase { Will, Did };

enum class Effect { None, Fade, CrossFade, SlideFromLeft, SlideFromRight, ZoomInOutFade };
const char* effectName(Effect e);

struct Transition {
  Effect effect = Effect::None;
  double time = 0;  // ms
};

class Scene {
 public:
  virtual ~Scene() = default;
  virtual void create() {}
  virtual void show(Phase) {}
  virtual void hide(Phase) {}
  virtual void destroy() {}

  const std::string& name() const { return name_; }
  Group& view() { return *view_; }
  const GroupPtr& viewPtr() const { return view_; }

 private:
  friend class Scenes;
  std::string name_;
  GroupPtr view_;
};

class Scenes {
 public:
  using Factory = std::function<std::unique_ptr<Scene>()>;
  explicit Scenes(Runtime& rt) : rt_(rt) {}

  void add(const std::string& name, Factory f);
  bool has(const std::string& name) const { return factories_.count(name) > 0; }
  // Builds the screen on first show, then runs the hide/show phases around the effect.
  void gotoScene(const std::string& name, Transition t = {});
  // Destroys a kept screen so its next show builds it afresh. The screen on
  // show is discarded as soon as it has been hidden.
  void removeScene(const std::string& name);
  // Builds the screen on show afresh in place: its hide phases and a fade out
  // over half the time, destroy and create, then its show phases and a fade
  // in; touches are held back meanwhile. Logged as a scene change.
  void reload(const std::string& name, Transition t);
  // Destroys every screen and forgets their factories: the owner of what the
  // screens refer to (the app) calls it before it goes away.
  void clear();
  void showOverlay(const std::string& name, Transition t = {}, bool modal = true);
  void hideOverlay(Transition t = {});

  std::string current() const { return current_; }
  std::string previous() const { return previous_; }
  std::string overlay() const { return overlay_; }
  bool built(const std::string& name) const { return live_.count(name) > 0; }
  Scene* find(const std::string& name);
  bool transitioning() const { return transitioning_; }
  // Ends every running transition at once (used before starting another).
  void finishTransitions();

 private:
  Scene& build(const std::string& name, Group& layer);
  void destroyScene(const std::string& name);
  void animate(Scene* from, Scene* to, Transition t, std::function<void()> done);

  Runtime& rt_;
  std::map<std::string, Factory> factories_;
  std::map<std::string, std::unique_ptr<Scene>> live_;
  std::string current_, previous_, overlay_;
  std::string discardWhenHidden_;
  bool transitioning_ = false;
  std::function<void()> finishPending_;
  std::shared_ptr<Rect> overlayBlocker_;
  std::shared_ptr<Rect> reloadBlocker_;
  void holdTouches(bool hold);
};

}  // namespace trillora
