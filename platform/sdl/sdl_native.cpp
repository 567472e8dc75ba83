/*
 * Connects the app's text fields, clipboard, links and keep-awake requests to SDL. Its constructor
 * puts a filter in front of the host's event handling; while a field has the focus, that filter
 * hands typed text and editing keys to the keyboard object and reports them as taken. Events it
 * declines go on to the host's hooks and the app. The platform methods work the other way, turning
 * requests from the base class into SDL calls.
 */
#include "platform/sdl/sdl_native.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace trillora {

namespace {

// A free function because it runs while the base class is being constructed, before any member of
// SdlNative exists.
DeviceFacts sdlFacts(const SdlNativeOptions& o) {
  DeviceFacts f;
  f.identifier = loadOrCreateDeviceId(o.documentsDir / kDeviceIdFile);
  f.platformName = platformNameFromSdl(SDL_GetPlatform());
  f.targetStore = o.targetStore;
  f.simulator = false;
#ifdef __ANDROID__
  f.androidApiLevel = SDL_GetAndroidSDKVersion();
#endif
  return f;
}

std::optional<Keyboard::EditKey> editKey(const SDL_KeyboardEvent& k) {
  bool command = (k.keysym.mod & (KMOD_CTRL | KMOD_GUI)) != 0;
  switch (k.keysym.sym) {
    case SDLK_BACKSPACE: return Keyboard::EditKey::Backspace;
    case SDLK_DELETE: return Keyboard::EditKey::Delete;
    case SDLK_LEFT: return Keyboard::EditKey::Left;
    case SDLK_RIGHT: return Keyboard::EditKey::Right;
    case SDLK_HOME: return Keyboard::EditKey::Home;
    case SDLK_END: return Keyboard::EditKey::End;
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER: return Keyboard::EditKey::Submit;
    // Without Ctrl or Cmd a letter is no editing key; its character reaches the field through
    // SDL_TEXTINPUT instead.
    case SDLK_a: if (command) return Keyboard::EditKey::SelectAll; break;
    case SDLK_c: if (command) return Keyboard::EditKey::Copy; break;
    case SDLK_x: if (command) return Keyboard::EditKey::Cut; break;
    case SDLK_v: if (command) return Keyboard::EditKey::Paste; break;
    default: break;
  }
  return std::nullopt;
}

}  // namespace

SdlNative::SdlNative(SdlHost& host, SdlNativeOptions options)
    : Native(host.runtime(), sdlFacts(options)), host_(host), self_(std::make_shared<SdlNative*>(this)) {
  // SDL keeps the screen awake from the moment it opens a window; the app
  // asks for that only while it needs it.
  SDL_EnableScreenSaver();
  std::weak_ptr<SdlNative*> weak = self_;
  host_.addEventFilter([weak](const SDL_Event& e) {
    // The host has no way to remove a filter, so this one stays in its list after the destructor.
    // The lock then fails, the filter returns false and the event passes on.
    auto self = weak.lock();
    return self && (*self)->handleEvent(e);
  });
}

SdlNative::~SdlNative() {
  self_.reset();
  if (SDL_IsTextInputActive()) SDL_StopTextInput();
}

bool SdlNative::handleEvent(const SDL_Event& e) {
  if (!keyboard().focused()) return false;
  switch (e.type) {
    case SDL_TEXTINPUT: keyboard().typeChunk(e.text.text); return true;
    case SDL_TEXTEDITING: return true;  // an input method's unfinished text; its result comes as SDL_TEXTINPUT
    case SDL_KEYDOWN:
      if (auto k = editKey(e.key)) {
        keyboard().key(*k);
        return true;
      }
      // Keys with no editing meaning, such as Escape, still reach the app while a field is
      // focused.
      return false;
    case SDL_KEYUP: return editKey(e.key).has_value();  // its press went to the field, so its release does too
    default: return false;
  }
}

void SdlNative::platformStartTextInput(const TextField& field) {
  // Tell an input method (and the on-screen keyboard) where the field is, in window units.
  if (SDL_Window* w = SDL_GetKeyboardFocus()) {
    int ww = 1, wh = 1, pw = 1, ph = 1;
    SDL_GetWindowSize(w, &ww, &wh);
    SDL_GetWindowSizeInPixels(w, &pw, &ph);
    const DisplayConfig& c = rt_.display();
    auto b = field.contentBounds();
    float sx = float(ww) / float(std::max(pw, 1)), sy = float(wh) / float(std::max(ph, 1));
    // Content units become pixels by scale and offset, then window units by the window-to-pixel
    // ratio. With scale 2, offset 20 and 450 units over 900 pixels, x = 100 gives (20 + 200) * 0.5
    // = 110. Width and height are differences, so they take no offset.
    SDL_Rect rect{int(std::lround((c.offsetX + b.xMin * c.scale) * sx)), int(std::lround((c.offsetY + b.yMin * c.scale) * sy)),
                  int(std::lround((b.xMax - b.xMin) * c.scale * sx)), int(std::lround((b.yMax - b.yMin) * c.scale * sy))};
    SDL_SetTextInputRect(&rect);
  }
  SDL_StartTextInput();
}

void SdlNative::platformStopTextInput() { SDL_StopTextInput(); }

void SdlNative::platformSetClipboard(const std::string& text) { SDL_SetClipboardText(text.c_str()); }

std::string SdlNative::platformClipboard() {
  char* t = SDL_GetClipboardText();
  std::string out = t ? t : "";
  // SDL allocates the text for the caller, so it is freed once copied.
  SDL_free(t);
  return out;
}

bool SdlNative::platformOpenUrl(const std::string& url) { return SDL_OpenURL(url.c_str()) == 0; }

void SdlNative::platformVibrate(bool) {}  // a computer has nothing to vibrate

void SdlNative::platformKeepAwake(bool on) {
  if (on) SDL_DisableScreenSaver();
  else SDL_EnableScreenSaver();
}

}  // namespace trillora
