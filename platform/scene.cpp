/*
 * Switches between named screens and overlays, building a screen when it is first shown and
 * keeping it in live_ for later. gotoScene, showOverlay and hideOverlay call the Will hooks at
 * once, then hand the views to animate(), whose completion calls the Did hooks; reload() runs two
 * fades of its own instead. The end of a running transition waits in finishPending_, so the next
 * request can bring it forward with finishTransitions() before changing the shared state.
 * Completions look their scenes up by name again, since a scene may have been destroyed meanwhile.
 */
#include "platform/scene.h"

#include "platform/runtime.h"

namespace trillora {

// Gives the text for the log's "effect" field. The switch has no default, so compilers that check
// enum switches can point out an enumerator without a name; the last return serves a value outside
// the enum.
const char* effectName(Effect e) {
  switch (e) {
    case Effect::None: return "none";
    case Effect::Fade: return "fade";
    case Effect::CrossFade: return "crossFade";
    case Effect::SlideFromLeft: return "slideFromLeft";
    case Effect::SlideFromRight: return "slideFromRight";
    case Effect::ZoomInOutFade: return "zoomInOutFade";
  }
  return "none";
}

// Adding a name again replaces its factory, but a scene already built from the old one stays until
// it is destroyed.
void Scenes::add(const std::string& name, Factory f) { factories_[name] = std::move(f); }

Scene* Scenes::find(const std::string& name) {
  auto it = live_.find(name);
  return it == live_.end() ? nullptr : it->second.get();
}

// A kept scene is inserted into the layer again and returned without a second create(). A name
// with no factory, or an empty one, gets a plain Scene whose hooks do nothing.
Scene& Scenes::build(const std::string& name, Group& layer) {
  if (Scene* s = find(name)) {
    layer.insert(s->view_);
    return *s;
  }
  auto it = factories_.find(name);
  std::unique_ptr<Scene> scene = it != factories_.end() && it->second ? it->second() : std::make_unique<Scene>();
  scene->name_ = name;
  scene->view_ = layer.insert(std::make_shared<Group>());
  scene->view_->name = name;
  scene->view_->isVisible = false;
  Scene& ref = *scene;
  // Stored before create() runs, so find() already returns this scene inside that hook. Moving the
  // unique_ptr leaves the object where it is, so ref still refers to it.
  live_[name] = std::move(scene);
  ref.create();
  return ref;
}

void Scenes::destroyScene(const std::string& name) {
  auto it = live_.find(name);
  if (it == live_.end()) return;
  // Taken out of the map before destroy() runs: inside the hook find() gives null, and a nested
  // call for the same name returns early. From clear(), name is the erased entry's own key, so it
  // must not be read after the erase.
  auto scene = std::move(it->second);
  live_.erase(it);
  scene->destroy();
  rt_.tweens().cancel(scene->view_.get());
  scene->view_->removeSelf();
}

void Scenes::removeScene(const std::string& name) {
  if (name == current_ || name == overlay_) {
    discardWhenHidden_ = name;
    return;
  }
  destroyScene(name);
}

// Screens get destroy() here without any hide phase. The loop takes the first entry each time,
// because destroyScene erases it and an iterator kept across the call would be left dangling.
void Scenes::clear() {
  finishPending_ = nullptr;
  transitioning_ = false;
  while (!live_.empty()) destroyScene(live_.begin()->first);
  factories_.clear();
  if (overlayBlocker_) overlayBlocker_->removeSelf();
  overlayBlocker_.reset();
  current_.clear();
  previous_.clear();
  overlay_.clear();
  discardWhenHidden_.clear();
}

void Scenes::finishTransitions() {
  // A loop, because ending the first half of a reload puts its second half into finishPending_;
  // that takes two rounds. The function is moved out first, since the call assigns finishPending_
  // and would otherwise destroy the closure it is running in.
  while (transitioning_ && finishPending_) {
    auto f = std::move(finishPending_);
    finishPending_ = nullptr;
    f();
  }
}

namespace {
// Undoes whatever an effect left on the view. It also wipes a position, scale, alpha or rotation
// that a scene set on its own root group, so such settings belong on children. Visibility is left
// to the caller.
void resetView(Group& v) {
  v.x = 0; v.y = 0; v.xScale = 1; v.yScale = 1; v.alpha = 1; v.rotation = 0;
}
}  // namespace

void Scenes::animate(Scene* from, Scene* to, Transition t, std::function<void()> done) {
  const float W = rt_.contentWidth(), H = rt_.contentHeight();
  transitioning_ = true;
  // Shared by the copies of finish held by the timer and by finishPending_, so whichever runs
  // second does nothing.
  auto finished = std::make_shared<bool>(false);
  auto finish = [this, from, to, done, finished] {
    if (*finished) return;
    *finished = true;
    finishPending_ = nullptr;
    if (from) { from->view_->isVisible = false; resetView(*from->view_); rt_.tweens().cancel(from->view_.get()); }
    if (to) { resetView(*to->view_); rt_.tweens().cancel(to->view_.get()); to->view_->isVisible = true; }
    // The transition's state is cleared before done(), because done() runs scene hooks; if one
    // starts a new transition, its flag and pending end must survive.
    transitioning_ = false;
    done();
  };
  finishPending_ = finish;
  if (to) { resetView(*to->view_); to->view_->isVisible = true; }
  // Without an effect the end runs right here, so the Did hooks have been called by the time
  // animate() returns.
  if (t.effect == Effect::None || t.time <= 0) {
    finish();
    return;
  }
  // For a 400 ms Fade with an old screen, the new one waits 200 ms and takes 200; without one it
  // waits 0 and takes 400.
  double half = t.time / 2;
  // The effects that first take the old screen away and then bring the new
  // one: with no old screen (the first one at launch), the new one takes the
  // whole time from the start, rather than leaving the window empty for half.
  const double inDelay = from ? half : 0, inTime = from ? half : t.time;
  // Offsets the scaled view so that it stays centred: with W = 320, scale 0 gives x = 160, scale
  // 0.5 gives 80 and scale 1 gives 0.
  auto zoomTo = [&](const GroupPtr& v, float s) {
    TweenParams p;
    p.xScale = s; p.yScale = s; p.x = W / 2 * (1 - s); p.y = H / 2 * (1 - s);
    return p;
  };
  auto& tw = rt_.tweens();
  double now = rt_.now();
  switch (t.effect) {
    case Effect::Fade: {
      // The old screen fades out, then the new one fades in.
      if (to) to->view_->alpha = 0;
      if (from) tw.to(now, from->view_, {.alpha = 0.f, .time = half});
      if (to) tw.to(now, to->view_, {.alpha = 1.f, .time = inTime, .delay = inDelay});
      break;
    }
    case Effect::CrossFade: {
      if (to) to->view_->alpha = 0;
      if (from) tw.to(now, from->view_, {.alpha = 0.f, .time = t.time});
      if (to) tw.to(now, to->view_, {.alpha = 1.f, .time = t.time});
      break;
    }
    case Effect::SlideFromLeft:
    case Effect::SlideFromRight: {
      // With W = 320, SlideFromLeft starts the new screen at -320 and sends the old one to 320;
      // SlideFromRight mirrors both.
      float dir = t.effect == Effect::SlideFromLeft ? -1.f : 1.f;
      if (to) {
        to->view_->x = dir * W;
        tw.to(now, to->view_, {.x = 0.f, .time = t.time, .easing = Easing::OutQuad});
      }
      if (from) tw.to(now, from->view_, {.x = -dir * W, .time = t.time, .easing = Easing::OutQuad});
      break;
    }
    case Effect::ZoomInOutFade: {
      // The old screen shrinks into the centre and fades; the new one grows out of it.
      if (from) {
        TweenParams p = zoomTo(from->view_, 0.f);
        p.alpha = 0.f; p.time = half;
        tw.to(now, from->view_, p);
      }
      if (to) {
        TweenParams start = zoomTo(to->view_, 0.f);
        to->view_->xScale = to->view_->yScale = 0; to->view_->x = *start.x; to->view_->y = *start.y;
        to->view_->alpha = 0;
        TweenParams p = zoomTo(to->view_, 1.f);
        p.alpha = 1.f; p.time = inTime; p.delay = inDelay;
        tw.to(now, to->view_, p);
      }
      break;
    }
    case Effect::None: break;
  }
  rt_.performWithDelay(t.time, [finish](const TimerEvent&) { finish(); });
}

void Scenes::gotoScene(const std::string& name, Transition t) {
  finishTransitions();
  // Comes before the check for the current screen, so going to the screen already on show still
  // closes an overlay. The default transition has no effect and ends at once.
  if (!overlay_.empty()) hideOverlay();
  if (name == current_) return;
  rt_.log().write({{"ev", "scene"}, {"name", name}, {"effect", effectName(t.effect)}, {"ms", EventLog::timeValue(t.time)}});
  Scene* from = find(current_);
  // The new scene is created before the old one hears hide(Will), and current() still names the
  // old screen during both Will hooks.
  Scene& to = build(name, rt_.sceneLayer());
  if (from) from->hide(Phase::Will);
  to.show(Phase::Will);
  previous_ = current_;
  current_ = name;
  std::string fromName = from ? from->name() : "";
  animate(from, &to, t, [this, fromName, name] {
    if (Scene* f = find(fromName)) {
      f->hide(Phase::Did);
      if (discardWhenHidden_ == fromName) {
        discardWhenHidden_.clear();
        destroyScene(fromName);
      }
    }
    if (Scene* s = find(name)) s->show(Phase::Did);
  });
}

void Scenes::holdTouches(bool hold) {
  // Any earlier blocker goes first, so repeated calls leave one at most.
  if (reloadBlocker_) reloadBlocker_->removeSelf();
  reloadBlocker_.reset();
  if (!hold) return;
  const float W = rt_.contentWidth(), H = rt_.contentHeight();
  reloadBlocker_ = newRect(rt_.overlayLayer(), W / 2, H / 2, W * 3, H * 3);
  reloadBlocker_->alpha = 0;
  reloadBlocker_->isHitTestable = true;
  reloadBlocker_->swallowTouches();
}

void Scenes::reload(const std::string& name, Transition t) {
  finishTransitions();
  Scene* s = find(name);
  if (!s || name != current_) return;
  rt_.log().write({{"ev", "scene"}, {"name", name}, {"effect", effectName(t.effect)}, {"ms", EventLog::timeValue(t.time)}});
  const double half = t.time / 2;
  transitioning_ = true;
  holdTouches(true);
  s->hide(Phase::Will);
  rt_.tweens().cancel(s->view_.get());
  // The fade runs whatever t.effect says; reload passes the effect to the log alone.
  rt_.tweens().to(rt_.now(), s->view_, {.alpha = 0.f, .time = half});
  // Each half ends once, by its timer or by finishTransitions, whichever comes first.
  auto fadedIn = std::make_shared<std::function<void()>>([this, name, done = std::make_shared<bool>(false)] {
    if (*done) return;
    *done = true;
    finishPending_ = nullptr;
    transitioning_ = false;
    holdTouches(false);
    if (Scene* shown = find(name)) {
      rt_.tweens().cancel(shown->view_.get());
      shown->view_->alpha = 1;
      shown->show(Phase::Did);
    }
  });
  auto fadedOut = [this, name, half, fadedIn, done = std::make_shared<bool>(false)] {
    if (*done) return;
    *done = true;
    // If the scene has gone meanwhile, nothing is rebuilt, but the second half still follows and
    // releases the touches.
    if (Scene* old = find(name)) {
      old->hide(Phase::Did);
      // Must come before build(), which would otherwise find the kept scene and return it
      // unchanged.
      destroyScene(name);
      Scene& fresh = build(name, rt_.sceneLayer());
      fresh.view_->isVisible = true;
      fresh.view_->alpha = 0;
      fresh.show(Phase::Will);
      rt_.tweens().to(rt_.now(), fresh.view_, {.alpha = 1.f, .time = half});
    }
    finishPending_ = *fadedIn;
    rt_.performWithDelay(half, [fadedIn](const TimerEvent&) { (*fadedIn)(); });
  };
  finishPending_ = fadedOut;
  rt_.performWithDelay(half, [fadedOut](const TimerEvent&) { fadedOut(); });
}

void Scenes::showOverlay(const std::string& name, Transition t, bool modal) {
  finishTransitions();
  if (!overlay_.empty()) hideOverlay();
  rt_.log().write({{"ev", "overlay"}, {"name", name}, {"effect", effectName(t.effect)}, {"ms", EventLog::timeValue(t.time)}});
  if (modal) {
    // An invisible layer under the overlay keeps touches from the screen below.
    overlayBlocker_ = newRect(rt_.overlayLayer(), rt_.contentWidth() / 2, rt_.contentHeight() / 2,
                              rt_.contentWidth() * 3, rt_.contentHeight() * 3);
    overlayBlocker_->alpha = 0;
    overlayBlocker_->isHitTestable = true;
    overlayBlocker_->swallowTouches();
  }
  // Built after the blocker, so the overlay's view enters the layer later and lies above it. The
  // screen below gets no hide phase.
  Scene& s = build(name, rt_.overlayLayer());
  overlay_ = name;
  s.show(Phase::Will);
  animate(nullptr, &s, t, [this, name] {
    if (Scene* o = find(name)) o->show(Phase::Did);
  });
}

void Scenes::hideOverlay(Transition t) {
  finishTransitions();
  Scene* s = find(overlay_);
  std::string name = overlay_;
  // Cleared before the hooks run, so overlay() is already empty in hide(Will); the completion uses
  // the copied name.
  overlay_.clear();
  if (overlayBlocker_) { overlayBlocker_->removeSelf(); overlayBlocker_.reset(); }
  if (!s) return;
  s->hide(Phase::Will);
  animate(s, nullptr, t, [this, name] {
    if (Scene* o = find(name)) {
      o->hide(Phase::Did);
      if (discardWhenHidden_ == name) {
        discardWhenHidden_.clear();
        destroyScene(name);
      }
    }
  });
}

}  // namespace trillora
