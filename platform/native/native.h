// The native parts the app sees: alerts, text fields and the keyboard focus,
// the clipboard, links, device facts, vibration, keep-awake, the mute query
// and the request to end the app.
//
// Native draws the alerts and text fields itself and writes the event log; a
// host's subclass (SdlNative, HeadlessNative) supplies the few platform calls
// below. Everything runs on the main thread; the mute query answers later, as
// an event, like the device's own query would.
//
// Log records: {"ev":"alert",…} and {"ev":"answer",…} (Alerts),
// {"ev":"clipboard","text"}, {"ev":"url","url"}, {"ev":"share","file","taken"}, {"ev":"vibrate"},
// {"ev":"haptic"}, {"ev":"awake","on"} (on a change), {"ev":"exit"}.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/native/alerts.h"
#include "platform/native/device_facts.h"
#include "platform/native/text_field.h"
#include "platform/runtime.h"

namespace trillora {

class Native {
 public:
  Native(Runtime& rt, DeviceFacts facts);
  virtual ~Native();
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;

  Runtime& runtime() { return rt_; }

  // --- alerts ---
  Alerts& alerts() { return alerts_; }
  void showAlert(std::string title, std::string message, std::vector<std::string> buttons,
                 std::function<void(int button)> onAnswer = nullptr);

  // --- text fields and the keyboard focus ---
  Keyboard& keyboard() { return *keyboard_; }
  std::shared_ptr<TextField> newTextField(Group& parent, float x, float y, float width, float height,
                                          TextFieldStyle style = {});
  // Gives the keyboard focus to a field; nullptr takes it away and closes the keyboard.
  void setKeyboardFocus(const std::shared_ptr<TextField>& field) { keyboard_->setFocus(field); }

  // --- the outside world ---
  void copyToClipboard(const std::string& text);
  // Hands a link (web page, "mailto:", store page) to the system; false when
  // the system could not take it.
  bool openUrl(const std::string& url);
  // Offers a file to the system's share or save sheet (a phone's share
  // sheet, a browser's download); false when the host has none, and the
  // file stays where it is.
  bool shareFile(const std::string& path, const std::string& mimeType);
  const DeviceFacts& device() const { return facts_; }
  void setTargetStore(std::string store) { facts_.targetStore = std::move(store); }
  void vibrate();
  void hapticImpact();
  // Keeps the screen from dimming and locking while on.
  void setKeepAwake(bool on);
  bool keepAwake() const { return keepAwake_; }
  // Asks whether the device is muted; the answer comes later, on the main thread.
  void queryMuted(std::function<void(bool muted)> onAnswer);
  // Asks the platform to end the app (after the current event).
  void requestExit();

 protected:
  // What each host supplies.
  virtual void platformStartTextInput(const TextField& field) = 0;
  virtual void platformStopTextInput() = 0;
  virtual void platformSetClipboard(const std::string& text) = 0;
  virtual std::string platformClipboard() = 0;
  virtual bool platformOpenUrl(const std::string& url) = 0;
  virtual bool platformShareFile(const std::string&, const std::string&) { return false; }
  virtual void platformVibrate(bool shortImpact) = 0;
  virtual void platformKeepAwake(bool on) = 0;
  virtual bool platformMuted() = 0;
  virtual void platformExit() = 0;

  Runtime& rt_;

 private:
  void answerMuteQueries();

  DeviceFacts facts_;
  Alerts alerts_;
  std::shared_ptr<Keyboard> keyboard_;
  bool keepAwake_ = false;
  std::vector<std::function<void(bool)>> muteQueries_;
  TimerHandle muteAnswer_;
};

}  // namespace trillora
