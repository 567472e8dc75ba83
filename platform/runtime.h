// The platform core that app code sees: the app clock, the stage, timers,
// tweens, scenes, keys, frames, system events and the event log. A host (SDL or
// headless) owns one, feeds it input and time, and draws its stage.
//
// Two clocks. The host's clock (ms since the host started) runs on whatever
// the app does; the host speaks it to the runtime. The app clock is the host's
// clock less every span the app spent suspended: it stands still from the
// system's suspend event to its resume event, so everything scheduled on it
// (timers, tweens, frames, the sounds' due times) waits as one and goes on
// from where it stopped, keeping its grid.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/display.h"
#include "platform/eventlog.h"
#include "platform/scene.h"
#include "platform/timer.h"
#include "platform/tween.h"

namespace trillora {

// How content units map to the window's pixels.
struct DisplayConfig {
  static constexpr int kContentWidth = 360;
  static constexpr int kMinPixelWidth = 180, kMinPixelHeight = 320;
  // The squattest content area: a 3:4 tablet's. A wider window (a landscape
  // desktop window) gets this one, pillarboxed, rather than screens cut short.
  static constexpr int kMinContentHeight = 480;
  int pixelWidth = 360, pixelHeight = 640;
  int contentHeight = 640;
  float scale = 1;                 // pixels per content unit (letterbox)
  float offsetX = 0, offsetY = 0;  // where the content area starts, pixels

  // Content height = floor(360 × h × f ÷ w), f = 0.92 from an aspect of 2;
  // never below kMinContentHeight.
  static DisplayConfig forWindow(int pixelWidth, int pixelHeight);
  // The same content area fitted into a new window size (the content height
  // stays as the app was laid out).
  DisplayConfig refit(int pixelWidth, int pixelHeight) const;
  // "" below scale 1.5, "@2x" from 1.5, "@4x" from 3.
  std::string imageSuffix() const;
};

struct KeyEvent {
  std::string name;  // "back", "left", "down", or the key's own name
  enum class Phase { Down, Up } phase = Phase::Up;
};

enum class SystemEvent { Suspend, Resume };

class Runtime {
 public:
  Runtime(TextMetrics& metrics, DisplayConfig config);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // --- the clock ---
  // The app clock; inside a timer callback, that timer's nominal due time.
  double now() const { return now_; }
  bool suspended() const { return suspendedSince_.has_value(); }
  // The host's clock as last given, which runs on while the app is suspended:
  // for what counts the time away too (how long a visit lasted).
  double hostTime() const { return hostNow_; }

  // --- display ---
  const DisplayConfig& display() const { return config_; }
  void setDisplay(const DisplayConfig& c) { config_ = c; dirty_ = true; }
  float contentWidth() const { return float(DisplayConfig::kContentWidth); }
  float contentHeight() const { return float(config_.contentHeight); }
  Group& stage() { return *stage_; }
  Group& sceneLayer() { return *sceneLayer_; }
  Group& overlayLayer() { return *overlayLayer_; }
  Group& topLayer() { return *topLayer_; }  // alerts, toasts, warnings: above every screen
  TextMetrics& textMetrics() { return metrics_; }
  // What a layer above keeps for each runtime, one object of each type, made
  // on first use (the widgets' look): the runtime knows none of them.
  template <class T>
  T& attached() {
    std::shared_ptr<void>& p = attachments_[std::type_index(typeid(T))];
    if (!p) p = std::make_shared<T>();
    return *static_cast<T*>(p.get());
  }
  std::shared_ptr<Text> newText(Group& parent, std::string text, float x, float y, std::string font, float size,
                                float wrapWidth = 0, TextAlign align = TextAlign::Left);

  // --- timers ---
  TimerHandle performWithDelay(double ms, Timers::Callback cb, int iterations = 1);
  // A timer that does not by itself cause a redraw (background polls).
  TimerHandle performQuietly(double ms, Timers::Callback cb, int iterations = 1);
  void cancelTimer(TimerHandle& h) { timers_.cancel(h); }
  Timers& timers() { return timers_; }

  // --- tweens ---
  TweenHandle transitionTo(const DisplayPtr& obj, TweenParams p) { return tweens_.to(now_, obj, std::move(p)); }
  TweenHandle transitionFrom(const DisplayPtr& obj, TweenParams p) { return tweens_.from(now_, obj, std::move(p)); }
  Tweens& tweens() { return tweens_; }

  // --- scenes ---
  Scenes& scenes() { return scenes_; }

