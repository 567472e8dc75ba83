/*
 * Edits one line of UTF-8 text at a caret and sends typing, editing keys and the caret's blink to
 * the field in focus. Input enters through type, typeChunk or key; an edit that alters the text
 * ends in changed(), which lays the field out, restarts the blink and then runs the handler. The
 * caret is a byte offset moved by whole code points, and the selection is all of the text or
 * nothing. Field and keyboard hold each other weakly, so both must be owned by shared pointers. A
 * focus request is noted in want_ first and reaches active_ once nothing blocks it.
 */
#include "platform/native/text_field.h"

#include <algorithm>
#include <cmath>

namespace trillora {

namespace utf8 {

namespace {
// Bytes after the first in a multi-byte UTF-8 character have the form 10xxxxxx: 0xA9 & 0xC0 gives
// 0x80, while the lead byte 0xC3 gives 0xC0.
bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

// Steps back one byte, then over continuation bytes to the lead byte. In "aé" (61 C3 A9) position
// 3 goes to 2, then to 1. A position past the end counts as the end, and 0 stays 0.
size_t previousBoundary(const std::string& s, size_t pos) {
  pos = std::min(pos, s.size());
  if (pos == 0) return 0;
  size_t p = pos - 1;
  while (p > 0 && continuation(static_cast<unsigned char>(s[p]))) --p;
  return p;
}

// Moves at least one byte forward unless already at the end, which is what lets codePoints()
// finish on malformed text too.
size_t nextBoundary(const std::string& s, size_t pos) {
  if (pos >= s.size()) return s.size();
  size_t p = pos + 1;
  while (p < s.size() && continuation(static_cast<unsigned char>(s[p]))) ++p;
  return p;
}

std::vector<std::string> codePoints(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    size_t n = nextBoundary(s, i);
    out.push_back(s.substr(i, n - i));
    i = n;
  }
  return out;
}

// Works on bytes: those from 0x80 up pass, so multi-byte characters stay whole. The loop variable
// must be unsigned, since as negative chars they would fail the 0x20 test and be dropped. Tabs go
// as well.
std::string oneLine(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s)
    if (c >= 0x20 && c != 0x7f) out += char(c);
  return out;
}

}  // namespace utf8

// --- TextField ---

TextField::TextField(std::weak_ptr<Keyboard> keyboard, TextMetrics& metrics, float width, float height,
                     TextFieldStyle style)
    : keyboard_(std::move(keyboard)), metrics_(metrics), style_(std::move(style)),
      boxWidth_(std::max(width, 20.f)), boxHeight_(std::max(height, 12.f)) {
  fontSize_ = style_.fontSize > 0 ? style_.fontSize : boxHeight_ * 0.45f;
  // A quarter of the height within 4 to 12: a height of 40 gives 10, a height of 100 gives 12.
  padding_ = std::clamp(boxHeight_ * 0.25f, 4.f, 12.f);
  this->width = boxWidth_;
  this->height = boxHeight_;

  box_ = insert(std::make_shared<RoundedRect>(0.f, 0.f, boxWidth_, boxHeight_, std::min(8.f, boxHeight_ / 4)));
  box_->setFillColor(style_.background);
  box_->setStrokeColor(style_.border);
  box_->strokeWidth = 1;
  box_->name = "textField.box";

  // Everything that scrolls sideways lives in a clipped group inside the padding.
  inner_ = insert(std::make_shared<Group>());
  // One unit wider than the text area on each side, which leaves room for the selection's overhang
  // set in layout().
  inner_->clip = Group::ClipBox{-boxWidth_ / 2 + padding_ - 1, -boxHeight_ / 2, boxWidth_ - 2 * padding_ + 2, boxHeight_};

  float lineH = metrics_.lineHeight(style_.font, fontSize_);
  selection_ = inner_->insert(std::make_shared<Rect>(0.f, 0.f, 0.f, lineH));
  selection_->setAnchor(0, 0.5f);
  selection_->setFillColor(style_.selection);
  selection_->cornerRadius = 2;
  selection_->isVisible = false;

  placeholderLabel_ = inner_->insert(std::make_shared<Text>(metrics_, "", 0.f, 0.f, style_.font, fontSize_));
  placeholderLabel_->setAnchor(0, 0.5f);
  placeholderLabel_->setFillColor(style_.placeholder);

  label_ = inner_->insert(std::make_shared<Text>(metrics_, "", 0.f, 0.f, style_.font, fontSize_));
  label_->setAnchor(0, 0.5f);
  label_->setFillColor(style_.text);
  label_->name = "textField.text";

  caretBar_ = inner_->insert(std::make_shared<Rect>(0.f, 0.f, std::max(1.5f, fontSize_ / 12), lineH * 0.95f));
  caretBar_->setFillColor(style_.caret);
  caretBar_->isVisible = false;

  // A tap focuses the field and places the caret; touches stop here.
  box_->addTouchListener([](const TouchEvent&) { return true; });
  box_->addTapListener([this](const TapEvent& e) {
    auto kb = keyboard_.lock();
    if (!kb) return true;
    // Read before focus() changes it: the tap that brings the focus leaves the caret where it was,
    // and only a tap on a field already in focus moves it.
    bool had = hasFocus();
    focus();
    if (had) placeCaretAt(e.x);
    return true;
  });
  layout();
}

