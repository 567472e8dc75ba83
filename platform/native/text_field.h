// One-line text fields and the keyboard focus.
//
// A TextField is drawn by us (a rounded box, the text, a blinking caret, a gold
// selection) and edited by the Keyboard, which holds the one field that has the
// keyboard focus and turns the host's text input on and off with it. Typed
// text goes into the focused field; every change fires the field's editing
// callback, which may cut or clean the text (setText); the Return key fires
// the submitted callback. Text set by the app fires no editing event.
//
// While an alert is up the keyboard is blocked: the field loses the focus, and
// a focus asked for meanwhile (an alert's answer giving it back) comes into
// force when the last alert has gone.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/runtime.h"

namespace trillora {

class Keyboard;

struct TextEditEvent {
  std::string oldText;        // the text before the change
  std::string newCharacters;  // what was typed or pasted; empty for a deletion
  size_t startPosition = 0;   // byte offset where the change began
};

struct TextFieldStyle {
  std::string font = "DejaVu Sans";  // the platform's standard font
  float fontSize = 0;                // 0: 45 % of the field's height
  Color text = Color::rgb(0.05f, 0.1f, 0.2f);
  Color placeholder = Color::rgb(0.45f, 0.5f, 0.58f);
  Color background = Color::rgb(0.97f, 0.97f, 0.95f);
  Color border = Color::rgb(0.55f, 0.6f, 0.68f);
  Color focusBorder = Color::rgb(0.96f, 0.78f, 0.24f);  // gold ring while it has the focus
  Color selection = Color::rgb(0.96f, 0.78f, 0.24f, 0.55f);
  Color caret = Color::rgb(0.09f, 0.33f, 0.68f);
};

class TextField : public Group {
 public:
  // Centred on (x, y) in its parent, like the other shapes; use Keyboard::newTextField.
  TextField(std::weak_ptr<Keyboard> keyboard, TextMetrics& metrics, float width, float height, TextFieldStyle style);
  const char* kind() const override { return "textField"; }

  const std::string& text() const { return text_; }
  // Replaces the text: the caret goes to its end, nothing stays selected, no
  // editing event fires. Line feeds and control characters are dropped.
  void setText(std::string text);
  void setPlaceholder(std::string text);
  const std::string& placeholder() const { return placeholder_; }
  void selectAll();
  bool allSelected() const { return selected_ && !text_.empty(); }
  size_t caret() const { return caret_; }

  bool hasFocus() const;
  // Asks the keyboard for the focus (and shows the host's keyboard).
  void focus();

  // The app's handlers. Editing runs after each change, with text() already
  // changed; submitted runs on the Return key.
  std::function<void(TextField&, const TextEditEvent&)> onEditing;
  std::function<void(TextField&)> onSubmitted;

  float fieldWidth() const { return boxWidth_; }
  float fieldHeight() const { return boxHeight_; }

  // --- what the keyboard drives ---
  void insertText(const std::string& utf8);  // replaces the selection, if any
  void eraseBefore();                     // Backspace
  void eraseAfter();                      // Delete
  void moveCaret(int codePoints);         // Left / Right
  void caretToStart();
  void caretToEnd();
  std::string selectedText() const { return allSelected() ? text_ : std::string(); }
  void eraseSelection();
  void submit();
  void setFocusLook(bool focused);
  void setCaretVisible(bool on);
  void placeCaretAt(float contentX);

 protected:
  void onRemoved() override;

 private:
  void changed(std::string oldText, std::string added, size_t start);
  void layout();

  std::weak_ptr<Keyboard> keyboard_;
  TextMetrics& metrics_;
  TextFieldStyle style_;
  float boxWidth_, boxHeight_, fontSize_, padding_;
  std::string text_, placeholder_;
  size_t caret_ = 0;
  bool selected_ = false;
  bool focusLook_ = false;
  float scrollX_ = 0;  // how far the text is shifted left to keep the caret in view
  std::shared_ptr<RoundedRect> box_;
  GroupPtr inner_;
  std::shared_ptr<Rect> selection_;
  std::shared_ptr<Text> label_, placeholderLabel_;
  std::shared_ptr<Rect> caretBar_;
};

// What the host does when the focus comes and goes; each may be empty.
struct KeyboardBackend {
  std::function<void(const TextField&)> startTextInput;  // show the keyboard / accept text
  std::function<void()> stopTextInput;
  std::function<std::string()> clipboardText;            // for paste
  std::function<void(const std::string&)> copyText;      // for copy and cut
};

class Keyboard : public std::enable_shared_from_this<Keyboard> {
 public:
  Keyboard(Runtime& rt, KeyboardBackend backend);
  ~Keyboard();  // never calls the backend: the host may be half gone

  std::shared_ptr<TextField> newTextField(Group& parent, float x, float y, float width, float height,
                                          TextFieldStyle style = {});
  // Gives the focus to a field, or takes it away (nullptr) and closes the keyboard.
  void setFocus(const std::shared_ptr<TextField>& field);
  // The field that has the focus now (null while blocked by an alert).
  std::shared_ptr<TextField> focused() const;
  // The field that will have it (differs from focused() only while blocked).
  std::shared_ptr<TextField> wanted() const { return want_.lock(); }
  bool textInputActive() const { return inputOn_; }

  void setBlocked(bool blocked);
  bool blocked() const { return blocked_; }

  // --- input from the host or a flow; ignored without a focused field ---
  enum class EditKey { Backspace, Delete, Left, Right, Home, End, Submit, SelectAll, Copy, Cut, Paste };
  // Each code point of utf8 counts as one keystroke (one editing event).
  bool type(const std::string& utf8);
  // Several code points at once (an input method's composed text, a paste).
  bool typeChunk(const std::string& utf8);
  bool key(EditKey k);

  void fieldRemoved(const TextField* field);
  void restartBlink();

 private:
  void activate(const std::shared_ptr<TextField>& field);
  void deactivate();

  Runtime& rt_;
  KeyboardBackend backend_;
  std::weak_ptr<TextField> want_;    // asked for
  std::weak_ptr<TextField> active_;  // has it now
  bool blocked_ = false;
  bool inputOn_ = false;
  TimerHandle blink_;
  bool caretShown_ = true;
};

// UTF-8 helpers the field and the flows share.
namespace utf8 {
size_t previousBoundary(const std::string& s, size_t pos);
size_t nextBoundary(const std::string& s, size_t pos);
std::vector<std::string> codePoints(const std::string& s);
// Drops line feeds, carriage returns and other control characters.
std::string oneLine(const std::string& s);
}  // namespace utf8

}  // namespace trillora
