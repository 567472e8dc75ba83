// Tweened animation of display objects, "to" a state or "from" one.
// A finished tween hands its leftover time on: a tween started from its
// onComplete begins at the finished one's end, not at the frame's time.
// A tween whose object has been removed stops silently.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"

namespace trillora {

enum class Easing {
  Linear,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InExpo, OutExpo, InOutExpo,
  InBack, OutBack, InOutBack,
  InElastic, OutElastic, InOutElastic,
};

// p in [0, 1] → eased progress (may overshoot for back and elastic).
double ease(Easing e, double p);

struct TweenParams {
  std::optional<float> x, y, width, height, xScale, yScale, rotation, alpha;
  double time = 500;  // ms
  double delay = 0;   // ms
  Easing easing = Easing::Linear;
  std::string tag;
  std::function<void()> onComplete;
};

struct TweenHandle {
  uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
};

class Tweens {
 public:
  TweenHandle to(double now, const DisplayPtr& obj, TweenParams p);
  // Sets the object to the given state at once and animates back to where it is.
  TweenHandle from(double now, const DisplayPtr& obj, TweenParams p);

  void cancel(TweenHandle h);
  void cancel(const DisplayObject* obj);
  void cancelTag(const std::string& tag);
  void cancelAll();
  void pause(TweenHandle h, double now);
  void pauseTag(const std::string& tag, double now);
  void pauseAll(double now);
  void resume(TweenHandle h, double now);
  void resumeTag(const std::string& tag, double now);
  void resumeAll(double now);

  // Moves every tween to time t; completions run with the clock set to the
  // tween's own end (setNow), so chained tweens keep exact timing.
  void update(double t, const std::function<void(double)>& setNow);
  bool running() const;  // any tween not paused
  size_t count() const { return tweens_.size(); }

 private:
  struct Prop { float DisplayObject::*field; float start, end; };
  struct Tween {
    uint64_t id;
    std::weak_ptr<DisplayObject> target;
    std::vector<Prop> props;
    TweenParams params;
    double start;  // when the animation (after the delay) begins
    bool begun = false, paused = false, dead = false;
    double pausedAt = 0;
    bool fromState = false;
  };
  TweenHandle add(double now, const DisplayPtr& obj, TweenParams p, bool fromState);
  void captureStart(Tween& t, DisplayObject& o);
  template <class Pred> void each(Pred pred, const std::function<void(Tween&)>& fn);

  std::vector<std::unique_ptr<Tween>> tweens_;
  uint64_t nextId_ = 1;
};

}  // namespace trillora
