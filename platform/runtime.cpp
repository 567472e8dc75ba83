/*
 * Turns host time and input into app time, callbacks and touch events, and fits the content area
 * into a window. advanceTo is the engine: it steps from one due timer or frame to the next, moving
 * now_ to each moment, until it reaches the host's time. Touches and system events go through it
 * first, so their handlers see an app that is up to date. dirty_ is the shared signal that
 * something may have changed; it also makes frameDue ask for a frame when nothing animates.
 */
#include "platform/runtime.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace trillora {

// For 1000 × 2000 the scale is min(1000 / 360, 2000 / 662), about 2.78, so the width is filled and
// bands of about 80 pixels stay above and below.
DisplayConfig DisplayConfig::forWindow(int w, int h) {
  DisplayConfig c;
  c.pixelWidth = std::max(w, kMinPixelWidth);
  c.pixelHeight = std::max(h, kMinPixelHeight);
  // Whole-number arithmetic so 1000 × 2000 gives exactly 662.
  long long num = 360LL * c.pixelHeight;
  if (c.pixelHeight >= 2LL * c.pixelWidth)
    c.contentHeight = int((num * 92) / (100LL * c.pixelWidth));
  else
    c.contentHeight = int(num / c.pixelWidth);
  // At 1000 × 1000 the division gives 360, which is raised to 480; the scale is then about 2.08
  // and 125 pixels are left over on either side.
  c.contentHeight = std::max(c.contentHeight, kMinContentHeight);
  c.scale = std::min(float(c.pixelWidth) / kContentWidth, float(c.pixelHeight) / float(c.contentHeight));
  c.offsetX = (float(c.pixelWidth) - kContentWidth * c.scale) / 2;
  c.offsetY = (float(c.pixelHeight) - float(c.contentHeight) * c.scale) / 2;
  return c;
}

// Only the scale and offsets follow the new size. The lower limit is one pixel, which keeps the
// scale above zero.
DisplayConfig DisplayConfig::refit(int w, int h) const {
  DisplayConfig c = *this;
  c.pixelWidth = std::max(w, 1);
  c.pixelHeight = std::max(h, 1);
  c.scale = std::min(float(c.pixelWidth) / kContentWidth, float(c.pixelHeight) / float(c.contentHeight));
  c.offsetX = (float(c.pixelWidth) - kContentWidth * c.scale) / 2;
  c.offsetY = (float(c.pixelHeight) - float(c.contentHeight) * c.scale) / 2;
  return c;
}

std::string DisplayConfig::imageSuffix() const {
  if (scale >= 3) return "@4x";
  if (scale >= 1.5f) return "@2x";
  return "";
}

Runtime::Runtime(TextMetrics& metrics, DisplayConfig config)
    : metrics_(metrics), config_(config), scenes_(*this) {
  stage_ = std::make_shared<Group>();
  // The order of insertion matters: hitCandidates walks children from the last, so the top layer
  // is asked before the overlays, and those before the scenes.
  sceneLayer_ = stage_->insert(std::make_shared<Group>());
  overlayLayer_ = stage_->insert(std::make_shared<Group>());
  topLayer_ = stage_->insert(std::make_shared<Group>());
  log_.setClock([this] { return now_; });
}

Runtime::~Runtime() {
  // Cancelled here, while all members still exist: they are destroyed in reverse order, scenes_
  // before tweens_ and timers_.
  timers_.cancelAll();
  tweens_.cancelAll();
}

std::shared_ptr<Text> Runtime::newText(Group& parent, std::string text, float x, float y, std::string font,
                                       float size, float wrapWidth, TextAlign align) {
  return parent.insert(std::make_shared<Text>(metrics_, std::move(text), x, y, std::move(font), size, wrapWidth, align));
}

TimerHandle Runtime::performWithDelay(double ms, Timers::Callback cb, int iterations) {
  return timers_.performWithDelay(now_, ms, std::move(cb), iterations);
}

TimerHandle Runtime::performQuietly(double ms, Timers::Callback cb, int iterations) {
  return timers_.performWithDelay(now_, ms, std::move(cb), iterations, true);
}

int Runtime::addKeyListener(KeyHandler h) {
  int id = nextListenerId_++;
  keyListeners_.emplace_back(id, std::move(h));
  return id;
}

// Ids start at 1, so the zero left in the caller's variable matches no listener and a second call
// does nothing.
void Runtime::removeKeyListener(int& id) {
  std::erase_if(keyListeners_, [&](auto& p) { return p.first == id; });
  id = 0;
}

