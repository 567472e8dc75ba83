#include "platform/sdl/sdl_host.h"

#include <SDL_opengl.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include "platform/sdl/sdl_surface_canvas.h"

#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace trillora {

namespace {
std::atomic<bool> gTerminate{false};
void onTerminate(int) { gTerminate = true; }
std::atomic<bool> gStatsMark{false};
void onStatsMark(int) { gStatsMark = true; }

// CPU seconds of the whole process: every thread (audio, the GL driver's) counts.
double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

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

// Whether a GPU could be behind OpenGL here, asked without loading a GL
// driver: Mesa's software rasteriser, once loaded, keeps some 50 MB and a
// dozen idle threads for the whole run. On Linux a GPU is a device node, and
// under X the server must also offer direct rendering (DRI2, DRI3 or
// NVIDIA's own GLX): a virtual server such as Xvfb offers none, so GL there
// could only be software.
bool gpuMayBeThere(SDL_Window* window) {
#if defined(__linux__) && !defined(__ANDROID__)
  std::error_code ec;
  bool node = std::filesystem::exists("/dev/nvidiactl", ec);
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/dev/dri", ec)) {
    node = true;
    break;
  }
  if (!node) return false;
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (SDL_GetWindowWMInfo(window, &wm) && wm.subsystem == SDL_SYSWM_X11) {
    // SDL has Xlib loaded already; we only borrow its XQueryExtension.
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    using QueryExtension = int (*)(Display*, const char*, int*, int*, int*);
    auto query = xlib ? reinterpret_cast<QueryExtension>(dlsym(xlib, "XQueryExtension")) : nullptr;
    bool direct = !query;  // cannot ask: the probe decides
    int opcode = 0, event = 0, error = 0;
    for (const char* extension : {"DRI3", "DRI2", "NV-GLX"})
      if (query && query(wm.info.x11.display, extension, &opcode, &event, &error)) direct = true;
    if (xlib) dlclose(xlib);
    return direct;
  }
#endif
#endif
  (void)window;
  return true;
}

// Wall-clock milliseconds, for a launcher to compare with its own.
double wallClockMs() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// Whether drawing through the renderer beats our own rasteriser drawing into
// the window: not when it is SDL's software renderer, nor when its OpenGL is
// a software rasteriser (a machine without a GPU). A driver named in
// SDL_RENDER_DRIVER is taken as it is.
bool worthTheGpu(SDL_Renderer* r) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(r, &info) != 0 || !info.name) return false;
  const std::string name = info.name;
  if (name == "software") return false;
  if (const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER); asked && *asked) return true;
  if (name.rfind("opengl", 0) != 0) return true;  // Direct3D, Metal: a GPU
  // The renderer's context is current.
  using GetString = const GLubyte*(APIENTRY*)(GLenum);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const char* gl = getString ? reinterpret_cast<const char*>(getString(GL_RENDERER)) : nullptr;
  if (!gl) return true;
  const std::string what = gl;
  for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"})
    if (what.find(software) != std::string::npos) return false;
  return true;
}
}  // namespace

SdlHost::SdlHost(SdlHostOptions options)
    : options_(std::move(options)), fonts_(options_.assetsDir / "fonts") {
  std::signal(SIGTERM, onTerminate);
  std::signal(SIGINT, onTerminate);
  if (const char* stats = std::getenv("TRILLORA_FRAME_STATS"); stats && *stats && std::string(stats) != "0") {
    frameStats_ = true;
    std::signal(SIGUSR1, onStatsMark);
  }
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
  // The GPU where there is one; else our rasteriser into the window's pixels;
  // SDL's software renderer only if the window has no pixels to give. A
  // renderer named in SDL_RENDER_DRIVER is always tried.
  const char* askedRenderer = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if ((askedRenderer && *askedRenderer) || gpuMayBeThere(window_))
    sdlRenderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  if (sdlRenderer_ && !worthTheGpu(sdlRenderer_)) {
    SDL_DestroyRenderer(sdlRenderer_);
    sdlRenderer_ = nullptr;
  }
  if (sdlRenderer_) {
    canvas_ = std::make_unique<SdlCanvas>(sdlRenderer_);
  } else if (auto surface = SdlSurfaceCanvas::open(window_)) {
    canvas_ = std::move(surface);
  } else if ((sdlRenderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE))) {
    canvas_ = std::make_unique<SdlCanvas>(sdlRenderer_);
  } else {
    return;
  }
  // Text input starts enabled in SDL2; a text field turns it on while focused.
  SDL_StopTextInput();
  int pw = w, ph = h;
  outputSize(&pw, &ph);
  runtime_ = std::make_unique<Runtime>(fonts_, DisplayConfig::forWindow(pw, ph));
  renderer_ = std::make_unique<Renderer>(*canvas_, fonts_, options_.assetsDir);
  pacer_ = std::make_unique<FramePacer>(*runtime_, *renderer_, *canvas_);
  // No sound card or a refused device: the app runs on silently.
  Runtime* rt = runtime_.get();
  audio_ = std::make_unique<SdlAudioDevice>([this] { return runtime_->appTimeAt(clock()); }, rt->log().writer());
  // A play without a due time is due at the runtime's now: inside a timer
  // that is the timer's nominal time, so notes keep the grid however late the loop.
  sound_ = std::make_unique<Sound>(options_.assetsDir.string(), [rt] { return rt->now(); }, *audio_, rt->log().writer());
  runtime_->addPollHook([this] { return sound_->pollMainThread(); });
}

