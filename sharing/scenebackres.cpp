/*
 * Runs the screen on which custom scales and routines are given away and received by share code.
 * Giving goes from the routine list to the scale list, the naming dialog, the upload and the
 * display of the code; receiving goes from the code field to the fetch, a confirmation and the
 * import. Chosen rows are saved to two temporary files, and routinesChosen_ and scalesChosen_ tell
 * the upload which of them were written. The layers are built once and then shown and hidden,
 * while busy_, listOpen_, dialogShown_ and leaving_ decide what the back key does. Answers from
 * the share service come back through hooks().
 */
#include "sharing/scenebackres.h"

#include <algorithm>

#include "app/backbar.h"
#include "app/textlayout.h"
#include "app/theme.h"
#include "app/toast.h"
#include "catalogue/scales.h"
#include "platform/audio/sound.h"
#include "platform/native/native.h"

namespace trillora {

namespace {

const char* kIntro =
    "share your custom scales & routines with fellow singers, students or your future self.\n\n"
    "> tap give to create a share code containing your routines & scales.\n\n"
    "> tap receive to import routines & scales from an existing share code.";
constexpr float kDialogAlpha = 0.85f, kBusyAlpha = 0.25f, kListAlpha = 0.75f;
constexpr const char* kAlertSound = "sound/intro/alert.wav";

}  // namespace

// ---- building ----

void SceneBackres::build() {
  // W_ and H_ must be set before the build steps, which place their parts by them; drawRows() and
  // openField() use the same values later.
  W_ = ctx_.rt.contentWidth();
  H_ = ctx_.rt.contentHeight();
  buildMain();
  buildList();
  buildDialog();
  buildBusy();
  // The back key: nothing once an import is leaving; then the list, then the dialog.
  // While the share service is asked, the back key does nothing.
  addBackLayer([this] { return busy_; }, [] {});
  addBackLayer([this] { return leaving_; }, [] {});
  addBackLayer([this] { return listOpen_; }, [this] { closeSelectionList(); });
  addBackLayer([this] { return dialogShown_; }, [this] { closeDialog(); });
}

void SceneBackres::buildMain() {
  Runtime& rt = ctx_.rt;
  Group& v = view();
  const float W = W_, H = H_;
  newImage(v, "graphic/swypearea.jpg", W / 2, H / 2, W, H);
  const float titleH = buildTitleBar(rt, v).height;
  const float headingY = titleH + 0.045f * H;
  auto heading = rt.newText(v, "SHARING CENTER", W / 2, headingY, theme::kBoldFont, 26, 0, TextAlign::Center);
  heading->setFillColor(theme::brightGold());

  const float textSize = H < 560 ? 13.f : 15.f;
  auto intro = std::make_shared<Text>(rt.textMetrics(), kIntro, W / 2, 0, theme::kFont, textSize, W - 64,
                                      TextAlign::Center);
  // The text is made before the frame because its height sets the frame's, but it is inserted
  // after the frame so that it is drawn on top.
  const float frameTop = headingY + 24, frameH = intro->height + 28;
  auto frame = newRoundedRect(v, W / 2, frameTop + frameH / 2, W - 32, frameH, 14);
  frame->setFillColor(theme::navy());
  frame->alpha = 0.75f;
  frame->setStrokeColor(theme::brightGold());
  frame->strokeWidth = 1.5f;
  intro->y = frameTop + frameH / 2;
  intro->setFillColor(theme::white());
  v.insert(intro);

  // GIVE and RECEIVE, one below the other, between the text and the BACK bar.
  const float barH = 0.1f * H;
  const float buttonH = std::min(52.f, 0.085f * H);
  const float room = (H - barH) - (frameTop + frameH);
  // The room left by two buttons is split into three gaps: above, between and below. With 150
  // units of room and buttons of 52 the gap is 46 / 3, about 15; 120 units would give 5 and are
  // raised to 10, 250 would give 49 and are cut to 40.
  const float gap = std::clamp((room - 2 * buttonH) / 3, 10.f, 40.f);
  float y = frameTop + frameH + gap + buttonH / 2;
  // The unary plus turns each lambda into a plain function pointer. Without it the two tuples
  // would have different types and could not share one braced list.
  for (auto [label, fill, tap] : {std::tuple{"GIVE >>", theme::goldButton(), +[](SceneBackres* s) { s->give(); }},
                                  std::tuple{"<< RECEIVE", theme::blueButton(), +[](SceneBackres* s) { s->receive(); }}}) {
    buildPill(rt, v,
              {.label = label, .x = W / 2, .y = y, .width = 240, .height = buttonH, .fontSize = 22, .fill = fill,
               .onTap = [this, tap = tap] { tap(this); }});  // clang 14 captures no structured binding
    y += buttonH + gap;
  }

  buildBackBar(rt, v, [this] { leaveSharingCenter(); });
}

void SceneBackres::buildList() {
  Runtime& rt = ctx_.rt;
  const float W = W_, H = H_;
  list_ = newGroup(view());
  list_->name = "selectionlist";
  // Three times the content size and centred, so it reaches a full width and height past each edge
  // and also covers whatever the window shows beyond the content.
  listBackdrop_ = newRect(*list_, W / 2, H / 2, W * 3, H * 3);
  listBackdrop_->setFillColor(theme::black());
  listBackdrop_->swallowTouches();
  const float top = 0.06f * H, bottom = 0.94f * H;
  listFrame_ = newRoundedRect(*list_, W / 2, (top + bottom) / 2, W - 24, bottom - top, 16);
  listFrame_->setFillColor(theme::navy());
  listFrame_->setStrokeColor(theme::brightGold());
  listFrame_->strokeWidth = 2;
  const float titleY = top + 28;
  listTitle_ = rt.newText(*list_, "Select Routines:", W / 2 + 10, titleY, theme::kBoldFont, 22, 0, TextAlign::Center);
  listTitle_->setFillColor(theme::brightGold());
  selectAll_ = newImage(*list_, "graphic/checkon.png", 40, titleY, 28, 28);
  selectAll_->addTapListener([this](const TapEvent&) {
    tapSelectAll();
    return true;
  });
  auto mark = newImage(*list_, "graphic/x.png", W - 36, titleY, 24, 24);
  mark->addTapListener([this](const TapEvent&) {
    closeSelectionList();
    return true;
  });
  const float buttonH = std::min(48.f, 0.08f * H);
  // Leaves 8 units between the rows and the button. For H = 600 the frame ends at 564 and the
  // button is 48 high, so the rows end at 496 and the button runs from 504 to 552.
  const float rowsTop = titleY + 26, rowsBottom = bottom - buttonH - 20;
  ScrollView::Options so;
  so.x = 20;
  so.y = rowsTop;
  so.width = W - 40;
  so.height = rowsBottom - rowsTop;
  rowsView_ = ScrollView::create(rt, *list_, so);
  Button::Options add;
  add.x = W / 2;
  add.y = bottom - 12 - buttonH / 2;
  add.width = W - 64;
  add.height = buttonH;
  add.cornerRadius = buttonH / 2;
  add.fill = theme::goldButton();
  add.label = "ADD SELECTED ROUTINES";
  add.font = theme::kBoldFont;
  add.fontSize = 17;
  add.labelColor = theme::navy();
  // One button serves both lists. mode_ is read when the button is tapped, so openList() has only
  // the label to change.
  add.onTap = [this] {
    if (mode_ == ListMode::Routines) addSelectedRoutines();
    else addSelectedScales();
  };
  listButton_ = Button::create(rt, *list_, add);
  list_->isVisible = false;
}

void SceneBackres::buildDialog() {
  Runtime& rt = ctx_.rt;
  const float W = W_, H = H_;
  dialog_ = newGroup(view());
  dialog_->name = "dialoglayer";
  dialogLayer_ = newRect(*dialog_, W / 2, H / 2, W * 3, H * 3);
  dialogLayer_->setFillColor(theme::black());
  dialogLayer_->swallowTouches();
  prompt_ = rt.newText(*dialog_, " ", W / 2, 0.22f * H, theme::kBoldFont, 24, W - 40, TextAlign::Center);
  prompt_->setFillColor(theme::white());
  closeMark_ = newImage(*dialog_, "graphic/x.png", W - 28, 0.22f * H - 44, 28, 28);
  closeMark_->addTapListener([this](const TapEvent&) {
    closeDialog();
    return true;
  });
  // The share code near the foot, in the platform's own font.
  codeText_ = rt.newText(*dialog_, " ", W / 2, 0.82f * H, "DejaVuSans", 36, 0, TextAlign::Center);
  codeText_->setFillColor(theme::brightGold());
  const float size = std::min(56.f, 0.09f * H);
  const char* pictures[] = {"graphic/email.png", "graphic/facebook.png", "graphic/twitter.png"};
  const ShareWay ways[] = {ShareWay::Mail, ShareWay::Facebook, ShareWay::Twitter};
  // For H = 600 the pictures are 54 high and 72 apart, centred at 216, 288 and 360, which leaves
  // them clear of the code at 492.
  for (int i = 0; i < 3; ++i) {
    Button::Options o;
    o.x = W / 2;
    o.y = 0.36f * H + float(i) * (size + 0.03f * H);
    o.width = o.height = size;
    o.fill = std::nullopt;
    o.image = pictures[i];
    // The way is copied into the handler, since the ways array is gone once this method returns.
    o.onTap = [this, way = ways[i]] { shareCollection(way); };
    shareButtons_.push_back(Button::create(rt, *dialog_, o));
  }
  dialog_->isVisible = false;
}

void SceneBackres::buildBusy() {
  const float W = W_, H = H_;
  busyGroup_ = newGroup(view());
  busyGroup_->name = "busy";
  auto layer = newRect(*busyGroup_, W / 2, H / 2, W * 3, H * 3);
  layer->setFillColor(theme::black());
  layer->alpha = kBusyAlpha;
  layer->swallowTouches();
  layer->addTapListener([](const TapEvent&) { return true; });
  const float side = 0.3f * H;
  cross1_ = newImage(*busyGroup_, "graphic/cross1.png", W / 2, 0.45f * H, side, side);
  cross2_ = newImage(*busyGroup_, "graphic/cross2.png", W / 2, 0.45f * H, side, side);
  busyGroup_->isVisible = false;
}

// ---- showing and hiding ----

void SceneBackres::willAppear() {
  // A successful import sets leaving_, which blocks the back key. It has to fall here, or the key
  // would stay dead on the next visit.
  leaving_ = false;
  dialog_->isVisible = false;
  dialogShown_ = false;
  dialogKind_ = DialogKind::None;
}

void SceneBackres::willDisappear() {
  // An answer that comes once the singer has left has no screen to go to:
  // nothing is waited for any more, and the busy cross (its spin and
  // watchdog stopped with the screen) goes too.
  if (request_ && ctx_.http) ctx_.http->cancel(*request_);
  request_.reset();
  hideBusy();
  // Must come before the next showing: the fades and the timer that would have finished the list
  // belong to the screen that is going away.
  settleList();
  removeField();
  dialog_->isVisible = false;
  dialogShown_ = false;
  if (ctx_.sound) ctx_.sound->stopAll();
}

// ---- GIVE: the selection lists ----

void SceneBackres::give() {
  const MyData& d = ctx_.mydata;
  const auto scales = d.scalelibrary.customscales();
  const auto routines = d.routinelibrary.customroutines();
  // A library may hand out no list at all or an empty one; both count as having none.
  const bool noScales = !scales || scales->empty(), noRoutines = !routines || routines->empty();
  if (noScales && noRoutines) {
    if (ctx_.native)
      ctx_.native->showAlert("Oops...", "You haven't created any custom scales or routines yet!", {"OK"});
    return;
  }
  // Cleared on every start, so that a choice made in an earlier round cannot claim a file this
  // round has not written.
  routinesChosen_ = scalesChosen_ = false;
  if (!noRoutines) openList(ListMode::Routines, std::vector<RowState>(routines->size(), RowState::Selected));
  else addSelectedRoutines();
}

// Saves the rows chosen in the open list to the temporary file of that kind. Row numbers start at
// 1, so rows 1 and 3 read entries 0 and 2. With nothing chosen it returns false and writes no
// file, and the caller leaves its flag down. The caller makes sure that selection_ belongs to
// `mode` and that the library has a list, because the pointer is not tested here.
bool SceneBackres::writeChosen(ListMode mode) {
  const MyData& d = ctx_.mydata;
  nlohmann::json list = nlohmann::json::array();
  const std::vector<int> rows = selection_.chosen();
  if (mode == ListMode::Routines) {
    const auto routines = d.routinelibrary.customroutines();
    for (int r : rows) list.push_back(toJson((*routines)[size_t(r - 1)].shared()));
    if (list.empty()) return false;
    ctx_.store.save(kTempRoutinesFile, list);
  } else {
    const auto scales = d.scalelibrary.customscales();
    for (int r : rows) list.push_back(toJson((*scales)[size_t(r - 1)].shared()));
    if (list.empty()) return false;
    ctx_.store.save(kTempScalesFile, list);
  }
  return true;
}

// Reached from the list's button and also straight from give() when there are no custom routines.
// In the second case no list is open, so the choosing step is skipped and the scale list comes
// first.
void SceneBackres::addSelectedRoutines() {
  const MyData& d = ctx_.mydata;
  std::vector<RoutineRecord> chosen;
  if (listOpen_ && mode_ == ListMode::Routines) {
    const auto routines = d.routinelibrary.customroutines();
    // The records are copied now, because openList() below replaces selection_ and the scale rows
    // still depend on which routines were picked.
    for (int r : selection_.chosen()) chosen.push_back((*routines)[size_t(r - 1)]);
    if (writeChosen(ListMode::Routines)) routinesChosen_ = true;
  }
  const auto scales = d.scalelibrary.customscales();
  // Tested before the alert below, so a singer who has custom scales may pass the routine list
  // with nothing selected and share scales alone.
  if (scales && !scales->empty()) {
    if (listOpen_) closeSelectionList();
    std::vector<RowState> rows = routinesChosen_ ? scaleRowsFor(*scales, chosen)
                                                 : std::vector<RowState>(scales->size(), RowState::Selected);
    openList(ListMode::Scales, std::move(rows));
    return;
  }
  if (!routinesChosen_) {
    if (ctx_.native) ctx_.native->showAlert("Oops!", "Select at least one routine to share.", {"OK"});
    return;
  }
  // There are no custom scales, so the next step finds the routine list still open, writes no
  // scales, closes the list and goes on to the name.
  addSelectedScales();
}

void SceneBackres::addSelectedScales() {
  const auto scales = ctx_.mydata.scalelibrary.customscales();
  if (scales && !scales->empty() && listOpen_ && mode_ == ListMode::Scales && writeChosen(ListMode::Scales))
    scalesChosen_ = true;
  // One kind is enough: two routines and no scale pass, as does one scale without routines. Only a
  // round with neither stops here, with the list still open for another try.
  if (!routinesChosen_ && !scalesChosen_) {
    if (ctx_.native) ctx_.native->showAlert("Oops!", "Select at least one scale to share.", {"OK"});
    return;
  }
  if (listOpen_) closeSelectionList();
  openNamingDialog();
}

void SceneBackres::openList(ListMode mode, std::vector<RowState> rows) {
  Runtime& rt = ctx_.rt;
  mode_ = mode;
  selection_ = Selection(std::move(rows));
  listTitle_->setText(mode == ListMode::Routines ? "Select Routines:" : "Select Scales:");
  listButton_->setLabel(mode == ListMode::Routines ? "ADD SELECTED ROUTINES" : "ADD SELECTED SCALES");
  listOpen_ = true;
  list_->isVisible = true;
  view().toFront(list_.get());
  // When the scale list follows the routine list, closeSelectionList() has just started fading
  // these same parts to 0. Those fades must stop before the new ones begin.
  for (auto& part : list_->children()) rt.tweens().cancel(part.get());
  // Needs mode_ and selection_ as set above, and has to run before the fade: it ends in
  // setBoxPicture(), which cancels the select-all box's tween and gives the box its full opacity.
  drawRows();
  // Every part fades in to its own opacity (the select-all box may be dimmed).
  for (auto& part : list_->children()) {
    part->alpha = 0;
    tween(part, {.alpha = listPartAlpha(part), .time = 300});
  }
  // The first time, the list jumps to its end and then scrolls back to the top.
  if (!listShownOnce_) {
    listShownOnce_ = true;
    rowsView_->scrollToEnd();
    startTimer(50, [this](const TimerEvent&) { rowsView_->scrollToTop(350); });
  } else {
    rowsView_->scrollToTop();
  }
}

float SceneBackres::listPartAlpha(const DisplayPtr& part) const {
  // The one place that knows each part's resting opacity. The fade-in, settleList() and
  // setBoxPicture() all ask it, so they end on the same value.
  if (part == selectAll_) return selection_.boxDimmed() ? 0.35f : 1.f;
  return part == listBackdrop_ || part == listFrame_ ? kListAlpha : 1.f;
}

// The screen hid while the list faded: a closed list is gone, an open one
// shows in full, as their fades would have left them.
void SceneBackres::settleList() {
  list_->isVisible = listOpen_;
  if (listOpen_)
    for (auto& part : list_->children()) part->alpha = listPartAlpha(part);
}

void SceneBackres::setBoxPicture() {
  const char* picture = selection_.look() == BoxLook::Checked     ? "graphic/checkon.png"
                        : selection_.look() == BoxLook::Unchecked ? "graphic/checkoff.png"
                                                                  : "graphic/checkmid.png";
  selectAll_->path = picture;
  // A tap during the fade-in changes the opacity the box should end on. A tween left running would
  // go on to the old one.
  ctx_.rt.tweens().cancel(selectAll_.get());
  selectAll_->alpha = listPartAlpha(selectAll_);
}

void SceneBackres::drawRows() {
  Runtime& rt = ctx_.rt;
  const MyData& d = ctx_.mydata;
  ScrollContent& content = rowsView_->content();
  // The rows are built anew after every tap rather than changed in place, so their look always
  // follows selection_.
  content.removeAll();
  std::vector<std::string> names;
  if (mode_ == ListMode::Routines) {
    if (auto r = d.routinelibrary.customroutines())
      for (const auto& x : *r) names.push_back(x.name);
  } else if (auto s = d.scalelibrary.customscales()) {
    for (const auto& x : *s) names.push_back(x.name);
  }
  const float rowH = 0.09f * H_, w = rowsView_->frameWidth();
  // Names and row states are matched by position, so selection_ must have been made from the same
  // library list in the same order. The loop ends with the shorter of the two.
  for (size_t i = 0; i < names.size() && i < selection_.rows().size(); ++i) {
    const int row = int(i) + 1;
    const RowState state = selection_.rows()[i];
    // With H_ = 600 a row is 54 high, so the third row (i = 2) runs from 108 to 162 with its
    // middle at 135.
    const float top = float(i) * rowH, mid = top + rowH / 2;
    // The whole row takes the tap, so it is easy to hit.
    auto hit = newRect(content, w / 2, mid, w, rowH);
    // The rectangle paints nothing, so it has to be marked as hit-testable to receive taps.
    hit->fill = Paint::none();
    hit->isHitTestable = true;
    hit->addTapListener([this, row](const TapEvent&) {
      tapRow(row);
      return true;
    });
    auto box = newImage(content, state == RowState::Unselected ? "graphic/checkoff.png" : "graphic/checkon.png", 18, mid,
                        24, 24);
    // A required row shows the same tick as a selected one; the half opacity is what tells them
    // apart.
    if (state == RowState::Required) box->alpha = 0.5f;
    auto number = rt.newText(content, std::to_string(row) + ".", 40, mid, theme::kBoldFont, 15, 0, TextAlign::Left);
    number->setAnchor(0, 0.5f);
    number->setFillColor(theme::brightGold());
    const Color nameColor = state == RowState::Unselected ? theme::brightGold() : theme::white();
    const float nameAlpha = state == RowState::Unselected ? 0.6f : 1.f;
    auto label = rt.newText(content, "NAME:", 72, mid - 9, theme::kFont, 12, 0, TextAlign::Left);
    label->setAnchor(0, 0.5f);
    label->setFillColor(nameColor);
    label->alpha = nameAlpha;
    // A wide name is set smaller, and cut only when even that is too wide.
    const float room = w - 72 - 8;
    // Starts at 15 and goes down by 1 while the name is too wide. It stops at 11 without measuring
    // again, and fitToWidth() deals with a name that is still too long.
    float nameSize = 15;
    while (nameSize > 11 && rt.textMetrics().width(theme::kBoldFont, nameSize, names[i]) > room) nameSize -= 1;
    auto name = rt.newText(content, fitToWidth(rt.textMetrics(), names[i], theme::kBoldFont, nameSize, room), 72,
                           mid + 9, theme::kBoldFont, nameSize, 0, TextAlign::Left);
    name->setAnchor(0, 0.5f);
    name->setFillColor(nameColor);
    name->alpha = nameAlpha;
    auto divider = newRect(content, w / 2, top + rowH - 0.5f, w - 8, 1);
    divider->setFillColor(theme::white(0.2f));
  }
  setBoxPicture();
}

void SceneBackres::tapRow(int row) {
  selection_.tapRow(row);
  drawRows();
}

void SceneBackres::tapSelectAll() {
  // The dimmed box keeps its tap listener, so a tap on it has to be turned away here.
  if (selection_.boxDimmed()) return;
  selection_.tapBox();
  drawRows();
}

void SceneBackres::closeSelectionList() {
  if (!listOpen_) return;
  // Falls at once, although the list stays in sight for another 100 ms: the back key and the add
  // buttons treat it as closed from now on.
  listOpen_ = false;
  rowsView_->content().removeAll();
  for (auto& part : list_->children()) {
    ctx_.rt.tweens().cancel(part.get());
    tween(part, {.alpha = 0.f, .time = 100});
  }
  // openList() may have opened the next list within these 100 ms, on the same group. The flag is
  // therefore read when the timer fires, or the scale list would vanish right after the routine
  // list closed.
  startTimer(100, [this](const TimerEvent&) {
    if (!listOpen_) list_->isVisible = false;
  });
}

// ---- the dialog layer ----

void SceneBackres::showDialogLayer(const std::string& prompt) {
  // The naming dialog, the code entry and the share code display all use one group. This sets it
  // up for text entry: it stops fades left over from the code display and hides the code and the
  // share buttons. The busy layer goes in front last, so that it covers the dialog when it is
  // shown.
  Runtime& rt = ctx_.rt;
  dialogShown_ = true;
  dialog_->isVisible = true;
  view().toFront(dialog_.get());
  view().toFront(busyGroup_.get());
  for (auto& part : dialog_->children()) rt.tweens().cancel(part.get());
  dialogLayer_->setFillColor(theme::black());
  dialogLayer_->alpha = kDialogAlpha;
  prompt_->setText(prompt);
  prompt_->alpha = 1;
  closeMark_->isVisible = true;
  closeMark_->alpha = 1;
  codeText_->isVisible = false;
  for (auto& b : shareButtons_) b->isVisible = false;
}

void SceneBackres::openField(const std::string& text) {
  // Keeps to one field at a time. Without the native layer no new field is made and field_ stays
  // empty, so callers test it before attaching their handlers.
  removeField();
  if (!ctx_.native) return;
  field_ = ctx_.native->newTextField(*dialog_, W_ / 2, 0.22f * H_ + 56, W_ - 60, 44);
  field_->setText(text);
  field_->selectAll();
  field_->focus();
}

void SceneBackres::removeField() {
  if (!field_) return;
  // The keyboard loses its focus while the field still exists. Clearing field_ afterwards also
  // matters: receive() takes a set field_ to mean that an entry is already open.
  if (ctx_.native) ctx_.native->setKeyboardFocus(nullptr);
  field_->removeSelf();
  field_.reset();
}

void SceneBackres::alertAboutInput(const std::string& message) {
  // The navy backdrop marks the rejected input until the alert is answered. Callers have checked
  // ctx_.native. The field is tested again in the callback, since the dialog may have closed in
  // the meantime.
  dialogLayer_->setFillColor(theme::navy());
  ctx_.native->showAlert("Error", message, {"OK"}, guarded([this](int) {
                           dialogLayer_->setFillColor(theme::black());
                           if (field_) field_->focus();
                         }));
}

void SceneBackres::openNamingDialog() {
  dialogKind_ = DialogKind::Naming;
  showDialogLayer("Name Your Collection:");
  openField(kCollectionSuggestion);
  if (!field_) return;
  field_->onEditing = [](TextField& f, const TextEditEvent&) {
    // The limit is in bytes, not letters. Text within it is left alone, so setting the text from
    // inside the field's own edit handler does not go on without end.
    if (f.text().size() > NameDialog::kMaxNameBytes) f.setText(NameDialog::cutToLength(f.text()));
  };
  field_->onSubmitted = [this](TextField& f) { submitCollectionName(f.text()); };
}

void SceneBackres::submitCollectionName(const std::string& name) {
  // busy_ turns away a second submit while the first upload is still running.
  if (busy_ || !ctx_.native) return;
  if (const std::string problem = NameDialog::problemWith(name); !problem.empty()) {
    alertAboutInput(problem);
    return;
  }
  // Kept beyond the dialog, because the mail and Facebook links name the collection after the code
  // has arrived.
  collectionName_ = name;
  ctx_.native->setKeyboardFocus(nullptr);  // the field stays
  showBusy();
  if (ctx_.http) request_ = uploadCollection(client(), name, scalesChosen_, routinesChosen_, hooks());
}

// Puts the shared group back to rest: fades, pulse, field and visibility. It also deletes both
// temporary files, which ends the current round of giving, so a new upload has to start from
// give(). collectionName_ and code_ are left as they are, since showShareCode() calls this first
// and the share buttons need them afterwards.
void SceneBackres::closeDialog() {
  Runtime& rt = ctx_.rt;
  for (auto& part : dialog_->children()) rt.tweens().cancel(part.get());
  for (auto& b : shareButtons_) rt.tweens().cancel(b.get());
  rt.cancelTimer(pulseTimer_);
  removeField();
  dialog_->isVisible = false;
  dialogShown_ = false;
  dialogKind_ = DialogKind::None;
  codeText_->isVisible = false;
  for (auto& b : shareButtons_) b->isVisible = false;
  ctx_.store.remove(kTempScalesFile);
  ctx_.store.remove(kTempRoutinesFile);
}

// ---- the share code ----

void SceneBackres::playAlertSound() {
  if (!ctx_.sound) return;
  // The old handle is given back before a new one is loaded, so no more than one is held.
  if (alertSound_) ctx_.sound->release(*alertSound_);  // stops it too
  alertSound_ = ctx_.sound->load(kAlertSound);
  ctx_.sound->play(*alertSound_);
}

void SceneBackres::showShareCode(const std::string& code) {
  Runtime& rt = ctx_.rt;
  // Removes the naming field and any earlier pulse before the same group is dressed for the code.
  closeDialog();
  code_ = code;
  if (ctx_.toast) ctx_.toast->showToast("Code copied to clipboard!", ToastOptions{"normal", "bottom"});
  if (ctx_.native) ctx_.native->copyToClipboard(code);
  playAlertSound();
  dialogKind_ = DialogKind::ShareCode;
  dialogShown_ = true;
  dialog_->isVisible = true;
  view().toFront(dialog_.get());
  dialogLayer_->setFillColor(theme::black());
  dialogLayer_->alpha = 0;
  tween(dialogLayer_, {.alpha = kDialogAlpha, .time = 300});
  closeMark_->isVisible = true;
  closeMark_->alpha = 0;
  tween(closeMark_, {.alpha = 1.f, .time = 300});
  prompt_->setText("YOUR SHARE CODE:");
  prompt_->alpha = 0;
  tween(prompt_, {.alpha = 1.f, .time = 300});
  codeText_->setText("- " + code + " -");
  codeText_->isVisible = true;
  codeText_->alpha = 0;
  tween(codeText_, {.alpha = 1.f, .time = 400});
  for (auto& b : shareButtons_) {
    b->isVisible = true;
    b->alpha = 0;
    // Closing the dialog in the middle of a pulse can leave a button anywhere between 1 and 1.1.
    // The size is reset together with enlarged_, so the first pulse grows from 1.
    b->xScale = b->yScale = 1;
    tween(b, {.alpha = 1.f, .time = 200});
  }
  enlarged_ = false;
  rt.cancelTimer(pulseTimer_);
  // Waits out the buttons' 200 ms fade, pulses once at once and then repeats every kPulseMs.
  // pulseTimer_ first holds the delay and then the repeating timer, so one cancel stops whichever
  // is pending.
  pulseTimer_ = startTimer(200, [this](const TimerEvent&) {
    pulseTimer_ = startTimer(kPulseMs, [this](const TimerEvent&) { pulseShareButtons(); }, 0);
    pulseShareButtons();
  });
}

void SceneBackres::pulseShareButtons() {
  // The buttons are shown and hidden together, so the first one speaks for all. Once they are
  // hidden, the timer ends itself.
  if (!shareButtons_[0]->isVisible) {
    ctx_.rt.cancelTimer(pulseTimer_);
    return;
  }
  enlarged_ = !enlarged_;
  const float scale = enlarged_ ? 1.1f : 1.f;
  for (auto& b : shareButtons_) tween(b, {.xScale = scale, .yScale = scale, .time = kPulseTweenMs});
}

void SceneBackres::shareCollection(ShareWay way) {
  if (!ctx_.native) return;
  const Settings& s = ctx_.settings;
  switch (way) {
    case ShareWay::Mail: ctx_.native->openUrl(shareMailLink(s, collectionName_, code_)); break;
    case ShareWay::Facebook: ctx_.native->openUrl(shareFacebookLink(s, collectionName_, code_)); break;
    case ShareWay::Twitter: ctx_.native->openUrl(shareTweetLink(s, code_)); break;
  }
}

// ---- RECEIVE ----

void SceneBackres::receive() {
  // A field already on screen means that an entry is open, so a second tap must not start another.
  if (field_) return;
  dialogKind_ = DialogKind::Code;
  showDialogLayer("Enter a share code:");
  openField("");
  if (!field_) return;
  field_->onEditing = [](TextField& f, const TextEditEvent&) {
    const std::string kept = filterShareCode(f.text());
    // Written back only when the filter changed something, so the handler comes to rest once the
    // text passes through as it is.
    if (kept != f.text()) f.setText(kept);
  };
  field_->onSubmitted = [this](TextField&) { submitShareCode(); };
}

void SceneBackres::submitShareCode() {
  if (busy_ || !field_ || !ctx_.native) return;
  const std::string code = field_->text();
  // Checked before the busy layer goes up, so a code that is refused here costs no request and
  // leaves the field ready for correction.
  if (const std::string problem = shareCodeProblem(code); !problem.empty()) {
    alertAboutInput(problem);
    return;
  }
  ctx_.native->setKeyboardFocus(nullptr);
  showBusy();
  if (ctx_.http) request_ = fetchCollection(client(), code, hooks());
}

void SceneBackres::confirmImport(const ShareFields& fields) {
  const std::string message = "Add data to TRILLORA?\n\nCollection Name: " + shownCollectionName(fields.name) +
                              "\nCustom Scales: (" +
                              std::to_string(countRecords(fields.scales)) + ")\nCustom Routines: (" +
                              std::to_string(countRecords(fields.routines)) + ")";
  // The fields are captured by value, because the answer comes after this call has returned.
  // Button 0 is YES and anything else counts as no. Nothing is imported before that, and both
  // branches end the busy state, importReceived() doing it for YES.
  ctx_.native->showAlert("Are You Sure?", message, {"YES", "NO"}, guarded([this, fields](int button) {
                           closeDialog();
                           if (button == 0) importReceived(fields);
                           else hideBusy();
                         }));
}

void SceneBackres::importReceived(const ShareFields& fields) {
  MyData& d = ctx_.mydata;
  const ImportResult r = importCollection(d, ctx_.store, fields.scales, fields.routines);
  hideBusy();
  if (r.refused) {
    if (ctx_.native)
      ctx_.native->showAlert("Oops...",
                             "This collection could not be read, so nothing was added. Ask for a new share code.",
                             {"OK"});
    return;
  }
  const ImportReport report = importReport(fields.name, r);
  // Holds only when something was lost and nothing was added. With 3 scales added and 1 lost the
  // method goes on, reports both and leaves for the list.
  if (r.anyLost() && !r.anyAdded()) {
    // Nothing new anywhere: the singer stays here, and nothing stored changed.
    if (ctx_.native) ctx_.native->showAlert(report.title, report.message, {"OK"});
    return;
  }
  playAlertSound();
  if (ctx_.native) ctx_.native->showAlert(report.title, report.message, {"OK"});
  // From here the back key is blocked, so it cannot interfere with the change of screen;
  // willAppear() lifts the block.
  leaving_ = true;
  // The screens are discarded before goTo(), the two possible destinations among them, so that
  // none comes back as it was before the import.
  for (auto name : {scene::scenesplash.name, scene::sceneopt.name, scene::sceneoptalt.name, scene::sceneroutines.name,
                    scene::sceneswype.name, scene::scenecreate.name, scene::sceneintro.name, scene::scenebackres.name})
    discard(name);
  // Onto the list that received something.
  if (r.routinesAdded > 0 || (r.routinesReceived && r.scalesAdded == 0)) {
    // One routine and five scales added lead here, and so do routines received with nothing added
    // of either kind. Routines received but none added, with two scales added, lead to the scales.
    // The size is read after the import and so counts the new entries.
    goTo(scene::sceneroutines, RoutineListArgs{.justcreatedaroutine = d.routinelibrary.size()}, transition::open);
  } else {
    goTo(scene::sceneopt, ScalePickerArgs{.justcreatedascale = d.scalelibrary.size()}, transition::open);
  }
}

// ---- the busy indicator ----

void SceneBackres::showBusy() {
  Runtime& rt = ctx_.rt;
  busy_ = true;
  busyGroup_->isVisible = true;
  view().toFront(busyGroup_.get());
  // 1800 degrees are five full turns, spread over the watchdog's whole time, so the crosses keep
  // turning against each other for as long as the layer can be up.
  for (auto [cross, turn] : {std::pair{cross1_, 1800.f}, std::pair{cross2_, -1800.f}}) {
    rt.tweens().cancel(cross.get());
    cross->rotation = 0;
    tween(cross, {.rotation = turn, .time = kWatchdogMs});
  }
  // A watchdog left from an earlier request would otherwise lift this layer too soon. The new one
  // only ends the busy state; it does not cancel request_.
  clock().cancel(watchdog_);
  watchdog_ = startTimer(kWatchdogMs, [this](const TimerEvent&) { hideBusy(); });
}

void SceneBackres::hideBusy() {
  Runtime& rt = ctx_.rt;
  // May be called when nothing is busy, as willDisappear() does: each step then leaves things as
  // they are.
  clock().cancel(watchdog_);
  busy_ = false;
  busyGroup_->isVisible = false;
  rt.tweens().cancel(cross1_.get());
  rt.tweens().cancel(cross2_.get());
}

// ---- leaving ----

void SceneBackres::leaveSharingCenter() {
  discard(scene::sceneopt.name);
  goTo(scene::scenesplash, transition::back);
}

// Dereferences both the HTTP client and the native layer, so callers test the two pointers first.
ShareClient SceneBackres::client() { return ShareClient{ctx_, *ctx_.http, *ctx_.native}; }

SharingScreenHooks SceneBackres::hooks() {
  SharingScreenHooks h;
  h.hideBusy = guarded([this] { hideBusy(); });
  h.showShareCode = guarded([this](const std::string& code) { showShareCode(code); });
  h.confirmImport = guarded([this](const ShareFields& f) { confirmImport(f); });
  // Takes the field as it is now, so hooks() has to be called after openField() and before the
  // dialog closes.
  h.textField = field_;
  return h;
}

}  // namespace trillora