int Runtime::addFrameListener(std::function<void(double)> h) {
  int id = nextListenerId_++;
  frameListeners_.emplace_back(id, std::move(h));
  return id;
}

// The entry is emptied rather than erased because runFrame may be walking the list by index, and a
// shift would make it skip a listener.
void Runtime::removeFrameListener(int& id) {
  for (auto& p : frameListeners_)
    if (p.first == id) p.second = nullptr;  // swept after the frame
  id = 0;
}

bool Runtime::animating() const {
  return tweens_.running() || scenes_.transitioning() ||
         std::any_of(frameListeners_.begin(), frameListeners_.end(), [](auto& p) { return bool(p.second); });
}

// With now_ at 100 and frame 3 run last, the result is frame 6, at 100 ms. The small subtraction
// keeps a rounding error just above 6 from pushing it to frame 7; lastFrame_ + 1 keeps a frame
// from running twice at one time.
double Runtime::frameDue() const {
  if (!animating() && !dirty_) return std::numeric_limits<double>::infinity();
  // The next frame boundary after the last frame run, and not in the past.
  double k = std::max(double(lastFrame_ + 1), std::ceil(now_ / kFrameMs - 1e-9));
  return k * kFrameMs;
}

double Runtime::nextWakeTime() const {
  if (suspended()) return std::numeric_limits<double>::infinity();
  // Due times are on the app clock; adding the suspended span turns them back into host time.
  return std::min(timers_.nextDue(), frameDue()) + suspendedMs_;
}

double Runtime::appTimeAt(double hostTime) const {
  if (suspended()) return now_;
  return std::max(now_, hostTime - suspendedMs_);
}

void Runtime::poll() {
  for (auto& h : pollHooks_)
    if (h()) dirty_ = true;
}

void Runtime::runFrame(double t) {
  setNow(t);
  lastFrame_ = std::llround(t / kFrameMs);
  // Read before the tweens update, so the frame in which the last tween ends is still marked for
  // drawing.
  bool busy = animating();
  tweens_.update(t, [this](double v) { setNow(v); });
  setNow(t);
  for (size_t i = 0; i < frameListeners_.size(); ++i) {
    // Called through a copy, since a listener may remove itself or add others, which can
    // reallocate the list. One added here already runs in this frame.
    auto fn = frameListeners_[i].second;
    if (fn) fn(t);
  }
  std::erase_if(frameListeners_, [](auto& p) { return !p.second; });
  if (busy) dirty_ = true;
  if (frameHook_) frameHook_();
}

void Runtime::advanceTo(double hostTime) {
  // The host's clock moves on even while suspended; system needs it to measure the span on resume.
  hostNow_ = std::max(hostNow_, hostTime);
  if (suspended()) return;
  const double t = appTimeAt(hostNow_);
  while (true) {
    // Both due times are asked for afresh on each pass, as a callback may schedule or cancel work.
    // On a tie the timer runs first, so the frame shows what it changed.
    double timerDue = timers_.nextDue();
    double frame = frameDue();
    double next = std::min(timerDue, frame);
    if (next > t + Timers::kDueTolerance) break;
    if (timerDue <= frame) {
      if (timers_.fireDue(timerDue, [this](double v) { setNow(v); })) dirty_ = true;
    } else {
      runFrame(frame);
    }
    poll();
  }
  setNow(t);
}

std::vector<DisplayObject*> Runtime::hitCandidates(Point p, bool forTap) {
  std::vector<DisplayObject*> out;
  // Top-most first: walk children from the last; a group with a listener
  // follows its children.
  std::function<bool(DisplayObject&)> walk = [&](DisplayObject& o) -> bool {
    if (o.removed() || !o.isVisible) return false;
    bool listens = forTap ? o.hasTapListener() : o.hasTouchListener();
    if (o.isGroup()) {
      auto& g = static_cast<Group&>(o);
      if (!g.clipContains(p)) return false;
      bool any = false;
      auto kids = g.children();
      // walk stands before the "or" so that siblings underneath are visited too. A child without a
      // listener still counts as hit, which lets its group receive the event.
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) any = walk(**it) || any;
      if (listens && any) out.push_back(&o);
      return any;
    }
    bool shown = o.alpha > 0 || o.isHitTestable;
    if (!shown || !o.containsContentPoint(p)) return false;
    if (listens) out.push_back(&o);
    return true;
  };
  walk(*stage_);
  return out;
}

bool Runtime::onTopLayer(Point p) {
  // An alert or warning stands still while the screens below it move, and
  // answers a finger as soon as it shows.
  const auto hits = hitCandidates(p, false);
  if (hits.empty()) return false;
  for (const DisplayObject* o = hits.front(); o; o = o->parent())
    if (o == topLayer_.get()) return true;
  return false;
}

