// The native parts in the browser.
//
// Text input: a real DOM <input> laid over the focused field, so a phone
// shows its keyboard (focused inside the tap's own event, as phones ask);
// what is typed goes into our field (which draws itself) and the input stays
// empty. Links open in a new tab, "mailto:" links in the mail app; the
// clipboard is the browser's; vibration through navigator.vibrate;
// keep-awake through the Screen Wake Lock where the browser has it. A
// browser cannot tell whether the phone is muted: the query answers "not
// muted", and no warning shows. Ending the app starts it again at its home.
#pragma once

#include <filesystem>
#include <string>

#include "platform/native/native.h"

namespace trillora {

struct WebNativeOptions {
  std::filesystem::path documentsDir;  // where the device identifier is kept
  std::string targetStore;             // from the settings
};

class WebNative : public Native {
 public:
  WebNative(Runtime& rt, WebNativeOptions options);
  ~WebNative() override;

  // From the page's <input>: typed text and editing keys.
  void typed(const std::string& utf8);
  void editKey(int key);

 protected:
  void platformStartTextInput(const TextField& field) override;
  void platformStopTextInput() override;
  void platformSetClipboard(const std::string& text) override;
  std::string platformClipboard() override { return clipboard_; }
  bool platformOpenUrl(const std::string& url) override;
  bool platformShareFile(const std::string& path, const std::string& mimeType) override;
  void platformVibrate(bool shortImpact) override;
  void platformKeepAwake(bool on) override;
  bool platformMuted() override { return false; }
  void platformExit() override;

 private:
  std::string clipboard_;  // what we copied last; a paste comes as typed text
};

}  // namespace trillora
