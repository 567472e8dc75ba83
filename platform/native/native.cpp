/*
 * Carries the app's requests to the platform, writing most of them to the event log on the way.
 * Text fields and alerts go to the keyboard and alerts objects; the constructor ties these
 * together, so that an alert going up or down blocks or frees the keyboard. Mute queries are
 * collected and answered together from a timer.
 */
#include "platform/native/native.h"

namespace trillora {

Native::Native(Runtime& rt, DeviceFacts facts) : rt_(rt), facts_(std::move(facts)), alerts_(rt) {
  // The backend reaches the host through the virtual calls, made only after
  // construction has finished.
  KeyboardBackend backend;
  backend.startTextInput = [this](const TextField& f) { platformStartTextInput(f); };
  backend.stopTextInput = [this] { platformStopTextInput(); };
  backend.clipboardText = [this] { return platformClipboard(); };
  // Goes through copyToClipboard, so text copied or cut in a field is logged too.
  backend.copyText = [this](const std::string& t) { copyToClipboard(t); };
  keyboard_ = std::make_shared<Keyboard>(rt_, std::move(backend));
  alerts_.onBlockingChanged = [this](bool blocking) { keyboard_->setBlocked(blocking); };
}

Native::~Native() {
  // The timer's callback holds this object's address and must not fire after it is gone.
  rt_.cancelTimer(muteAnswer_);
  // keyboard_ is destroyed before alerts_, so a late change must not reach it through this hook.
  alerts_.onBlockingChanged = nullptr;
}

void Native::showAlert(std::string title, std::string message, std::vector<std::string> buttons,
                       std::function<void(int)> onAnswer) {
  alerts_.show(std::move(title), std::move(message), std::move(buttons), std::move(onAnswer));
}

std::shared_ptr<TextField> Native::newTextField(Group& parent, float x, float y, float width, float height,
                                                TextFieldStyle style) {
  return keyboard_->newTextField(parent, x, y, width, height, std::move(style));
}

void Native::copyToClipboard(const std::string& text) {
  rt_.log().write({{"ev", "clipboard"}, {"text", text}});
  platformSetClipboard(text);
}

bool Native::openUrl(const std::string& url) {
  // Logged before the checks, so refused links leave a record too.
  rt_.log().write({{"ev", "url"}, {"url", url}});
  // A link with control characters is not a link; the system never sees it.
  for (unsigned char c : url)
    if (c < 0x20 || c == 0x7f) return false;
  if (url.empty()) return false;
  return platformOpenUrl(url);
}

bool Native::shareFile(const std::string& path, const std::string& mimeType) {
  const bool taken = platformShareFile(path, mimeType);
  rt_.log().write({{"ev", "share"}, {"file", path}, {"taken", taken}});
  return taken;
}

void Native::vibrate() {
  rt_.log().write({{"ev", "vibrate"}});
  platformVibrate(false);
}

void Native::hapticImpact() {
  rt_.log().write({{"ev", "haptic"}});
  platformVibrate(true);
}

void Native::setKeepAwake(bool on) {
  // The flag starts false, so a first call with false does nothing.
  if (on == keepAwake_) return;
  keepAwake_ = on;
  rt_.log().write({{"ev", "awake"}, {"on", on}});
  platformKeepAwake(on);
}

void Native::queryMuted(std::function<void(bool)> onAnswer) {
  if (!onAnswer) return;
  muteQueries_.push_back(std::move(onAnswer));
  // The answer is an event of its own, never a call back from inside the question.
  if (!muteAnswer_) muteAnswer_ = rt_.performQuietly(0, [this](const TimerEvent&) { answerMuteQueries(); });
}

void Native::answerMuteQueries() {
  // Handle and list are emptied before the callbacks run: one that asks again arms a new timer
  // instead of growing the list being walked.
  muteAnswer_ = {};
  auto waiting = std::move(muteQueries_);
  muteQueries_.clear();
  bool muted = platformMuted();
  for (auto& cb : waiting) cb(muted);
}

void Native::requestExit() {
  rt_.log().write({{"ev", "exit"}});
  platformExit();
}

}  // namespace trillora