// Ignored for a touch that is not under way. The object is held weakly, so focus does not keep it
// alive.
void Runtime::setFocus(const DisplayPtr& obj, int touchId) {
  auto it = touches_.find(touchId);
  if (it == touches_.end()) return;
  it->second.focus = obj;
  it->second.hasFocus = bool(obj);
}

void Runtime::clearFocus(int touchId) { setFocus(nullptr, touchId); }

void Runtime::touch(int id, TouchPhase phase, float x, float y, double hostTime) {
  advanceTo(hostTime);
  const double time = now_;
  dirty_ = true;
  TouchEvent e{id, phase, x, y, x, y, time};
  if (phase == TouchPhase::Began) {
    touches_[id] = ActiveTouch{x, y, time, {}, false};
  }
  auto it = touches_.find(id);
  if (it == touches_.end()) return;  // a touch that began during a transition
  e.xStart = it->second.xStart;
  e.yStart = it->second.yStart;
  bool blocked = scenes_.transitioning();
  // A touch whose end moves to another screen (a list row) taps nothing
  // there: the screen it ended on is gone.
  const std::string sceneAtTouch = scenes_.current();
  if (phase == TouchPhase::Began && blocked && !onTopLayer({x, y})) {
    touches_.erase(it);
    return;
  }

  // Shared pointers keep the targets alive while handlers remove objects from the tree.
  std::vector<std::shared_ptr<DisplayObject>> targets;
  if (it->second.hasFocus) {
    // If the focused object is gone, the touch reaches nobody rather than falling through to what
    // lies beneath.
    if (auto f = it->second.focus.lock(); f && !f->removed()) targets.push_back(f);
  } else {
    for (auto* o : hitCandidates({x, y}, false)) targets.push_back(o->shared_from_this());
  }
  for (auto& t : targets) {
    if (t->removed()) continue;
    if (t->dispatchTouch(e)) {
      // Looked up again because the handler may have changed touches_. A focus it set itself is
      // left as it is.
      auto again = touches_.find(id);
      // The object that handled the beginning of a touch gets its later phases.
      if (phase == TouchPhase::Began && again != touches_.end() && !again->second.hasFocus) {
        again->second.focus = t;
        again->second.hasFocus = true;
      }
      break;
    }
  }

  if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
    auto again = touches_.find(id);
    if (again == touches_.end()) return;
    float dx = x - again->second.xStart, dy = y - again->second.yStart;
    touches_.erase(again);
    const bool moved = scenes_.transitioning() || scenes_.current() != sceneAtTouch;
    // The distance is from start to end, not along the path: an offset of 6 and 8 units gives 100
    // and still taps, 8 and 8 gives 128 and does not.
    if (phase == TouchPhase::Ended && !blocked && !moved && dx * dx + dy * dy <= 10.f * 10.f) {
      TapEvent tap{x, y, 1, time};
      std::vector<std::shared_ptr<DisplayObject>> tapTargets;
      for (auto* o : hitCandidates({x, y}, true)) tapTargets.push_back(o->shared_from_this());
      for (auto& t : tapTargets)
        if (!t->removed() && t->dispatchTap(tap)) break;
    }
  }
}

bool Runtime::key(const KeyEvent& e) {
  dirty_ = true;
  // A true result here does not stop the listeners; it only counts towards the return value.
  bool handled = appKeyHandler_ ? appKeyHandler_(e) : false;
  // Newest listener first; a copy, since handlers add and remove listeners.
  auto listeners = keyListeners_;
  for (auto it = listeners.rbegin(); it != listeners.rend(); ++it) {
    // A listener removed by an earlier handler of this same key is skipped.
    bool stillThere = std::any_of(keyListeners_.begin(), keyListeners_.end(), [&](auto& p) { return p.first == it->first; });
    if (!stillThere) continue;
    if (it->second(e)) { handled = true; break; }
  }
  return handled;
}

void Runtime::system(SystemEvent e, double time) {
  advanceTo(time);
  if ((e == SystemEvent::Suspend) == suspended()) return;
  if (e == SystemEvent::Suspend) {
    suspendedSince_ = hostNow_;
  } else {
    // Suspended at 1000 and resumed at 4000 adds 3000, so with no earlier suspension host time
    // 4000 is app time 1000, where the clock stopped.
    suspendedMs_ += hostNow_ - *suspendedSince_;
    suspendedSince_.reset();
  }
  dirty_ = true;
  if (systemHandler_) systemHandler_(e);
}

}  // namespace trillora
