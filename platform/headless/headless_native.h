// The native parts in the headless host: a fake device whose mute state the
// test (or the flow's `mute on|off`) sets, links, clipboard and shared files
// recorded instead of handed to a system, and a request to end the app noted.
#pragma once

#include <string>
#include <vector>

#include "platform/native/native.h"

namespace trillora {

struct HeadlessNativeOptions {
  // A fixed identifier keeps flows' logs and mail links the same on every run.
  std::string deviceId = "00000000-0000-4000-8000-000000000001";
  std::string platformName = "Linux";
  std::string targetStore;
  bool simulator = false;  // so the mute warning runs and can be tested
  int androidApiLevel = 0;
};

class HeadlessNative : public Native {
 public:
  explicit HeadlessNative(Runtime& rt, HeadlessNativeOptions options = {});
  ~HeadlessNative() override;

  void setMuted(bool muted) { muted_ = muted; }
  // A phone's share sheet, which takes every file offered; off: a desktop's
  // host, which has none.
  void setShareSheet(bool on) { shareSheet_ = on; }
  const std::vector<std::string>& sharedFiles() const { return shared_; }
  bool muted() const { return muted_; }
  const std::vector<std::string>& openedUrls() const { return urls_; }
  const std::string& clipboardText() const { return clipboard_; }
  bool exitRequested() const { return exitRequested_; }
  int vibrations() const { return vibrations_; }
  int hapticImpacts() const { return haptics_; }
  bool textInputOn() const { return textInput_; }

 protected:
  void platformStartTextInput(const TextField&) override { textInput_ = true; }
  void platformStopTextInput() override { textInput_ = false; }
  void platformSetClipboard(const std::string& text) override { clipboard_ = text; }
  std::string platformClipboard() override { return clipboard_; }
  bool platformOpenUrl(const std::string& url) override {
    urls_.push_back(url);
    return true;
  }
  bool platformShareFile(const std::string& path, const std::string&) override {
    if (shareSheet_) shared_.push_back(path);
    return shareSheet_;
  }
  void platformVibrate(bool shortImpact) override { ++(shortImpact ? haptics_ : vibrations_); }
  void platformKeepAwake(bool) override {}
  bool platformMuted() override { return muted_; }
  void platformExit() override { exitRequested_ = true; }

 private:
  bool muted_ = false;
  bool shareSheet_ = false;
  std::vector<std::string> shared_;
  bool textInput_ = false;
  bool exitRequested_ = false;
  int vibrations_ = 0, haptics_ = 0;
  std::string clipboard_;
  std::vector<std::string> urls_;
};

}  // namespace trillora
