#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/sdl/sdl_native.h"

using namespace trillora;

namespace {

SDL_Event keyEvent(Uint32 type, SDL_Keycode key) {
  SDL_Event e{};
  e.type = type;
  e.key.type = type;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = key;
  return e;
}

SDL_Event textEvent(const char* text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::strncpy(e.text.text, text, sizeof e.text.text - 1);
  return e;
}

}  // namespace

// Through the real host's loop: typed text and the editing keys go to the
// focused field; without a focused field the keys are the app's again.
TEST(SdlNative, TextInputAndEditingKeysGoToTheFocusedField) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  auto dir = std::filesystem::temp_directory_path() / ("trillora-sdlnative-" + std::to_string(::getpid()));
  SdlHost host({360, 640, "/nonexistent-assets", "test"});
  ASSERT_TRUE(host.ok()) << SDL_GetError();
  SdlNative native(host, {dir, "google"});
  EXPECT_TRUE(isDeviceId(native.device().identifier));
  EXPECT_EQ(native.device().targetStore, "google");
  EXPECT_FALSE(native.device().simulator);

  Runtime& rt = host.runtime();
  std::vector<std::string> appKeys;
  rt.addKeyListener([&](const KeyEvent& k) {
    if (k.phase == KeyEvent::Phase::Up) appKeys.push_back(k.name);
    return false;
  });
  auto field = native.newTextField(rt.sceneLayer(), 180, 200, 260, 40);
  std::string submitted;
  field->onSubmitted = [&](TextField& f) { submitted = f.text(); };
  field->setText("ab");
  field->focus();
  EXPECT_TRUE(SDL_IsTextInputActive());

  // Events come in order: a user event marks where each step ends.
  auto step = [](int code) {
    SDL_Event e{};
    e.type = SDL_USEREVENT;
    e.user.code = code;
    SDL_PushEvent(&e);
  };
  for (SDL_Event e : {textEvent("c"), keyEvent(SDL_KEYDOWN, SDLK_LEFT), keyEvent(SDL_KEYUP, SDLK_LEFT),
                      textEvent("\xC3\xA9"), keyEvent(SDL_KEYDOWN, SDLK_RETURN), keyEvent(SDL_KEYUP, SDLK_RETURN)})
    SDL_PushEvent(&e);
  step(1);
  host.addEventHook([&](const SDL_Event& e) {
    if (e.type != SDL_USEREVENT) return;
    if (e.user.code == 1) {
      // The focus goes, and Left is the app's back key again.
      native.setKeyboardFocus(nullptr);
      for (SDL_Event k : {keyEvent(SDL_KEYDOWN, SDLK_LEFT), keyEvent(SDL_KEYUP, SDLK_LEFT)}) SDL_PushEvent(&k);
      step(2);
    } else {
      native.requestExit();
    }
  });
  EXPECT_EQ(host.run(), 0);

  EXPECT_EQ(submitted, "ab\xC3\xA9" "c");
  EXPECT_EQ(appKeys, (std::vector<std::string>{"left"}));
  EXPECT_FALSE(SDL_IsTextInputActive());
  std::filesystem::remove_all(dir);
}
