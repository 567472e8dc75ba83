#include "platform/sdl/sdl_host.h"

#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cmath>

namespace trillora {

namespace {
std::atomic<bool> gTerminate{false};
void onTerminate(int) { gTerminate = true; }

std::string keyName(SDL_Keycode k) {
  switch (k) {
    case SDLK_ESCAPE:
    case SDLK_AC_BACK: return "back";
    case SDLK_LEFT: return "left";
    case SDLK_DOWN: return "down";
    case SDLK_RIGHT: return "right";
    case SDLK_UP: return "up";
    default: break;
  }
  std::string n = SDL_GetKeyName(k);
  std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return n;
}
}  // namespace

SdlHost::SdlHost(SdlHostOptions options)
    : options_(std::move(options)), fonts_(options_.assetsDir / "fonts") {
  std::signal(SIGTERM, onTerminate);
  std::signal(SIGINT, onTerminate);
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return;
  start_ = SDL_GetPerformanceCounter();
  int w = std::max(options_.width, DisplayConfig::kMinPixelWidth);
  int h = std::max(options_.height, DisplayConfig::kMinPixelHeight);
  window_ = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) return;
  SDL_SetWindowMinimumSize(window_, DisplayConfig::kMinPixelWidth, DisplayConfig::kMinPixelHeight);
  sdlRenderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  if (!sdlRenderer_) sdlRenderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!sdlRenderer_) return;
  // Text input starts enabled in SDL2; a text field turns it on while focused.
  SDL_StopTextInput();
  int pw = w, ph = h;
  SDL_GetRendererOutputSize(sdlRenderer_, &pw, &ph);
  runtime_ = std::make_unique<Runtime>(fonts_, DisplayConfig::forWindow(pw, ph));
  canvas_ = std::make_unique<SdlCanvas>(sdlRenderer_);
  renderer_ = std::make_unique<Renderer>(*canvas_, fonts_, options_.assetsDir);
  // No sound card or a refused device: the app runs on silently.
  Runtime* rt = runtime_.get();
  audio_ = std::make_unique<SdlAudioDevice>([this] { return runtime_->appTimeAt(clock()); }, rt->log().writer());
  // A play without a due time is due at the runtime's now: inside a timer
  // that is the timer's nominal time, so notes keep the grid however late the loop.
  sound_ = std::make_unique<Sound>(options_.assetsDir.string(), [rt] { return rt->now(); }, *audio_, rt->log().writer());
  runtime_->addPollHook([this] { sound_->pollMainThread(); });
}

SdlHost::~SdlHost() {
  sound_.reset();
  audio_.reset();
  renderer_.reset();
  canvas_.reset();
  runtime_.reset();
  if (sdlRenderer_) SDL_DestroyRenderer(sdlRenderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

double SdlHost::clock() const {
  return double(SDL_GetPerformanceCounter() - start_) * 1000.0 / double(SDL_GetPerformanceFrequency());
}

Point SdlHost::toContent(float wx, float wy) const {
  int ww = 1, wh = 1, pw = 1, ph = 1;
  SDL_GetWindowSize(window_, &ww, &wh);
  SDL_GetRendererOutputSize(sdlRenderer_, &pw, &ph);
  float px = wx * float(pw) / float(std::max(ww, 1)), py = wy * float(ph) / float(std::max(wh, 1));
  const DisplayConfig& c = runtime_->display();
  return {(px - c.offsetX) / c.scale, (py - c.offsetY) / c.scale};
}

void SdlHost::refit() {
  int pw = 1, ph = 1;
  SDL_GetRendererOutputSize(sdlRenderer_, &pw, &ph);
  runtime_->setDisplay(runtime_->display().refit(pw, ph));
}

void SdlHost::handle(const SDL_Event& e) {
  Runtime& rt = *runtime_;
  double t = clock();
  for (auto& f : eventFilters_)
    if (f(e)) return;
  for (auto& h : eventHooks_) h(e);
  switch (e.type) {
    case SDL_QUIT: quit_ = true; break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) refit();
      if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) rt.system(SystemEvent::Suspend, t);
      if (e.window.event == SDL_WINDOWEVENT_RESTORED) rt.system(SystemEvent::Resume, t);
      rt.markDirty();
      break;
    case SDL_APP_WILLENTERBACKGROUND: rt.system(SystemEvent::Suspend, t); break;
    case SDL_APP_DIDENTERFOREGROUND: rt.system(SystemEvent::Resume, t); break;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button == SDL_BUTTON_LEFT) {
        mouseDown_ = true;
        Point p = toContent(float(e.button.x), float(e.button.y));
        rt.touch(0, TouchPhase::Began, p.x, p.y, t);
      }
      break;
    case SDL_MOUSEMOTION:
      if (mouseDown_) {
        Point p = toContent(float(e.motion.x), float(e.motion.y));
        rt.touch(0, TouchPhase::Moved, p.x, p.y, t);
      }
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT && mouseDown_) {
        mouseDown_ = false;
        Point p = toContent(float(e.button.x), float(e.button.y));
        rt.touch(0, TouchPhase::Ended, p.x, p.y, t);
      }
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      int ww = 1, wh = 1;
      SDL_GetWindowSize(window_, &ww, &wh);
      Point p = toContent(e.tfinger.x * float(ww), e.tfinger.y * float(wh));
      TouchPhase ph = e.type == SDL_FINGERDOWN ? TouchPhase::Began
                      : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                               : TouchPhase::Moved;
      rt.touch(int(e.tfinger.fingerId % 1000000) + 1, ph, p.x, p.y, t);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (e.key.repeat == 0)
        rt.key({keyName(e.key.keysym.sym), e.type == SDL_KEYDOWN ? KeyEvent::Phase::Down : KeyEvent::Phase::Up});
      break;
    default: break;
  }
}

void SdlHost::draw() {
  renderer_->draw(runtime_->stage(), runtime_->display());
  canvas_->present();
  runtime_->markDrawn();
}

int SdlHost::run() {
  if (!ok()) return 1;
  Runtime& rt = *runtime_;
  while (!quit_ && !gTerminate) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    rt.advanceTo(clock());
    rt.poll();
    if (rt.needsDraw()) draw();
    // Sleep until the next timer or frame; idle, wake now and then for
    // background answers (sound completions, HTTP).
    double wait = rt.nextWakeTime() - clock();
    double cap = sound_ && sound_->active() ? 10.0 : 50.0;  // completions arrive promptly
    int ms = std::isinf(wait) ? int(cap) : int(std::clamp(wait, 0.0, cap));
    if (ms > 0 && SDL_WaitEventTimeout(&e, ms)) handle(e);
  }
  return 0;
}

}  // namespace trillora
