#include "screens/sceneoptalt.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "app/textlayout.h"
#include "app/theme.h"
#include "catalogue/scales.h"
#include "catalogue/voices.h"
#include "platform/audio/sound.h"
#include "platform/native/native.h"

namespace trillora {

const char* const SceneOptAlt::kDefaultName = "My Routine";

namespace {
const char* kHelpParagraph =
    "Select a scale, the b.p.m. (speed) and the base (start note), then tap 'ADD TO ROUTINE' and pick the sound you "
    "want to sing it on. Repeat this to add as many scales as you like, in the order you want to sing them. Tap the "
    "edit bubble at the top at any time to view and edit what you have added so far.";
const char* kEmptyMessage = "Routine must contain at least 1 scale.";
const char* kNamePrompt = "New Routine Name:";
const char* kNoSoundFallback = "lip_bubbles";
constexpr float kBubbleWidth = 232, kBubbleHeight = 26, kBubbleTextSize = 12, kIconSize = 24;
constexpr float kButtonWidth = 92, kButtonGap = 6;
constexpr float kDialogWidth = 320, kListWidth = 280, kSoundRowHeight = 40;
constexpr float kPromptSize = 24;

float bubbleTop(float contourTop) { return contourTop + 6; }

std::string lowerCase(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

SceneOptAlt::SceneOptAlt(AppContext& ctx) : ScreenWith(ctx) {}

SceneOptAlt::~SceneOptAlt() {
  ctx_.rt.cancelTimer(blinkTimer_);
  releaseSungSample();
}

std::string SceneOptAlt::stepLine(const std::string& scaleName, int bpm, const std::string& keyName) {
  return scaleName.substr(0, RoutineDetails::kScaleNameChars) + " | " + std::to_string(bpm) + " bpm | " + keyName;
}

// ---- building ----

void SceneOptAlt::build() {
  Runtime& rt = ctx_.rt;
  Group& v = view();
  const float W = rt.contentWidth(), H = rt.contentHeight();

  auto bg = newRect(v, W / 2, H / 2, W, H);
  bg->fill = theme::pickerSky();
  const TitleBar title = buildTitleBar(rt, v);
  const float titleH = title.height;

  ScalePicker::Options po;
  po.top = titleH;
  po.dotsTop = bubbleTop(titleH) + kBubbleHeight + 2;  // the routine bubble stands over the contour's top
  panel_ = std::make_unique<ScalePicker>(ctx_, v, po);
  buildBubble(titleH, panel_->headingsTop());
  buildBottomRow(panel_->bottom());

  // The back key: while saved nothing; then the details panel, the sound
  // dialog, the name dialog, the help pop-up, and last the questions.
  addBackLayer([this] { return saving_; }, [] {});
  addBackLayer([this] { return details_ && details_->isOpen(); }, [this] { closeRoutineDetails(); });
  addBackLayer([this] { return soundOpen_; }, [this] { closeSoundDialog(); });
  addBackLayer([this] { return nameDialog_ && nameDialog_->isOpen(); }, [this] { closeNameDialog(); });
  addHelp({"Make your own!", kHelpParagraph, "creating routines", "/vidcustomroutines/",
           &SingerProfile::createroutinehelp},
          title);

  // The layers, from the bottom: the "ADDED!" flash, the black layer of the
  // sound dialog and of the saved message, the name dialog, the sound dialog,
  // the details panel; the help pop-up stays above them all.
  buildFlash();
  layer_ = newRect(v, W / 2, H / 2, W, H);
  layer_->isVisible = false;
  layer_->swallowTouches();
  layer_->fill = Paint::solid(theme::black(kLayerAlpha));
  savedPrompt_ = rt.newText(v, "", W / 2, 0.25f * H, theme::kBoldFont, kPromptSize, W - 40, TextAlign::Center);
  savedPrompt_->isVisible = false;
  nameDialog_ = std::make_unique<NameDialog>(
      ctx_, v, NameDialogSpec{kNamePrompt, kDefaultName, [this](const std::string& name) { saveNewRoutine(name); }});
  buildSoundDialog();
  details_ = std::make_unique<RoutineDetails>(ctx_, v);
  v.toFront(&help()->group());
}

void SceneOptAlt::buildBubble(float top, float bottom) {
  Runtime& rt = ctx_.rt;
  Group& v = view();
  const float W = rt.contentWidth();
  const float y = bubbleTop(top) + kBubbleHeight / 2;
  bubble_ = newGroup(v);
  bubble_->name = "routineBubble";
  bubble_->x = W / 2 - kIconSize / 2 - 4;
  bubble_->y = y;
  bubbleBox_ = newRoundedRect(*bubble_, 0, 0, kBubbleWidth, kBubbleHeight, kBubbleHeight / 2);
  bubbleBox_->fill = Paint::solid(theme::navy());
  bubbleBox_->setStrokeColor(theme::brightGold());
  bubbleBox_->strokeWidth = 1.5f;
  bubbleText_ = rt.newText(*bubble_, "", 0, 0, theme::kBoldFont, kBubbleTextSize, 0, TextAlign::Center);
  bubbleIcon_ = newImage(v, "graphic/edit.png", bubble_->x + kBubbleWidth / 2 + 6 + kIconSize / 2, y, kIconSize,
                         kIconSize);
  // Anywhere on the contour, the bubble included, opens the details panel.
  auto area = newRect(v, W / 2, (top + bottom) / 2, W, std::max(1.f, bottom - top));
  area->fill = Paint::none();
  area->isHitTestable = true;
  area->name = "contourArea";
  // By its own touches: a tap that ends here after beginning on a dialog
  // (which closed meanwhile) is not one on the contour.
  area->addTouchListener([this, began = std::make_shared<int>(-1)](const TouchEvent& e) {
    if (e.phase == TouchPhase::Began) *began = e.id;
    if (e.phase == TouchPhase::Ended && *began == e.id && std::abs(e.x - e.xStart) < 10 &&
        std::abs(e.y - e.yStart) < 10)
      openRoutineDetails();
    if (e.phase == TouchPhase::Ended || e.phase == TouchPhase::Cancelled) *began = -1;
    return true;
  });
}

void SceneOptAlt::buildBottomRow(float top) {
  Runtime& rt = ctx_.rt;
  Group& v = view();
  const float H = rt.contentHeight();
  const float rowY = (top + H) / 2;
  const float h = std::clamp(H - top - 10, 36.f, 48.f);

  buildIconButton(rt, v,
                  {.image = "graphic/back.png",
                   .x = 28,
                   .y = rowY,
                   .size = 40,
                   .imageSize = 36,
                   .tapWidth = 52,
                   .tapHeight = 52,
                   .onTap = [this] { backButton(); }});

  auto action = [&](const char* label, const char* second, float x, Paint fill, std::function<void()> onTap) {
    Button::Options o = pillOptions({.label = label, .x = x, .y = rowY, .width = kButtonWidth, .height = h,
                                     .fontSize = 16, .fill = fill, .cornerRadius = 12, .onTap = std::move(onTap)});
    std::shared_ptr<Text> line;
    if (second) {
      o.labelOffset = {0, -8};
      auto b = Button::create(rt, v, o);
      line = rt.newText(*b, second, 0, 10, theme::kFont, 12, 0, TextAlign::Center);
      return std::make_pair(b, line);
    }
    return std::make_pair(Button::create(rt, v, o), line);
  };
  const float left = 58 + kButtonWidth / 2;
  action("PREVIEW", nullptr, left, theme::blueButton(), [this] {
    if (!saving_) panel_->preview();
  });
  action("ADD TO", "routine", left + kButtonWidth + kButtonGap, theme::goldButton(), [this] { addToRoutine(); });
  auto saveParts =
      action("S A V E", "routine", left + 2 * (kButtonWidth + kButtonGap), theme::blueButton(), [this] { save(); });
  saveButton_ = saveParts.first;
  saveSecondLine_ = saveParts.second;
}

void SceneOptAlt::buildFlash() {
  Runtime& rt = ctx_.rt;
  const float W = rt.contentWidth(), H = rt.contentHeight();
  flash_ = newGroup(view());
  auto g = newRect(*flash_, W / 2, H / 2, W, H);
  g->fill = Paint::gradient(theme::highlightGold(0.9f), theme::clear());
  auto word = rt.newText(*flash_, "ADDED!", W / 2, H * 0.4f, theme::kBoldFont, 44, 0, TextAlign::Center);
  word->setFillColor(theme::white());
  flash_->isVisible = false;
}

void SceneOptAlt::buildSoundDialog() {
  Runtime& rt = ctx_.rt;
  const float W = rt.contentWidth(), H = rt.contentHeight();
  const float top = 0.04f * H, bottom = H - 0.04f * H;
  soundGroup_ = newGroup(view());
  soundGroup_->isVisible = false;
  Group& g = *soundGroup_;
  auto panel = newRoundedRect(g, W / 2, H / 2, kDialogWidth, bottom - top, 14);
  panel->fill = Paint::solid(theme::panelBlue());
  panel->setStrokeColor(theme::panelGold());
  panel->strokeWidth = 2;

  buildIconButton(rt, g,
                  {.image = "graphic/x.png",
                   .x = W / 2 + kDialogWidth / 2 - 24,
                   .y = top + 24,
                   .size = 28,
                   .imageSize = 28,
                   .tapWidth = 44,
                   .tapHeight = 44,
                   .onTap = [this] { closeSoundDialog(); }});

  const float lineH = rt.textMetrics().lineHeight(theme::kFont, 14);
  soundText_ = newGroup(g);
  soundText_->x = W / 2;
  soundText_->y = top + 14 + 2.5f * lineH;

  // The 23 sounds; a holder at the list's middle, so the list springs from it.
  const float listTop = top + 24 + 5 * lineH, listBottom = bottom - 92;
  auto holder = newGroup(g);
  holder->name = "soundListHolder";
  holder->x = W / 2;
  holder->y = listTop;
  TableView::Options lo;
  lo.x = -kListWidth / 2;
  lo.y = 0;
  lo.width = kListWidth;
  lo.height = std::max(kSoundRowHeight, listBottom - listTop);
  lo.rowHeight = kSoundRowHeight;
  lo.lineColor = theme::listLine();
  lo.onRowRender = [this](TableView::Row& row) { renderSoundRow(row); };
  lo.onRowTouch = [this](const TableView::RowTouchEvent& e) {
    using Phase = TableView::RowTouchEvent::Phase;
    if (e.phase == Phase::Tap || e.phase == Phase::Release) tapSoundRow(e.row);
  };
  soundList_ = TableView::create(rt, *holder, lo);
  const int n = int(ctx_.mydata.sounds.size());
  for (int r = 1; r <= n; ++r) soundList_->insertRow();
  setRowTints();

  Button::Options ref;
  ref.x = W / 2;
  ref.y = bottom - 64;
  ref.width = 180;
  ref.height = 30;
  ref.cornerRadius = 15;
  ref.fill = theme::blueButton();
  ref.label = "sound reference";
  ref.font = theme::kBoldFont;
  ref.fontSize = 13;
  ref.onTap = [this] { openSoundReference(); };
  Button::create(rt, g, ref);

  // The foot: the edit icon and a counter bubble, both open the details panel.
  dialogBubble_ = newGroup(g);
  dialogBubble_->x = W / 2 + kIconSize / 2 + 4;
  dialogBubble_->y = bottom - 24;
  auto box = newRoundedRect(*dialogBubble_, 0, 0, kBubbleWidth, kBubbleHeight, kBubbleHeight / 2);
  box->fill = Paint::solid(theme::navy());
  box->setStrokeColor(theme::brightGold());
  box->strokeWidth = 1.5f;
  dialogBubbleText_ = rt.newText(*dialogBubble_, "", 0, 0, theme::kBoldFont, kBubbleTextSize, 0, TextAlign::Center);
  box->addTapListener([this](const TapEvent&) {
    openRoutineDetails();
    return true;
  });
  buildIconButton(rt, g,
                  {.image = "graphic/edit.png",
                   .x = dialogBubble_->x - kBubbleWidth / 2 - 6 - kIconSize / 2,
                   .y = dialogBubble_->y,
                   .size = kIconSize,
                   .imageSize = kIconSize,
                   .tapWidth = 40,
                   .tapHeight = 40,
                   .onTap = [this] { openRoutineDetails(); }});
}

void SceneOptAlt::setRowTints() {
  const int n = soundList_->numRows();
  const Color base = theme::blue();
  for (int r = 1; r <= n; ++r) {
    const float f = n > 1 ? float(r - 1) / float(n - 1) : 0;
    soundList_->setRowTint(r, r == pendingRow_ ? theme::highlightGold()
                                               : Color::rgb(base.r, base.g, base.b, 0.15f + 0.55f * f));
  }
}

void SceneOptAlt::renderSoundRow(TableView::Row& row) {
  const auto& sounds = ctx_.mydata.sounds;
  if (row.index < 1 || row.index > int(sounds.size())) return;
  const bool pending = row.index == pendingRow_;
  auto t = ctx_.rt.newText(row.group, pending ? "tap again to confirm" : sounds[size_t(row.index - 1)],
                           row.width / 2, row.height / 2, theme::kBoldFont, 16, 0, TextAlign::Center);
  t->setFillColor(pending ? theme::inkNavy() : theme::white());
}

// ---- appearing and leaving ----

void SceneOptAlt::didAppear() {
  if (soundRefMark_) {
    // Back from the sound reference: everything as it was.
    soundRefMark_ = false;
    return;
  }
  freshStart();
}

void SceneOptAlt::freshStart() {
  Runtime& rt = ctx_.rt;
  const MyData& d = ctx_.mydata;
  blink();
  // A copy, so that leaving without saving leaves the stored routine as it is.
  editing_ = 0;
  work_ = RoutineRecord{};
  if (auto r = args().passroutineindex; r && isCustomRoutine(d, *r)) {
    editing_ = *r;
    work_ = libraryRoutines(d)[size_t(*r - 1)];
    work_.hash.reset();
  }
  saveSecondLine_->setText(editing_ ? "changes" : "routine");
  panel_->start();
  pendingRow_ = 0;
  pending_.reset();
  setBubbleCount();
  for (const DisplayPtr& o : {DisplayPtr(bubble_), DisplayPtr(bubbleIcon_)})
    rt.transitionFrom(o, {.xScale = 0.1f, .yScale = 0.1f, .time = kBubbleGrowMs});
  flash_->isVisible = false;
  soundGroup_->isVisible = false;
  soundOpen_ = false;
  showLayer(false);
  soundList_->scrollToEnd();
  openHelpIfFirstVisit();
}

void SceneOptAlt::willDisappear() {
  Runtime& rt = ctx_.rt;
  if (soundRefMark_) {
    // A visit to the sound reference is no real leave: only the sound stops.
    panel_->stopPreview();
    if (ctx_.sound) ctx_.sound->stopAll();
    return;
  }
  rt.cancelTimer(blinkTimer_);
  for (const DisplayPtr& o : {DisplayPtr(bubble_), DisplayPtr(bubbleIcon_)}) {
    rt.tweens().cancel(o.get());
    o->alpha = 0.5f;
    o->xScale = o->yScale = 1;
  }
  panel_->stop();  // writes the picker memory and stops all sound
  if (nameDialog_->isOpen()) nameDialog_->close();
  savedPrompt_->isVisible = false;
  madechanges_ = false;
  releaseSungSample();
  work_ = RoutineRecord{};
  pending_.reset();
}

void SceneOptAlt::teardown() {
  ctx_.rt.cancelTimer(blinkTimer_);
  releaseSungSample();
  details_.reset();
  nameDialog_.reset();
  panel_.reset();
}

void SceneOptAlt::blink() {
  Runtime& rt = ctx_.rt;
  rt.cancelTimer(blinkTimer_);
  const bool opaque = bubble_->alpha >= 1;
  const float to = opaque ? 0.5f : 1.f;
  const double fade = opaque ? kBlinkOutMs : kBlinkInMs;
  // Only the blink's own fades: a spring of the bubble runs on.
  for (TweenHandle h : blinkTweens_) rt.tweens().cancel(h);
  blinkTweens_.clear();
  for (const DisplayPtr& o : {DisplayPtr(bubble_), DisplayPtr(bubbleIcon_)})
    blinkTweens_.push_back(rt.transitionTo(o, {.alpha = to, .time = fade}));
  blinkTimer_ = rt.performWithDelay(opaque ? kBlinkOutNextMs : kBlinkInNextMs, [this](const TimerEvent&) { blink(); });
}

void SceneOptAlt::setBubbleCount() {
  const std::string text = std::to_string(work_.steps()) + " scales currently in routine";
  bubbleText_->setText(text);
  dialogBubbleText_->setText(text);
}

std::string SceneOptAlt::bubbleText() const { return bubbleText_->text(); }
std::string SceneOptAlt::promptText() const {
  return savedPrompt_->isVisible ? savedPrompt_->text() : nameDialog_->prompt().text();
}

void SceneOptAlt::showLayer(bool on) {
  layer_->isVisible = on;
}

// ---- adding a step ----

void SceneOptAlt::addToRoutine() {
  if (saving_ || soundOpen_ || nameDialog_->isOpen()) return;
  if (!panel_->validateChoice()) return;
  MyData& d = ctx_.mydata;
  Runtime& rt = ctx_.rt;
  pendingRow_ = 0;
  setRowTints();
  soundList_->reloadData();
  soundList_->scrollToTop();
  auto* holder = soundList_->parent();
  rt.tweens().cancel(holder);
  holder->xScale = 1;

  const ScalePicker::Choice c = panel_->resolveChoice();  // the BASE column may turn to the key used
  if (c.whichscale < 1 || c.whichscale > d.scalelibrary.size()) return;
  const ScaleRecord& scale = d.scalelibrary.at(c.whichscale);
  pending_ = PendingStep{scale.hash, c.bpm, c.startnote};

  const std::string key = d.verbosenotes.size() == size_t(kHighestKey)
                              ? d.verbosenotes[size_t(kHighestKey - c.startnote)]
                              : std::to_string(c.startnote);
  layoutLineBlock(rt, *soundText_,
                  "ADD TO ROUTINE:\n\n" + stepLine(scale.name, c.bpm, key) + "\n\nselect a sound below:",
                  {.size = 14, .color = theme::white(), .align = TextAlign::Center});
  setBubbleCount();
  showLayer(true);
  soundGroup_->isVisible = true;
  soundOpen_ = true;
}

void SceneOptAlt::tapSoundRow(int row) {
  const auto& sounds = ctx_.mydata.sounds;
  if (!soundOpen_ || !pending_ || row < 1 || row > int(sounds.size())) return;
  Runtime& rt = ctx_.rt;
  if (row != pendingRow_) {
    // A first tap: the singer hears the sound and is asked to tap again.
    playSungSample(sounds[size_t(row - 1)]);
    pendingRow_ = row;
    auto holder = soundList_->parent()->shared_from_this();
    rt.tweens().cancel(holder.get());
    holder->xScale = 1;
    rt.transitionFrom(holder, {.xScale = 0.75f, .time = kListSpringMs});
    startTimer(kRowRedrawMs, [this](const TimerEvent&) {
      setRowTints();
      soundList_->reloadData();
    });
    return;
  }
  // The second tap on the marked row adds the step; the sample plays on.
  stopDialogTweens();
  pendingRow_ = 0;
  work_.scales.push_back(pending_->scale);
  work_.tempos.push_back(pending_->tempo);
  work_.startnotes.push_back(pending_->startnote);
  work_.sounds.push_back(sounds[size_t(row - 1)]);
  pending_.reset();
  soundGroup_->isVisible = false;
  soundOpen_ = false;
  showLayer(false);
  flashAdded();
  setRowTints();
  soundList_->reloadData();
  soundList_->scrollToEnd();
  setBubbleCount();
  rt.transitionFrom(bubble_, {.xScale = 5.f, .yScale = 8.f, .time = 250});
  rt.transitionFrom(bubbleIcon_, {.xScale = 0.25f, .yScale = 0.25f, .time = 500});
  changedExisting();
}

void SceneOptAlt::stopDialogTweens() {
  // Ends the list's spring and whatever else of this screen is in flight.
  Tweens& tw = ctx_.rt.tweens();
  for (DisplayObject* o : {(DisplayObject*)soundList_->parent(), (DisplayObject*)bubble_.get(),
                           (DisplayObject*)bubbleIcon_.get(), (DisplayObject*)flash_.get()}) {
    tw.cancel(o);
  }
  soundList_->parent()->xScale = 1;
  bubble_->xScale = bubble_->yScale = 1;
  bubbleIcon_->xScale = bubbleIcon_->yScale = 1;
}

void SceneOptAlt::flashAdded() {
  Runtime& rt = ctx_.rt;
  rt.tweens().cancel(flash_.get());
  flash_->isVisible = true;
  flash_->alpha = 1;
  rt.transitionTo(flash_, {.alpha = 0.f, .time = kAddedFadeMs, .onComplete = [this] { flash_->isVisible = false; }});
}

void SceneOptAlt::changedExisting() {
  if (editing_) madechanges_ = true;
}

void SceneOptAlt::closeSoundDialog() {
  pending_.reset();
  soundGroup_->isVisible = false;
  soundOpen_ = false;
  showLayer(false);
  ctx_.rt.tweens().cancel(flash_.get());
  flash_->isVisible = false;
  pendingRow_ = 0;
  setRowTints();
  soundList_->reloadData();
  soundList_->scrollToEnd();
}

void SceneOptAlt::playSungSample(const std::string& sound) {
  releaseSungSample();
  if (!ctx_.sound) return;
  const auto& p = ctx_.mydata.singerdata;
  const std::string gender = p && p->gender == "female" ? "female" : "male";
  const auto path = sungSamplePath(gender, sound);
  if (!path) return;
  sungSample_ = ctx_.sound->load(*path);
  ctx_.sound->play(*sungSample_);
}

void SceneOptAlt::releaseSungSample() {
  if (!sungSample_) return;
  // Releasing stops whatever still plays it.
  if (ctx_.sound) ctx_.sound->release(*sungSample_);
  sungSample_.reset();
}

void SceneOptAlt::openSoundReference() {
  if (!soundOpen_) return;
  soundRefMark_ = true;
  pendingRow_ = 0;
  setRowTints();
  soundList_->reloadData();
  // On its general introduction; its back action brings the singer here.
  goTo(scene::scenesounds, SoundRefArgs{}, transition::open);
}

// ---- the details panel on the working copy ----

void SceneOptAlt::openRoutineDetails() {
  if (saving_ || nameDialog_->isOpen()) return;
  RoutineDetails::Content c;
  c.routine = [this]() -> const RoutineRecord& { return work_; };
  c.title = editing_ ? work_.name : "New Unsaved Routine";
  c.editable = true;
  // Only the working copy changes: nothing is saved, no hash is made.
  c.removeStep = [this](int step) {
    removeStepOf(work_, step);
    setBubbleCount();
    changedExisting();
  };
  c.swapSteps = [this](int i, int j) {
    swapStepsOf(work_, i, j);
    changedExisting();
  };
  details_->open(std::move(c));
}

void SceneOptAlt::closeRoutineDetails() { details_->close(); }

// ---- saving ----

void SceneOptAlt::save() {
  if (saving_ || soundOpen_ || nameDialog_->isOpen()) return;
  if (work_.steps() == 0) {
    if (ctx_.native) ctx_.native->showAlert("Error", kEmptyMessage, {"OK"});
    return;
  }
  if (editing_) {
    saveRoutineChanges();
    return;
  }
  nameDialog_->open();
}

void SceneOptAlt::closeNameDialog() {
  if (saving_) return;
  nameDialog_->close();
}

void SceneOptAlt::saveNewRoutine(const std::string& typed) {
  // Once only: a second submit or SAVE in the second before leaving would
  // store the routine twice.
  if (saving_ || work_.steps() == 0) return;
  saving_ = true;
  MyData& d = ctx_.mydata;
  RoutineRecord r;
  r.name = lowerCase(typed);
  r.scales = work_.scales;
  r.tempos = work_.tempos;
  r.startnotes = work_.startnotes;
  r.sounds = work_.sounds;
  for (auto& s : r.sounds)
    if (s.empty()) s = kNoSoundFallback;
  const bool saved = addCustomRoutine(d, ctx_.store, std::move(r));
  const int position = int(libraryRoutines(d).size());
  nameDialog_->showMessage("Successfully Saved", kSavedMs);
  afterSave(RoutineListArgs{.justcreatedaroutine = position}, saved);
}

void SceneOptAlt::saveRoutineChanges() {
  if (saving_ || !editing_ || work_.steps() == 0) return;
  saving_ = true;
  RoutineRecord r;
  r.name = work_.name;  // the name of an existing routine stays
  r.scales = work_.scales;
  r.tempos = work_.tempos;
  r.startnotes = work_.startnotes;
  r.sounds = work_.sounds;
  for (auto& s : r.sounds)
    if (s.empty()) s = kNoSoundFallback;
  const bool saved = replaceCustomRoutine(ctx_.mydata, ctx_.store, editing_, std::move(r));
  // The black layer with the message.
  showLayer(true);
  savedPrompt_->setText("Changes Saved!");
  savedPrompt_->setFillColor(theme::white());
  savedPrompt_->isVisible = true;
  savedPrompt_->alpha = 0;
  ctx_.rt.transitionTo(savedPrompt_, {.alpha = 1.f, .time = kSavedMs});
  afterSave(RoutineListArgs{.passroutineindex = editing_}, saved);
}

void SceneOptAlt::afterSave(RoutineListArgs back, bool saved) {
  if (!saved && ctx_.native) {
    // Kept for this run; the singer should know it will not survive it.
    ctx_.native->showAlert("Error", "The routine could not be stored on this device. It stays until the app is closed.",
                           {"OK"});
  }
  discard(scene::sceneroutines.name);
  startTimer(kSavedMs, [this, back](const TimerEvent&) {
    goTo(scene::sceneroutines, back, transition::back);
  });
}

// ---- leaving ----

void SceneOptAlt::backButton() {
  if (saving_) return;
  if (soundOpen_) {
    closeSoundDialog();
  } else if (nameDialog_->isOpen()) {
    closeNameDialog();
  } else {
    askToLeave();
  }
}

void SceneOptAlt::askToLeave() {
  if (saving_) return;
  auto leaveOnYes = guarded([this](int button) {
    if (button == 0) leave();
  });
  if (editing_ && madechanges_) {
    if (ctx_.native)
      ctx_.native->showAlert("Warning", "Discard changes to routine?\n\n\"" + work_.name + "\"", {"YES", "NO"},
                             leaveOnYes);
    return;
  }
  if (!editing_ && work_.steps() > 0) {
    if (ctx_.native) ctx_.native->showAlert("Warning", "Discard unsaved routine?", {"YES", "NO"}, leaveOnYes);
    return;
  }
  leave();
}

void SceneOptAlt::leave() {
  if (ctx_.rt.scenes().transitioning()) return;
  RoutineListArgs back;
  if (editing_) back.passroutineindex = editing_;  // the list shows this routine's details again
  goTo(scene::sceneroutines, back, transition::back);
}

void SceneOptAlt::showCreateRoutineHelp() { help()->open(); }

void SceneOptAlt::closeCreateRoutineHelp() { help()->close(); }

}  // namespace trillora
