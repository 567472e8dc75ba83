// The dialog that asks for the name of a new custom scale, routine or
// collection: a black layer at 0.85 opacity that swallows every touch, a
// prompt, a close mark (graphic/x.png) at the top right, and a one-line text
// field holding a suggested name, all of it selected, with the keyboard on it.
//
// Typing beyond 20 bytes is cut back to the first 20 (or fewer, never inside
// a letter). On submit the name rule is checked (1 to 20 bytes, not blanks alone; ASCII letters and digits, white space and
// ! . , ' ( ) - _ @ & : / #): a wrong name raises its "Error" alert, the layer
// turns dark blue while it is up, and on "OK" the layer is black again and the
// keyboard is back on the field. A right name goes to onName.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/context.h"
#include "app/screenclock.h"
#include "platform/native/text_field.h"

namespace trillora {

struct NameDialogSpec {
  std::string prompt;         // "Custom Scale Name:"
  std::string suggestion;     // "My Scale"
  std::function<void(const std::string& name)> onName;
};

class NameDialog {
 public:
  static constexpr size_t kMaxNameBytes = 20;
  static constexpr float kLayerAlpha = 0.85f;
  static constexpr const char* kLengthMessage = "Please enter a valid name between 1-20 characters";
  static constexpr const char* kCharactersMessage =
      "Please enter a name containing only letters, numbers, spaces or the following punctuation: ! . , ' ( ) - _ "
      "@ & : / #";

  // parent: the screen's view; the dialog lies on top of what it holds now.
  // Its message's fade is the screen's tween: it stops when the screen hides.
  NameDialog(AppContext& ctx, Group& parent, ScreenClock clock, NameDialogSpec spec);
  ~NameDialog();

  void open();
  // The close mark and the back key: the field removed, the rest hidden, the
  // prompt reset, the keyboard dismissed.
  void close();
  bool isOpen() const { return open_; }
  // Shows another prompt in the dialog (a success message), fading in; the
  // field stays as it is until the screen leaves, and the close mark does
  // nothing meanwhile.
  void showMessage(const std::string& text, double fadeMs);
  // The check of the submitted name: empty when it may be used, else the alert's message.
  static std::string problemWith(const std::string& name);
  // What the field keeps of a longer text: at most 20 bytes, cut between letters.
  static std::string cutToLength(const std::string& text);

  TextField* field() const { return field_.get(); }
  const Text& prompt() const { return *prompt_; }

 private:
  void submit();
  void removeField();

  AppContext& ctx_;
  ScreenClock clock_;  // its screen's
  NameDialogSpec spec_;
  GroupPtr group_;
  std::shared_ptr<Rect> layer_;
  std::shared_ptr<Text> prompt_;
  std::shared_ptr<DisplayObject> closeMark_;
  std::shared_ptr<TextField> field_;
  bool open_ = false;
  bool holding_ = false;  // a success message stands until the screen leaves
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace trillora