void TextField::onRemoved() {
  if (auto kb = keyboard_.lock()) kb->fieldRemoved(this);
  Group::onRemoved();
}

// Ends in layout() and not in changed(), so an onEditing handler can call it without setting
// itself off again.
void TextField::setText(std::string text) {
  text_ = utf8::oneLine(text);
  caret_ = text_.size();
  selected_ = false;
  layout();
}

void TextField::setPlaceholder(std::string text) {
  placeholder_ = utf8::oneLine(text);
  layout();
}

void TextField::selectAll() {
  selected_ = true;
  caret_ = text_.size();
  layout();
}

bool TextField::hasFocus() const {
  auto kb = keyboard_.lock();
  return kb && kb->focused().get() == this;
}

void TextField::focus() {
  // shared_from_this() needs a shared pointer that already owns the field, so this cannot be
  // called from the constructor.
  if (auto kb = keyboard_.lock()) kb->setFocus(std::static_pointer_cast<TextField>(shared_from_this()));
}

void TextField::changed(std::string oldText, std::string added, size_t start) {
  layout();
  if (auto kb = keyboard_.lock()) kb->restartBlink();
  if (!onEditing) return;
  auto keep = shared_from_this();  // the handler may remove the field
  // Runs a copy, because a handler that assigns onEditing would otherwise destroy the function
  // being executed.
  auto handler = onEditing;
  handler(*this, TextEditEvent{std::move(oldText), std::move(added), start});
}

// Cleans first: input with nothing printable leaves text and selection alone and fires no event.
// Inserting "é" in "ab" at caret 1 gives "aéb", caret 3 and start 1, all counted in bytes.
void TextField::insertText(const std::string& raw) {
  std::string add = utf8::oneLine(raw);
  if (add.empty()) return;
  std::string old = text_;
  if (allSelected()) {
    text_.clear();
    caret_ = 0;
  }
  selected_ = false;
  size_t start = caret_;
  text_.insert(caret_, add);
  caret_ += add.size();
  changed(std::move(old), std::move(add), start);
}

void TextField::eraseSelection() {
  if (!allSelected()) return;
  std::string old = text_;
  text_.clear();
  caret_ = 0;
  selected_ = false;
  changed(std::move(old), "", 0);
}

void TextField::eraseBefore() {
  if (allSelected()) return eraseSelection();
  // selectAll() sets the flag on an empty text too, where allSelected() is still false, so it is
  // cleared here.
  selected_ = false;
  if (caret_ == 0) return layout();
  std::string old = text_;
  size_t from = utf8::previousBoundary(text_, caret_);
  text_.erase(from, caret_ - from);
  caret_ = from;
  changed(std::move(old), "", from);
}

void TextField::eraseAfter() {
  if (allSelected()) return eraseSelection();
  selected_ = false;
  if (caret_ >= text_.size()) return layout();
  std::string old = text_;
  size_t to = utf8::nextBoundary(text_, caret_);
  text_.erase(caret_, to - caret_);
  // The caret stays put, as the bytes removed lie after it; it is also the event's start.
  changed(std::move(old), "", caret_);
}

void TextField::moveCaret(int codePoints) {
  if (allSelected()) {
    // As on every platform: an arrow collapses the selection to its side.
    caret_ = codePoints < 0 ? 0 : text_.size();
    selected_ = false;
    return layout();
  }
  // Extra steps do no harm: the helpers return 0 or the text's size once an end is reached.
  for (; codePoints < 0; ++codePoints) caret_ = utf8::previousBoundary(text_, caret_);
  for (; codePoints > 0; --codePoints) caret_ = utf8::nextBoundary(text_, caret_);
  layout();
}

void TextField::caretToStart() {
  selected_ = false;
  caret_ = 0;
  layout();
}