SdlHost::~SdlHost() {
  sound_.reset();
  audio_.reset();
  pacer_.reset();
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

void SdlHost::outputSize(int* w, int* h) const {
  if (auto* surface = dynamic_cast<SdlSurfaceCanvas*>(canvas_.get())) surface->follow();
  *w = canvas_->width();
  *h = canvas_->height();
}

Point SdlHost::toContent(float wx, float wy) const {
  int ww = 1, wh = 1, pw = 1, ph = 1;
  SDL_GetWindowSize(window_, &ww, &wh);
  outputSize(&pw, &ph);
  float px = wx * float(pw) / float(std::max(ww, 1)), py = wy * float(ph) / float(std::max(wh, 1));
  const DisplayConfig& c = runtime_->display();
  return {(px - c.offsetX) / c.scale, (py - c.offsetY) / c.scale};
}

void SdlHost::refit() {
  int pw = 1, ph = 1;
  outputSize(&pw, &ph);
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
      // Uncovered: what the window showed may be gone; the rest changes nothing drawn.
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED) pacer_->invalidate();
      rt.markDirty();
      break;
    case SDL_RENDER_TARGETS_RESET:
      if (auto* gpu = dynamic_cast<SdlCanvas*>(canvas_.get())) gpu->forgetFrame();
      pacer_->invalidate();
      break;
    case SDL_RENDER_DEVICE_RESET:
      // Every texture went with the device.
      if (auto* gpu = dynamic_cast<SdlCanvas*>(canvas_.get())) gpu->forgetFrame();
      renderer_->clearCaches();
      pacer_->invalidate();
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

void SdlHost::reportFrameStats(const char* what) {
  const double now = clock(), cpu = cpuSeconds();
  const double seconds = (now - statsSince_) / 1000;
  SDL_RendererInfo info{};
  if (sdlRenderer_) SDL_GetRendererInfo(sdlRenderer_, &info);
  else info.name = "our rasteriser into the window";
  const FramePacer::Stats& s = pacer_->stats();
  std::fprintf(stderr,
               "frame stats (%s, %s): %.1f s, %ld frames (%.1f/s), %.1f %% of the window painted a frame, "
               "%ld looks without a change, CPU %.2f s (%.1f %% of one core)\n",
               what, info.name ? info.name : "?", seconds, s.frames, seconds > 0 ? double(s.frames) / seconds : 0.0,
               s.outputPixels > 0 ? 100 * s.pixels / s.outputPixels : 0.0, s.unchanged, cpu - statsCpu_,
               seconds > 0 ? 100 * (cpu - statsCpu_) / seconds : 0.0);
  std::fflush(stderr);
  statsSince_ = now;
  statsCpu_ = cpu;
  pacer_->resetStats();
}

int SdlHost::run() {
  if (!ok()) return 1;
  Runtime& rt = *runtime_;
  statsSince_ = clock();
  statsCpu_ = cpuSeconds();
  while (!quit_ && !gTerminate) {
    if (frameStats_ && gStatsMark.exchange(false)) reportFrameStats("since the last mark");
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    rt.advanceTo(clock());
    rt.poll();
    if (pacer_->drawIfDue(clock())) {
      ++framesDrawn_;
      if (frameStats_ && !firstSceneFrameReported_ && !rt.scenes().current().empty()) {
        // What a singer waits for at launch: the first frame of a screen.
        firstSceneFrameReported_ = true;
        std::fprintf(stderr, "frame stats: first frame of %s drawn %.1f ms after the host began, at wall clock %.3f ms\n",
                     rt.scenes().current().c_str(), clock(), wallClockMs());
        std::fflush(stderr);
      }
      if (options_.quitAfterFirstFrame && !rt.scenes().current().empty()) {
        std::fprintf(stderr, "first frame drawn: %s\n", rt.scenes().current().c_str());
        break;
      }
    }
    // Sleep until the next timer or frame (rounded up: waking early would
    // only spin); idle, wake now and then for background answers (HTTP,
    // sound completions). Sound itself needs no turns of the loop: the
    // device pulls the mix on its own thread.
    constexpr double kIdleMs = 50;
    const double wait = rt.nextWakeTime() - clock();
    const int ms = std::isinf(wait) ? int(kIdleMs) : int(std::ceil(std::clamp(wait, 0.0, kIdleMs)));
    if (ms > 0 && SDL_WaitEventTimeout(&e, ms)) handle(e);
  }
  if (frameStats_) reportFrameStats("at exit");
  return 0;
}

}  // namespace trillora
