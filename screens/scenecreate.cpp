/*
 * Turns touches on a drawn piano into a scale pattern that can be previewed and saved. The list
 * entries_ holds absolute key numbers and rests in playing order; the cells show it entry by
 * entry, the preview steps through it, and saving converts it to offsets from its lowest note.
 * build() lays out the screen once and fills the key and cell tables that the later methods index.
 * Piano touches, UNDO, INSERT REST and CLEAR stop a running preview before they change the list.
 * The list is emptied both when the screen appears and when it leaves, so each visit starts blank.
 */
#include "screens/scenecreate.h"

#include <algorithm>
#include <cmath>

#include "app/pianokey.h"
#include "app/theme.h"
#include "catalogue/hashes.h"
#include "catalogue/notes.h"
#include "catalogue/profile.h"
#include "catalogue/scales.h"
#include "platform/audio/sound.h"
#include "platform/native/native.h"

namespace trillora {

namespace {

const char* kHelpParagraph =
    "Add one of your favourite vocal scales, or the melody of a tricky passage from a song you are preparing. Play "
    "it on the keys and save it: your pattern can then join a custom routine, or be practised on its own just like "
    "any built-in scale.";
const char* kInstructions[] = {"- play the virtual piano keys to add notes", "- tap INSERT REST where you need a pause",
                               "- tap UNDO or CLEAR to correct mistakes", "- tap PREVIEW to play your scale back"};
constexpr const char* kPrompt = "Custom Scale Name:";
constexpr const char* kSuggestion = "My Scale";
// Columns times rows gives 50 cells, which has to cover kMaxEntries: showCell uses the entry's
// number as a cell index without a range check.
constexpr int kCellColumns = 10, kCellRows = 5;
constexpr double kSavedFadeMs = 1000, kSavedLeaveMs = 1000;
constexpr double kGreetingInMs = 300, kGreetingHoldMs = 300, kGreetingOutMs = 1700;
// The greeting's melody as offsets from its lowest note: D5 E5 C5 C4 G4.
const std::vector<int> kGreeting = {14, 16, 12, 0, 7};

}  // namespace

// Positions count semitones from C4 at 1, so 2 is C#4, 4 is D#4, and 14 is C#5, twelve above 2.
// Position 1 is white and no two black positions are neighbours; buildPiano relies on both.
bool SceneCreate::isBlackKey(int p) {
  switch (p) {
    case 2: case 4: case 7: case 9: case 11: case 14: case 16: case 19: return true;
    default: return false;
  }
}

std::string SceneCreate::cellLabel(int key) const {
  const auto& names = ctx_.mydata.notenames;
  // Index 0 is the highest key and the index grows as the keys go down. A key outside the table,
  // even one above the highest, where the unsigned subtraction wraps to a huge value, fails the
  // size test below and takes its name from shortNoteName.
  const size_t i = size_t(kHighestKey + 1 - key) - 1;  // row 89 − key
  std::string name = i < names.size() ? names[i] : shortNoteName(key);
  // The name without its octave: "C4" → "C", "C#4" → "C#".
  while (!name.empty() && (std::isdigit(static_cast<unsigned char>(name.back())) || name.back() == '-')) name.pop_back();
  return name;
}

// Makes a pattern independent of the keys it was played on: D4, rest, E4 is {42, -1, 44} and
// becomes {0, -1, 2}. Offsets are never negative, so they can't be mistaken for kRest. With rests
// alone no lowest note is found, and none is needed.
std::vector<int> SceneCreate::patternOf(const std::vector<int>& entries) {
  int lowest = kHighestKey + 1;
  for (int e : entries)
    if (e != kRest) lowest = std::min(lowest, e);
  std::vector<int> pattern;
  pattern.reserve(entries.size());
  for (int e : entries) pattern.push_back(e == kRest ? kRest : e - lowest);
  return pattern;
}

// Comparing offsets makes the match work in any transposition: keys 54, 56, 52, 40, 47 give 14,
// 16, 12, 0, 7, and so do the same keys all moved up by one. The melody spans 16 semitones, so on
// this piano its lowest note can be at positions 1 to 4.
bool SceneCreate::isGreetingMelody(const std::vector<int>& entries) {
  if (entries.size() != kGreeting.size()) return false;
  if (std::find(entries.begin(), entries.end(), kRest) != entries.end()) return false;
  return patternOf(entries) == kGreeting;
}

// ---- building ----

void SceneCreate::build() {
  Runtime& rt = ctx_.rt;
  Group& v = view();
  W_ = rt.contentWidth();
  H_ = rt.contentHeight();
  const float W = W_, H = H_;

  newImage(v, "graphic/swypearea.jpg", W / 2, H / 2, W, H);
  const TitleBar title = buildTitleBar(rt, v);
  const float titleH = title.height;

  // Top to bottom: the instructions, the cells, the three buttons, the piano
  // (white keys 0.7 to 0.9 of the height, their middle at 0.8) and the bottom row.
  const float pianoTop = 0.7f * H, pianoBottom = 0.9f * H;
  // buildButtons works out the same height again with the same formula. The two must change
  // together, or the buttons no longer fit the room left between cells and piano.
  const float buttonH = std::clamp(0.055f * H, 28.f, 36.f);
  const float buttonsY = pianoTop - 6 - buttonH / 2;
  const float instructionsTop = titleH + 4;
  const float instructionsH = std::clamp(0.16f * H, 78.f, 112.f);
  buildInstructions(instructionsTop, instructionsH);
  // The cells get whatever height remains. With H at 640 the buttons are 35.2 high and centred at
  // 424.4, so the cells must end at 400.8.
  buildCells(instructionsTop + instructionsH + 6, buttonsY - buttonH / 2 - 6);
  buildButtons(buttonsY);
  buildPiano(pianoTop, pianoBottom);
  buildBottomRow((pianoBottom + H) / 2);

  // The back key: while saved nothing (the screen is on its way to the
  // picker); then the name dialog, the help pop-up, and last the question.
  addBackLayer([this] { return saved_; }, [] {});
  // This layer is registered before the dialog exists, which works because nameDialogOpen() tests
  // the pointer first.
  addBackLayer([this] { return nameDialogOpen(); }, [this] { nameDialog_->close(); });
  addHelp({"Get creative!", kHelpParagraph, "creating scales", "/vidcustomscales/", &SingerProfile::createhelp},
          title);
  // Layers from the bottom: the name dialog (over the help tab, so nothing
  // of the creator answers while it is up), the help pop-up, the greeting.
  nameDialog_ = std::make_unique<NameDialog>(
      ctx_, v, clock(), NameDialogSpec{kPrompt, kSuggestion, [this](const std::string& name) { saveNamedScale(name); }});
  v.toFront(&help()->group());

  // The picture's centre starts half its width beyond the right edge, so it is just out of sight
  // until playGreeting slides it in.
  const float gw = 0.4f * W, gh = 1.352f * gw;
  greeting_ = newImage(v, "graphic/easter.png", W + gw / 2, H - gh / 2, gw, gh);
}

void SceneCreate::buildInstructions(float top, float height) {
  Runtime& rt = ctx_.rt;
  Group& v = view();
  auto frame = newRoundedRect(v, W_ / 2, top + height / 2, W_ - 16, height, 10);
  frame->setFillColor(theme::navy());
  frame->alpha = 0.75f;
  frame->setStrokeColor(theme::brightGold());
  frame->strokeWidth = 1.5f;
  // The heading's centre is at 0.8 of a line and the four instructions at 1.9 to 4.9, so 5.6 lines
  // fill the frame with a margin at the foot.
  const float lineH = height / 5.6f;
  const float size = std::clamp(lineH * 0.72f, 10.f, 14.f);
  auto heading = rt.newText(v, "CUSTOM SCALE CREATOR", W_ / 2, top + lineH * 0.8f, theme::kBoldFont, size + 2, 0,
                            TextAlign::Center);
  heading->setFillColor(theme::brightGold());
  // The bound is the number of strings in kInstructions; change both together.
  for (int i = 0; i < 4; ++i) {
    auto line = rt.newText(v, kInstructions[i], 22, top + lineH * (1.9f + float(i)), theme::kFont, size, W_ - 44,
                           TextAlign::Left);
    line->setAnchor(0, 0.5f);
    line->setFillColor(theme::white());
  }
}

void SceneCreate::buildCells(float top, float bottom) {
  Runtime& rt = ctx_.rt;
  Group& v = view();
  const float gap = 3;
  // Ten cells and nine gaps share the width inside margins of 10: at W 360 that is (360 - 20 - 27)
  // / 10 = 31.3 for each cell.
  const float cellW = (W_ - 20 - gap * (kCellColumns - 1)) / kCellColumns;
  const float cellH = std::max(12.f, (bottom - top - gap * (kCellRows - 1)) / kCellRows);
  const float size = std::clamp(cellH * 0.55f, 9.f, 14.f);
  for (int n = 1; n <= kCellRows * kCellColumns; ++n) {
    // Cells fill row by row: n = 10 is the last of row 0, and n = 11 is row 1, column 0.
    const int row = (n - 1) / kCellColumns, col = (n - 1) % kCellColumns;
    const float x = 10 + cellW / 2 + float(col) * (cellW + gap);
    const float y = top + cellH / 2 + float(row) * (cellH + gap);
    auto cell = newRoundedRect(v, x, y, cellW, cellH, 4);
    cell->setFillColor(theme::blue());
    cell->setStrokeColor(theme::cellFrame());
    cell->strokeWidth = 1;
    cell->alpha = kCellAlpha;
    auto label = rt.newText(v, " ", x, y, theme::kBoldFont, size, 0, TextAlign::Center);
    label->setFillColor(theme::white());
    cells_.push_back(cell);
    cellLabels_.push_back(label);
  }
}

void SceneCreate::buildButtons(float y) {
  Runtime& rt = ctx_.rt;
  Group& v = view();
  const float h = std::clamp(0.055f * H_, 28.f, 36.f);
  auto button = [&](const char* label, float x, float w, Paint fill, std::function<void()> onTap) {
    Button::Options o;
    o.x = x;
    o.y = y;
    o.width = w;
    o.height = h;
    o.cornerRadius = h / 2;
    o.fill = fill;
    o.label = label;
    o.font = theme::kBoldFont;
    o.fontSize = std::min(16.f, h * 0.5f);
    o.labelColor = theme::navy();
    o.onTap = std::move(onTap);
    return Button::create(rt, v, o);
  };
  button("UNDO", 10 + 45, 90, theme::goldButton(), [this] { undoEntry(); });
  button("INSERT REST", W_ / 2, 140, theme::goldButton(), [this] { insertRest(); });
  auto clear = button("CLEAR", W_ - 10 - 45, 90, theme::redButton(), [this] { clearPattern(); });
  // The helper gives each label navy text; only CLEAR, on its red fill, is changed to white.
  clear->label()->setFillColor(theme::white());
}

void SceneCreate::buildPiano(float top, float bottom) {
  Group& v = view();
  // Of the 20 positions 12 are white, so a white key takes a twelfth of the width. A black key
  // ends at kKeyboardMiddle, the same line keyAt uses to split the touch bands, so the drawing and
  // the touch rules agree.
  const float whiteW = W_ / 12, height = bottom - top;
  const float blackW = whiteW * 0.62f, blackH = kKeyboardMiddle * H_ - top;
  auto backing = newRect(v, W_ / 2, (top + bottom) / 2, W_, height);
  backing->setFillColor(theme::keyboardBacking());
  // White keys first, the black ones over their boundaries.
  int white = 0;
  for (int p = 1; p <= kKeys; ++p) {
    if (isBlackKey(p)) continue;
    const float left = float(white++) * whiteW;
    keyLeft_[p - 1] = left;
    keyRight_[p - 1] = left + whiteW;
    keyTop_[p - 1] = top;
    keyBottom_[p - 1] = bottom;
    // The image is one unit narrower than the key, which lets the backing show as a seam. The
    // touch bounds keep the full width and leave no gap.
    keys_[p - 1] = newImage(v, "graphic/whitelarge.jpg", left + whiteW / 2, top + height / 2, whiteW - 1, height);
  }
  for (int p = 1; p <= kKeys; ++p) {
    if (!isBlackKey(p)) continue;
    // Needs the first pass to have placed the white neighbour. At W 360, position 2 is centred on
    // x = 30, where position 1 ends, and runs from 20.7 to 39.3.
    const float boundary = keyRight_[p - 2];  // the white key below it ends here
    keyLeft_[p - 1] = boundary - blackW / 2;
    keyRight_[p - 1] = boundary + blackW / 2;
    keyTop_[p - 1] = top;
    keyBottom_[p - 1] = top + blackH;
    keys_[p - 1] = newImage(v, "graphic/blacklarge.jpg", boundary, top + blackH / 2, blackW, blackH);
  }
  // One touch area over the whole piano, so a finger can glide from key to key.
  auto area = newRect(v, W_ / 2, (top + bottom) / 2, W_, height);
  // The area paints nothing, so it has to be marked hit-testable to receive touches.
  area->fill = Paint::none();
  area->isHitTestable = true;
  area->addTouchListener([this, area](const TouchEvent& e) {
    if (e.phase == TouchPhase::Began) ctx_.rt.setFocus(area, e.id);
    onPianoTouch(e);
    return true;
  });
}

void SceneCreate::buildBottomRow(float y) {
  Runtime& rt = ctx_.rt;
  Group& v = view();
  const float h = std::min(44.f, 0.085f * H_);
  buildIconButton(rt, v,
                  {.image = "graphic/home.png",
                   .x = 34,
                   .y = y,
                   .size = h,
                   .imageSize = h - 4,
                   .tapWidth = h + 12,
                   .tapHeight = h + 12,
                   .onTap = [this] { leaveCreator(); }});
  auto action = [&](const char* label, float x, Paint fill, std::function<void()> onTap) {
    buildPill(rt, v,
              {.label = label, .x = x, .y = y, .width = 132, .height = h, .fontSize = std::min(19.f, h * 0.45f),
               .fill = fill, .onTap = std::move(onTap)});
  };
  action("PREVIEW", 68 + 66, theme::blueButton(), [this] { previewPattern(); });
  // PREVIEW spans 68 to 200 and SAVE 212 to 344, twelve apart. These positions are fixed and don't
  // stretch with the width.
  action("SAVE", 68 + 132 + 12 + 66, theme::goldButton(), [this] { savePattern(); });
}

// ---- showing and hiding ----

void SceneCreate::willAppear() {
  emptyPattern();
  saved_ = false;
  greeting_->x = W_ + greeting_->width / 2;
}

void SceneCreate::didAppear() { openHelpIfFirstVisit(); }

void SceneCreate::willDisappear() {
  emptyPattern();
  settleKeys();
  if (nameDialog_->isOpen()) nameDialog_->close();
  if (ctx_.sound) ctx_.sound->stopAll();
}

// Clears the list and its display without asking; clearPattern puts the question first where one
// is due. Each cell's fade is cancelled before its alpha is set, since a running fade would
// overwrite it.
void SceneCreate::emptyPattern() {
  entries_.clear();
  lastKey_ = 0;
  for (auto& l : cellLabels_) l->setText(" ");
  for (auto& c : cells_) {
    ctx_.rt.tweens().cancel(c.get());
    c->alpha = kCellAlpha;
  }
}

// ---- the piano ----

int SceneCreate::keyAt(float x, float y) const {
  for (int p = 1; p <= kKeys; ++p) {
    if (!isBlackKey(p)) continue;
    if (x >= keyLeft_[p - 1] && x < keyRight_[p - 1] && y >= keyTop_[p - 1] && y < keyBottom_[p - 1]) return p;
  }
  // A white key takes only its lower half: the upper one is the black keys' band.
  if (y < kKeyboardMiddle * H_) return 0;
  for (int p = 1; p <= kKeys; ++p) {
    if (isBlackKey(p)) continue;
    if (x >= keyLeft_[p - 1] && x < keyRight_[p - 1] && y >= keyTop_[p - 1] && y <= keyBottom_[p - 1]) return p;
  }
  return 0;
}

// The inverse of keyAt for a position from 1 to 20, which isn't checked here. At 360 by 640,
// position 1 gives (15, 544) and position 2 gives (30, 480).
Point SceneCreate::touchPoint(int p) const {
  const size_t i = size_t(p - 1);
  const float x = (keyLeft_[i] + keyRight_[i]) / 2;
  if (isBlackKey(p)) return {x, (keyTop_[i] + keyBottom_[i]) / 2};
  return {x, (kKeyboardMiddle * H_ + keyBottom_[i]) / 2};
}

// A move adds an entry only when it reaches a key other than lastKey_, so a finger resting or
// trembling on one key adds it once. Passing over a spot with no key leaves lastKey_ as it was.
void SceneCreate::onPianoTouch(const TouchEvent& e) {
  cancelPreview();
  if (e.phase == TouchPhase::Ended || e.phase == TouchPhase::Cancelled) {
    lastKey_ = 0;
    return;
  }
  const int p = keyAt(e.x, e.y);
  if (p == 0) return;
  if (e.phase == TouchPhase::Began) touchKey(p, false);
  else if (p != lastKey_) touchKey(p, true);
}

void SceneCreate::touchKey(int position, bool /*glide*/) {
  if (position < 1 || position > kKeys) return;
  lastKey_ = position;
  if (int(entries_.size()) >= kMaxEntries) return;  // full: plays and adds nothing
  // Position 1 becomes key 40 and position 20 becomes key 59.
  const int key = kFirstKey - 1 + position;
  playKey(key, true);
  appendEntry(key);
  flashKey(position);
}

void SceneCreate::playKey(int key, bool touched) {
  // A finger wants the shortest path, the next audio block; PREVIEW's steps
  // keep their 300 ms grid.
  playPianoKey(ctx_, key, {.soon = touched});
}

// Blinks the key from invisible back to full. The earlier fade is cancelled so that a quick repeat
// restarts the blink instead of having two fades on one key.
void SceneCreate::flashKey(int position) {
  auto& k = keys_[size_t(position - 1)];
  ctx_.rt.tweens().cancel(k.get());
  k->alpha = 0;
  tween(k, {.alpha = 1.f, .time = kKeyFlashMs});
}

// A flash cut short by leaving could keep a key dim, so all are set back to full alpha.
void SceneCreate::settleKeys() {
  for (auto& k : keys_) k->alpha = 1;
}

// Callers check kMaxEntries first. The entry is pushed before showCell, whose argument counts from
// 1 and therefore equals the new size.
void SceneCreate::appendEntry(int value) {
  entries_.push_back(value);
  showCell(int(entries_.size()));
}

void SceneCreate::showCell(int n) {
  const int v = entries_[size_t(n - 1)];
  cellLabels_[size_t(n - 1)]->setText(v == kRest ? "-" : cellLabel(v));
}

// ---- the buttons ----

void SceneCreate::undoEntry() {
  cancelPreview();
  if (entries_.empty()) return;
  // The label goes blank before the pop, while the size still points at the last entry's cell.
  cellLabels_[entries_.size() - 1]->setText(" ");
  entries_.pop_back();
}

void SceneCreate::insertRest() {
  cancelPreview();
  if (int(entries_.size()) >= kMaxEntries) return;
  appendEntry(kRest);
}

void SceneCreate::clearPattern() {
  cancelPreview();
  // With one entry or none there is too little to lose to ask about; without the native layer
  // there is no way to ask, so the pattern is cleared at once.
  if (entries_.size() <= 1 || !ctx_.native) {
    emptyPattern();
    return;
  }
  ctx_.native->showAlert("Warning", "Clear entire scale pattern?", {"YES", "NO"}, guarded([this](int button) {
                           if (button == 0) emptyPattern();
                         }));
}

// ---- PREVIEW ----

void SceneCreate::cancelPreview() { clock().cancel(previewTimer_); }

// The first entry sounds at once and the timer supplies the rest: five entries play at 0, 300,
// 600, 900 and 1200 ms. A single entry needs no timer.
void SceneCreate::previewPattern() {
  cancelPreview();
  if (entries_.empty()) return;
  previewStep_ = 0;
  previewStepNow();
  if (entries_.size() > 1)
    previewTimer_ = startTimer(kPreviewStepMs, [this](const TimerEvent&) { previewStepNow(); }, int(entries_.size()) - 1);
}

void SceneCreate::previewStepNow() {
  // A step that finds the list emptied meanwhile stops here instead of reading past its end.
  if (previewStep_ >= int(entries_.size())) return;
  const int n = ++previewStep_;
  const int v = entries_[size_t(n - 1)];
  if (v != kRest) playKey(v, false);
  // A cell fades for 400 ms but steps come every 300, so the previous cell is still fading.
  // Resetting all the used cells leaves only the current one lit.
  for (size_t i = 0; i < entries_.size(); ++i) {
    ctx_.rt.tweens().cancel(cells_[i].get());
    cells_[i]->alpha = kCellAlpha;
  }
  auto& cell = cells_[size_t(n - 1)];
  cell->alpha = 1;
  tween(cell, {.alpha = kCellAlpha, .time = kCellFadeMs});
  // Undoes the mapping in touchKey: key 47 is position 8.
  if (v != kRest) flashKey(v - kFirstKey + 1);
  if (n == int(entries_.size())) {
    // The last step drops the handle, so previewing() reports false from here on.
    previewTimer_ = {};
    if (isGreetingMelody(entries_)) playGreeting();
  }
}

// ---- the hidden greeting ----

void SceneCreate::playGreeting() {
  if (ctx_.sound) {
    // The sample of an earlier greeting is released before a new one is loaded, so at most one is
    // held.
    if (greetingSound_) ctx_.sound->release(*greetingSound_);  // stops it too
    greetingSound_ = ctx_.sound->load("sound/easter/easter.wav");
    ctx_.sound->play(*greetingSound_);
  }
  view().toFront(greeting_.get());
  ctx_.rt.tweens().cancel(greeting_.get());
  const float out = W_ + greeting_->width / 2, in = W_ - greeting_->width / 2;
  greeting_->x = out;
  // At W 360 the centre moves from 432 to 288 in 300 ms, waits 300, and takes 1700 to go back. The
  // way out starts from the completion callback, so the two moves can't overlap.
  tween(greeting_, {.x = in, .time = kGreetingInMs, .onComplete = [this, out] {
                      tween(greeting_, {.x = out, .time = kGreetingOutMs, .delay = kGreetingHoldMs});
                    }});
}

// ---- SAVE ----

void SceneCreate::savePattern() {
  if (entries_.size() <= 1) {
    if (ctx_.native) ctx_.native->showAlert("Warning", "Scale must contain at least 2 notes.", {"OK"});
    return;
  }
  // Stops the preview so that it doesn't play on behind the dialog.
  cancelPreview();
  nameDialog_->open();
}

void SceneCreate::saveNamedScale(const std::string& typedName) {
  // The second before leaving: a second submit must not save a second copy.
  if (saved_) return;
  saved_ = true;
  MyData& d = ctx_.mydata;
  ScaleRecord scale;
  scale.pattern = patternOf(entries_);
  scale.name = typedName;
  // The cast to unsigned char matters: std::tolower is undefined for negative values, which the
  // bytes of accented letters can be.
  std::transform(scale.name.begin(), scale.name.end(), scale.name.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  // The hash takes the name in lower case, so it must follow the transform; names that differ only
  // in ASCII capitals hash alike for the same pattern.
  scale.hash = customScaleHash(scale.name, scale.pattern);
  d.scalelibrary.add(ctx_.store, scale);
  discard(scene::sceneopt.name);
  discard(scene::sceneoptalt.name);
  nameDialog_->showMessage("Successfully Saved", kSavedFadeMs);
  // Read after the add, so the count includes the new scale, and captured by value for the timer.
  const int newScale = d.scalelibrary.size();
  startTimer(kSavedLeaveMs, [this, newScale](const TimerEvent&) {
    goTo(scene::sceneopt, ScalePickerArgs{.justcreatedascale = newScale}, transition::open);
  });
}

// ---- leaving ----

void SceneCreate::goHome() { goTo(scene::scenesplash, transition::back); }

// Both the home button and the back key, once no layer claims it, end here. As with CLEAR, the
// question comes only when there are at least two entries and a native layer to ask through.
void SceneCreate::leaveCreator() {
  if (entries_.size() <= 1 || !ctx_.native) {
    goHome();
    return;
  }
  ctx_.native->showAlert("Warning", "Discard unsaved scale?", {"YES", "NO"}, guarded([this](int button) {
                           if (button == 0) goHome();
                         }));
}

}  // namespace trillora