void TextField::caretToEnd() {
  selected_ = false;
  caret_ = text_.size();
  layout();
}

void TextField::submit() {
  if (!onSubmitted) return;
  auto keep = shared_from_this();
  auto handler = onSubmitted;
  handler(*this);
}

void TextField::setFocusLook(bool focused) {
  focusLook_ = focused;
  box_->setStrokeColor(focused ? style_.focusBorder : style_.border);
  box_->strokeWidth = focused ? 2 : 1;
  layout();
}

// The blink and layout() may ask for the caret at any time; it shows only with the focus look on
// and no selection.
void TextField::setCaretVisible(bool on) { caretBar_->isVisible = on && focusLook_ && !allSelected(); }

// Puts the caret at the code point boundary nearest to x by measuring each prefix. With boundaries
// at 0, 10 and 20, x = 14 picks 10; on a tie the left one stays, as only a smaller distance
// replaces it. A transform without an inverse leaves the caret alone.
void TextField::placeCaretAt(float contentX) {
  auto inv = label_->contentTransform().inverse();
  if (!inv) return;
  // The label is anchored at its left edge, so local x counts from the text's start.
  float x = inv->apply({contentX, 0}).x + label_->width * label_->anchorX;
  size_t best = 0;
  float bestDistance = std::abs(x);
  for (size_t p = utf8::nextBoundary(text_, 0); p <= text_.size(); p = utf8::nextBoundary(text_, p)) {
    float d = std::abs(metrics_.width(style_.font, fontSize_, text_.substr(0, p)) - x);
    if (d < bestDistance) bestDistance = d, best = p;
    // Needed to end the loop, since nextBoundary() keeps returning the size at the end of the
    // text.
    if (p == text_.size()) break;
  }
  selected_ = false;
  caret_ = best;
  layout();
}

// Brings the drawn parts in line with text, caret and selection, so each change of these must end
// here. With an inner width of 180 and the caret at the end of a text 300 wide, scrollX_ becomes
// 300 - 180 + 2 = 122, leaving 2 units for the caret bar.
void TextField::layout() {
  caret_ = std::min(caret_, text_.size());
  float left = -boxWidth_ / 2 + padding_;
  float innerWidth = boxWidth_ - 2 * padding_;
  float caretX = metrics_.width(style_.font, fontSize_, text_.substr(0, caret_));
  float textWidth = metrics_.width(style_.font, fontSize_, text_);
  // Keep the caret in view, and no empty room on the right while the text is long.
  if (caretX - scrollX_ > innerWidth - 2) scrollX_ = caretX - innerWidth + 2;
  if (caretX - scrollX_ < 0) scrollX_ = caretX;
  // The upper limit is 0 for a text that fits, so a shortened text slides back to the left edge.
  scrollX_ = std::clamp(scrollX_, 0.f, std::max(0.f, textWidth - innerWidth + 2));
  float x0 = left - scrollX_;

  label_->setText(text_);
  label_->x = x0;
  placeholderLabel_->setText(placeholder_);
  placeholderLabel_->x = left;
  placeholderLabel_->isVisible = text_.empty() && !placeholder_.empty();

  selection_->isVisible = allSelected();
  selection_->x = x0 - 1;
  selection_->width = textWidth + 2;

  caretBar_->x = x0 + caretX;
  setCaretVisible(true);
}

// --- Keyboard ---

Keyboard::Keyboard(Runtime& rt, KeyboardBackend backend) : rt_(rt), backend_(std::move(backend)) {}

Keyboard::~Keyboard() { rt_.cancelTimer(blink_); }

std::shared_ptr<TextField> Keyboard::newTextField(Group& parent, float x, float y, float width, float height,
                                                  TextFieldStyle style) {
  // weak_from_this() is empty if no shared pointer owns the keyboard, and the field could then not
  // find it to ask for the focus.
  auto field = std::make_shared<TextField>(weak_from_this(), rt_.textMetrics(), width, height, std::move(style));
  field->x = x;
  field->y = y;
  parent.insert(field);
  rt_.markDirty();
  return field;
}

std::shared_ptr<TextField> Keyboard::focused() const {
  auto f = active_.lock();
  return f && !f->removed() ? f : nullptr;
}

void Keyboard::setFocus(const std::shared_ptr<TextField>& field) {
  if (field && field->removed()) return;
  // Noted before the blocked test, because setBlocked(false) takes the field to activate from
  // here.
  want_ = field;
  if (blocked_) return;  // comes into force when the alerts have gone
  if (field) activate(field);
  else deactivate();
}