  // --- keys: the app-wide handler sees every key first, then the listeners,
  // newest first, until one handles it. Returns whether the key was handled.
  using KeyHandler = std::function<bool(const KeyEvent&)>;
  void setAppKeyHandler(KeyHandler h) { appKeyHandler_ = std::move(h); }
  int addKeyListener(KeyHandler h);
  void removeKeyListener(int& id);

  // --- per-frame events ---
  int addFrameListener(std::function<void(double now)> h);
  void removeFrameListener(int& id);

  // --- system events ---
  void setSystemHandler(std::function<void(SystemEvent)> h) { systemHandler_ = std::move(h); }

  // --- touch focus: later phases of the touch go to this object only ---
  void setFocus(const DisplayPtr& obj, int touchId);
  void clearFocus(int touchId);


  EventLog& log() { return log_; }

  // --- host side: times on the host's clock ---
  // The app clock at a host time from now on (standing still while suspended).
  double appTimeAt(double hostTime) const;
  // Runs every timer, tween and frame due up to host time t, in time order;
  // nothing while the app is suspended.
  void advanceTo(double t);
  // The earliest timer or frame that needs running; +infinity while suspended.
  double nextWakeTime() const;
  void touch(int id, TouchPhase phase, float x, float y, double time);
  bool key(const KeyEvent& e);
  // The system suspends or resumes the app at host time `time` (first running
  // what is due by then); the app's handler hears of a change only: a second
  // suspend, or a resume while running, is ignored.
  void system(SystemEvent e, double time);
  void system(SystemEvent e) { system(e, hostNow_); }
  // True when something may have changed since the last draw.
  bool needsDraw() const { return dirty_ || animating(); }
  bool animating() const;
  void markDrawn() { dirty_ = false; ++framesDrawn_; }
  // The screen is drawn again after a touch, a key, a system event, a timer
  // that is not quiet, a poll hook that delivered (an HTTP answer, a sound's
  // completion) and every frame while something animates (a tween, a scene
  // change, a frame listener). Only a change made elsewhere (a quiet timer's
  // callback) asks for its frame here. The headless host's redraw check
  // (HeadlessHost::checkRedraws) finds a change that did not.
  void markDirty() { dirty_ = true; }
  long framesDrawn() const { return framesDrawn_; }
  static constexpr double kFrameMs = 1000.0 / 60.0;
  // Hooks a host can add to each tick of the loop (sound completions, HTTP).
  // A hook returns true when it delivered something to the app (an answer, a
  // completion): whatever the app changed in it is drawn, so no handler needs
  // to mark the screen dirty itself. A hook returning nothing delivers nothing
  // the screen shows (the microphone drained into its file).
  template <class F>
  void addPollHook(F h) {
    if constexpr (std::is_same_v<std::invoke_result_t<F&>, bool>) {
      pollHooks_.push_back(std::move(h));
    } else {
      pollHooks_.push_back([h = std::move(h)]() mutable {
        h();
        return false;
      });
    }
  }
  void poll();
  // Called at the end of every frame run; the host draws there when needsDraw().
  void setFrameHook(std::function<void()> h) { frameHook_ = std::move(h); }

 private:
  void runFrame(double t);
  double frameDue() const;
  void setNow(double t) { now_ = t; }
  std::vector<DisplayObject*> hitCandidates(Point p, bool forTap);
  bool onTopLayer(Point p);  // the top-most touch target there lies on the top layer

  TextMetrics& metrics_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> attachments_;
  DisplayConfig config_;
  double now_ = 0;
  double hostNow_ = 0;
  double suspendedMs_ = 0;      // the spans suspended so far, ended ones
  std::optional<double> suspendedSince_;  // host time of the suspend under way
  long long lastFrame_ = -1;  // index of the last frame run
  GroupPtr stage_, sceneLayer_, overlayLayer_, topLayer_;
  Timers timers_;
  Tweens tweens_;
  Scenes scenes_;
  KeyHandler appKeyHandler_;
  std::vector<std::pair<int, KeyHandler>> keyListeners_;
  std::vector<std::pair<int, std::function<void(double)>>> frameListeners_;
  std::function<void(SystemEvent)> systemHandler_;
  int nextListenerId_ = 1;
  struct ActiveTouch {
    float xStart, yStart;
    double tStart;
    std::weak_ptr<DisplayObject> focus;
    bool hasFocus = false;
  };
  std::unordered_map<int, ActiveTouch> touches_;
  EventLog log_;
  bool dirty_ = true;
  long framesDrawn_ = 0;
  std::vector<std::function<bool()>> pollHooks_;
  std::function<void()> frameHook_;
};

}  // namespace trillora
