// The native parts in the real SDL host.
//
// Text input: SDL's text input runs only while a field has the focus
// (SDL_StartTextInput also brings up the on-screen keyboard where SDL has
// one); SDL_TEXTINPUT goes into the field, and the editing keys (Backspace,
// Delete, arrows, Home, End, Return, Ctrl/Cmd+A/C/X/V) are the field's while it
// has the focus, so the app never sees them as its own keys. Links go to
// SDL_OpenURL, the clipboard to SDL's, keep-awake to the screen saver switch.
//
// The desktop build is the product on a computer, not a simulator of a
// phone: it reports simulator = false (so the mute warning runs, and its Down
// key works), and a computer has no mute switch, so the mute query always
// answers "not muted". Vibration and haptic impacts only reach the log there.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/native/native.h"
#include "platform/sdl/sdl_host.h"

namespace trillora {

struct SdlNativeOptions {
  std::filesystem::path documentsDir;  // where the device identifier is kept
  std::string targetStore;             // from the settings
};

class SdlNative : public Native {
 public:
  SdlNative(SdlHost& host, SdlNativeOptions options);
  ~SdlNative() override;

  // The SDL event filter's work, public for the host's tests: true when the
  // event went to the focused field.
  bool handleEvent(const SDL_Event& e);

 protected:
  void platformStartTextInput(const TextField& field) override;
  void platformStopTextInput() override;
  void platformSetClipboard(const std::string& text) override;
  std::string platformClipboard() override;
  bool platformOpenUrl(const std::string& url) override;
  void platformVibrate(bool shortImpact) override;
  void platformKeepAwake(bool on) override;
  bool platformMuted() override { return false; }
  void platformExit() override { host_.requestQuit(); }

 private:
  SdlHost& host_;
  std::shared_ptr<SdlNative*> self_;  // the host's filter outlives us; it checks this
};

}  // namespace trillora