// Also runs for a field already in focus, so startTextInput is called again then. A switch between
// fields goes straight to the new one without stopTextInput.
void Keyboard::activate(const std::shared_ptr<TextField>& field) {
  auto current = focused();
  if (current && current != field) current->setFocusLook(false);
  active_ = field;
  field->setFocusLook(true);
  if (backend_.startTextInput) backend_.startTextInput(*field);
  inputOn_ = true;
  restartBlink();
  rt_.markDirty();
}

void Keyboard::deactivate() {
  auto current = focused();
  if (current) current->setFocusLook(false);
  active_.reset();
  rt_.cancelTimer(blink_);
  // inputOn_ makes sure a stop is sent only after an activation, and not twice in a row.
  if (inputOn_ && backend_.stopTextInput) backend_.stopTextInput();
  inputOn_ = false;
  rt_.markDirty();
}

// Starts the blink afresh with the caret shown, so it stays solid for 530 ms after the latest
// edit. The timer holds the keyboard weakly and looks up the focused field at each run.
void Keyboard::restartBlink() {
  rt_.cancelTimer(blink_);
  auto field = focused();
  if (!field) return;
  caretShown_ = true;
  field->setCaretVisible(true);
  std::weak_ptr<Keyboard> weak = weak_from_this();
  blink_ = rt_.performWithDelay(530, [weak](const TimerEvent&) {
    auto kb = weak.lock();
    if (!kb) return;
    auto f = kb->focused();
    if (!f) return;
    kb->caretShown_ = !kb->caretShown_;
    f->setCaretVisible(kb->caretShown_);
  }, 0);
}

void Keyboard::setBlocked(bool blocked) {
  // A repeated block must not get past here, or it would wipe a focus asked for since the first
  // one.
  if (blocked == blocked_) return;
  blocked_ = blocked;
  if (blocked) {
    // An alert takes the focus: the field under it gets it back only when asked.
    want_.reset();
    deactivate();
  } else if (auto f = want_.lock(); f && !f->removed()) {
    activate(f);
  }
}

void Keyboard::fieldRemoved(const TextField* field) {
  if (auto w = want_.lock(); w.get() == field) want_.reset();
  // Tests active_ itself, as focused() returns null for a field already marked as removed.
  if (auto a = active_.lock(); a.get() == field) {
    active_.reset();
    rt_.cancelTimer(blink_);
    if (inputOn_ && backend_.stopTextInput) backend_.stopTextInput();
    inputOn_ = false;
  }
}

// "hé" makes two insertions and so two events. If a handler moves the focus midway, the rest goes
// to the new field; the result is true even if the focus was lost on the way.
bool Keyboard::type(const std::string& text) {
  if (!focused()) return false;
  for (auto& cp : utf8::codePoints(text)) {
    auto f = focused();  // an editing handler may take the focus away or remove the field
    if (!f) break;
    f->insertText(cp);
  }
  rt_.markDirty();
  return true;
}

bool Keyboard::typeChunk(const std::string& text) {
  auto f = focused();
  if (!f) return false;
  f->insertText(text);
  rt_.markDirty();
  return true;
}

bool Keyboard::key(EditKey k) {
  auto f = focused();
  if (!f) return false;
  switch (k) {
    case EditKey::Backspace: f->eraseBefore(); break;
    case EditKey::Delete: f->eraseAfter(); break;
    case EditKey::Left: f->moveCaret(-1); break;
    case EditKey::Right: f->moveCaret(1); break;
    case EditKey::Home: f->caretToStart(); break;
    case EditKey::End: f->caretToEnd(); break;
    case EditKey::Submit: f->submit(); break;
    case EditKey::SelectAll: f->selectAll(); break;
    case EditKey::Copy:
      if (f->allSelected() && backend_.copyText) backend_.copyText(f->selectedText());
      break;
    case EditKey::Cut:
      if (f->allSelected()) {
        // Copied before the erase, while selectedText() still has something to return.
        if (backend_.copyText) backend_.copyText(f->selectedText());
        f->eraseSelection();
      }
      break;
    case EditKey::Paste:
      // Goes in as one insertion with line breaks dropped, replacing a selection if there is one.
      if (backend_.clipboardText) f->insertText(backend_.clipboardText());
      break;
  }
  // Caret moves do not pass through changed(), so the blink is restarted here for them.
  if (k != EditKey::Submit) restartBlink();
  rt_.markDirty();
  return true;
}

}  // namespace trillora
