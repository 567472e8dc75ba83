#include "platform/web/web_host.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>

using trillora::WebHost;

// The page's event handlers (installed by web_host_listen) call in here.
extern "C" {
EMSCRIPTEN_KEEPALIVE void trillora_host_touch(WebHost* h, int id, int phase, double x, double y) {
  h->touch(id, static_cast<trillora::TouchPhase>(phase), float(x), float(y));
}
EMSCRIPTEN_KEEPALIVE void trillora_host_key(WebHost* h, const char* name, int down) { h->key(name, down != 0); }
EMSCRIPTEN_KEEPALIVE void trillora_host_back(WebHost* h) { h->back(); }
EMSCRIPTEN_KEEPALIVE void trillora_host_visibility(WebHost* h, int visible) { h->visibility(visible != 0); }
EMSCRIPTEN_KEEPALIVE void trillora_host_viewport(WebHost* h) { h->viewportChanged(); }
EMSCRIPTEN_KEEPALIVE void trillora_host_wake(WebHost* h) { h->wake(); }
}

namespace trillora {

namespace {

// The canvas's size in CSS pixels (the viewport less the safe-area insets,
// as the page's style lays it out) and device pixels per CSS pixel.
EM_JS(void, web_viewport, (double* w, double* h, double* dpr), {
  const r = Module.canvas.getBoundingClientRect();
  HEAPF64[w >> 3] = Math.max(1, r.width);
  HEAPF64[h >> 3] = Math.max(1, r.height);
  HEAPF64[dpr >> 3] = self.devicePixelRatio || 1;
});

// Pointer events (every finger its own pointer, the mouse while pressed),
// keys, the browser's back (a history entry of our own that a back gesture
// takes away and we put back), visibility and the viewport's changes. Every
// touch and key also lets the audio context run, as browsers require.
EM_JS(void, web_host_listen, (WebHost* host, int phaseBegan, int phaseMoved, int phaseEnded, int phaseCancelled), {
  const canvas = Module.canvas;
  const gesture = () => { const a = Module.trilloraAudio; if (a && a.ctx.state !== "running") a.ctx.resume().catch(() => {}); };
  const down = new Set();
  const send = (e, phase) => {
    const r = canvas.getBoundingClientRect();
    Module._trillora_host_touch(host, e.pointerId, phase, e.clientX - r.left, e.clientY - r.top);
  };
  canvas.addEventListener("pointerdown", (e) => {
    if (e.pointerType === "mouse" && e.button !== 0) return;
    e.preventDefault();
    gesture();
    down.add(e.pointerId);
    try { canvas.setPointerCapture(e.pointerId); } catch (err) {}
    send(e, phaseBegan);
  });
  canvas.addEventListener("pointermove", (e) => {
    if (!down.has(e.pointerId)) return;
    e.preventDefault();
    // Every sample the browser coalesced into this event: a glide stays smooth.
    const all = e.getCoalescedEvents ? e.getCoalescedEvents() : [];
    if (all.length > 1) for (const c of all) send(c, phaseMoved);
    else send(e, phaseMoved);
  });
  const end = (phase) => (e) => {
    if (!down.delete(e.pointerId)) return;
    e.preventDefault();
    gesture();
    send(e, phase);
  };
  canvas.addEventListener("pointerup", end(phaseEnded));
  canvas.addEventListener("pointercancel", end(phaseCancelled));
  canvas.addEventListener("contextmenu", (e) => e.preventDefault());
  const keyName = (e) => {
    switch (e.key) {
      case "Escape": return "back";
      case "ArrowLeft": return "left";
      case "ArrowRight": return "right";
      case "ArrowUp": return "up";
      case "ArrowDown": return "down";
      case "Enter": return "return";
      case " ": return "space";
      default: return e.key.length === 1 ? e.key.toLowerCase() : e.key.toLowerCase();
    }
  };
  const key = (isDown) => (e) => {
    // A text field's own keys are its own (platform/web/web_native.cpp).
    if (e.target && e.target.id === "trillora-text" && e.key !== "Escape") return;
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    if (isDown) gesture();
    if (e.repeat) return;
    const name = keyName(e);
    if (["back", "left", "right", "up", "down", "space"].includes(name)) e.preventDefault();
    const n = stringToNewUTF8(name);
    Module._trillora_host_key(host, n, isDown ? 1 : 0);
    _free(n);
  };
  self.addEventListener("keydown", key(true));
  self.addEventListener("keyup", key(false));
  history.pushState({trillora: true}, "");
  self.addEventListener("popstate", () => {
    history.pushState({trillora: true}, "");
    Module._trillora_host_back(host);
  });
  document.addEventListener("visibilitychange", () => {
    Module._trillora_host_visibility(host, document.visibilityState === "visible" ? 1 : 0);
  });
  const viewport = () => Module._trillora_host_viewport(host);
  self.addEventListener("resize", viewport);
  self.addEventListener("orientationchange", viewport);
  if (self.visualViewport) self.visualViewport.addEventListener("resize", viewport);
  // A devicePixelRatio change (zoom, another screen) resizes nothing.
  const watchRatio = () => {
    matchMedia("(resolution: " + devicePixelRatio + "dppx)").addEventListener("change", () => { viewport(); watchRatio(); }, {once: true});
  };
  watchRatio();
  Module.trilloraWake = () => Module._trillora_host_wake(host);
});

EM_BOOL onFrame(double, void* host) {
  static_cast<WebHost*>(host)->turn();
  return EM_FALSE;  // one frame; turn() asks for the next
}
void onTimeout(void* host) { static_cast<WebHost*>(host)->turn(); }

// Device pixels from CSS pixels: whole pixels, at least the window's minimum.
void devicePixels(double cssW, double cssH, double dpr, int* w, int* h) {
  *w = std::max(int(std::lround(cssW * dpr)), DisplayConfig::kMinPixelWidth);
  *h = std::max(int(std::lround(cssH * dpr)), DisplayConfig::kMinPixelHeight);
}

}  // namespace

WebHost::WebHost(std::filesystem::path assetsDir)
    : assetsDir_(std::move(assetsDir)), fonts_(assetsDir_ / "fonts") {
  start_ = emscripten_get_now();
  double cssW = 360, cssH = 640, dpr = 1;
  web_viewport(&cssW, &cssH, &dpr);
  cssScale_ = dpr;
  int w = 0, h = 0;
  devicePixels(cssW, cssH, dpr, &w, &h);
  canvas_ = std::make_unique<WebCanvas>(w, h);
  // The start-up's display rule on the viewport's shape.
  runtime_ = std::make_unique<Runtime>(fonts_, DisplayConfig::forWindow(w, h));
  renderer_ = std::make_unique<Renderer>(*canvas_, fonts_, assetsDir_);
  pacer_ = std::make_unique<FramePacer>(*runtime_, *renderer_, *canvas_);
  Runtime* rt = runtime_.get();
  audio_ = std::make_unique<WebAudioDevice>([this] { return runtime_->appTimeAt(clock()); }, rt->log().writer());
  sound_ = std::make_unique<Sound>(assetsDir_.string(), [rt] { return rt->now(); }, *audio_, rt->log().writer());
  runtime_->addPollHook([this] { return sound_->pollMainThread(); });
}

WebHost::~WebHost() {
  if (timeout_) emscripten_clear_timeout(timeout_);
  sound_.reset();
  audio_.reset();
}

double WebHost::clock() const { return emscripten_get_now() - start_; }

void WebHost::run() {
  web_host_listen(this, int(TouchPhase::Began), int(TouchPhase::Moved), int(TouchPhase::Ended),
                  int(TouchPhase::Cancelled));
  wake();
}

Point WebHost::toContent(float cssX, float cssY) const {
  const DisplayConfig& c = runtime_->display();
  const float px = cssX * float(cssScale_), py = cssY * float(cssScale_);
  return {(px - c.offsetX) / c.scale, (py - c.offsetY) / c.scale};
}

void WebHost::touch(int id, TouchPhase phase, float cssX, float cssY) {
  const Point p = toContent(cssX, cssY);
  runtime_->touch(id, phase, p.x, p.y, clock());
  wake();
}

void WebHost::key(const char* name, bool down) {
  runtime_->key({name, down ? KeyEvent::Phase::Down : KeyEvent::Phase::Up});
  wake();
}

void WebHost::back() {
  // The browser's back gesture is a press of the back key.
  key("back", true);
  key("back", false);
}

void WebHost::visibility(bool visible) {
  if (visible) {
    audio_->resume();
    runtime_->system(SystemEvent::Resume, clock());
    pacer_->invalidate();
  } else {
    runtime_->system(SystemEvent::Suspend, clock());
    audio_->suspend();
  }
  wake();
}

void WebHost::viewportChanged() {
  double cssW = 1, cssH = 1, dpr = 1;
  web_viewport(&cssW, &cssH, &dpr);
  int w = 0, h = 0;
  devicePixels(cssW, cssH, dpr, &w, &h);
  cssScale_ = dpr;
  if (w == canvas_->width() && h == canvas_->height()) return;
  canvas_->resize(w, h);
  runtime_->setDisplay(runtime_->display().refit(w, h));
  pacer_->invalidate();
  wake();
}

void WebHost::wake() {
  if (frameAsked_) return;
  frameAsked_ = true;
  emscripten_request_animation_frame(&onFrame, this);
}

void WebHost::turn() {
  frameAsked_ = false;
  if (timeout_) {
    emscripten_clear_timeout(timeout_);
    timeout_ = 0;
  }
  Runtime& rt = *runtime_;
  rt.advanceTo(clock());
  rt.poll();
  pacer_->drawIfDue(clock());
  schedule();
}

void WebHost::schedule() {
  Runtime& rt = *runtime_;
  // Idle, wake now and then for background answers (sound completions);
  // a frame only when one is due before the next refresh.
  constexpr double kIdleMs = 50;
  const double wait = rt.nextWakeTime() - clock();
  if (rt.needsDraw() || wait < Runtime::kFrameMs) {
    wake();
    return;
  }
  const double ms = std::isinf(wait) ? kIdleMs : std::min(wait, kIdleMs);
  timeout_ = emscripten_set_timeout(&onTimeout, ms, this);
}

}  // namespace trillora
