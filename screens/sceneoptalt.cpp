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
constexpr float kBubbleWidth = CounterBubble::kWidth, kBubbleHeight = CounterBubble::kHeight;
constexpr float kIconSize = CounterBubble::kIconSize;
constexpr float kButtonWidth = 92, kButtonGap = 6;
constexpr float kPromptSize = 24;

float bubbleTop(float contourTop) { return contourTop + 6; }

// Works byte by byte. The cast matters: std::tolower is undefined for negative values, which a
// plain char can hold for non-ASCII bytes.
std::string lowerCase(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

SceneOptAlt::SceneOptAlt(AppContext& ctx) : ScreenWith(ctx) {}

std::string SceneOptAlt::stepLine(const std::string& scaleName, int bpm, const std::string& keyName) {
  // The name is cut to kScaleNameChars bytes and a shorter one passes whole; 96 bpm on C4 ends the
  // line as " | 96 bpm | C4".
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
  panel_ = std::make_unique<ScalePicker>(ctx_, clock(), v, po);
  buildBubble(titleH, panel_->headingsTop());
  buildBottomRow(panel_->bottom());

  // The back key: while saved nothing; then the details panel, the sound
  // dialog, the name dialog, the help pop-up, and last the questions.
  addBackLayer([this] { return saving_; }, [] {});
  addBackLayer([this] { return details_ && details_->isOpen(); }, [this] { closeRoutineDetails(); });
  addBackLayer([this] { return soundDialog_ && soundDialog_->isOpen(); }, [this] { closeSoundDialog(); });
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
      ctx_, v, clock(), NameDialogSpec{kNamePrompt, kDefaultName, [this](const std::string& name) { saveNewRoutine(name); }});
  soundDialog_ = std::make_unique<SoundDialog>(ctx_, clock(), v,
                                               SoundDialog::Actions{.close = [this] { closeSoundDialog(); },
                                                                    .tapRow = [this](int row) { tapSoundRow(row); },
                                                                    .openSoundReference = [this] { openSoundReference(); },
                                                                    .openDetails = [this] { openRoutineDetails(); }});
  details_ = std::make_unique<RoutineDetails>(ctx_, clock(), v);
  v.toFront(&help()->group());
}

void SceneOptAlt::buildBubble(float top, float bottom) {
  Runtime& rt = ctx_.rt;
  Group& v = view();
  const float W = rt.contentWidth();
  const float y = bubbleTop(top) + kBubbleHeight / 2;
  const CounterBubble b = buildCounterBubble(rt, v, W / 2 - kIconSize / 2 - 4, y);
  bubble_ = b.group;
  bubble_->name = "routineBubble";
  bubbleBox_ = b.box;
  bubbleText_ = b.text;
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
  // One group for gradient and word, so flashAdded() can fade both through a single alpha.
  flash_ = newGroup(view());
  auto g = newRect(*flash_, W / 2, H / 2, W, H);
  g->fill = Paint::gradient(theme::highlightGold(0.9f), theme::clear());
  auto word = rt.newText(*flash_, "ADDED!", W / 2, H * 0.4f, theme::kBoldFont, 44, 0, TextAlign::Center);
  word->setFillColor(theme::white());
  flash_->isVisible = false;
}

// ---- appearing and leaving ----

void SceneOptAlt::willAppear() { settleSave(); }

void SceneOptAlt::didAppear() {
  if (soundRefMark_) {
    // Back from the sound reference: everything as it was, the bubble
    // blinking and the panel redrawing again.
    soundRefMark_ = false;
    blink();
    panel_->resumeRedraw();
    return;
  }
  freshStart();
}

void SceneOptAlt::freshStart() {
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
  pending_.reset();
  setBubbleCount();
  for (const DisplayPtr& o : {DisplayPtr(bubble_), DisplayPtr(bubbleIcon_)})
    tweenFrom(o, {.xScale = 0.1f, .yScale = 0.1f, .time = kBubbleGrowMs});
  flash_->isVisible = false;
  soundDialog_->startOver();
  showLayer(false);
  openHelpIfFirstVisit();
}

void SceneOptAlt::willDisappear() {
  // The blink, the springs and the flash stopped with the screen: they are
  // put where they would have ended.
  settleBubble();
  settleFlash();
  soundDialog_->settle();
  details_->settle();
  if (soundRefMark_) {
    // A visit to the sound reference is no real leave: only the sound stops.
    panel_->settle();
    if (ctx_.sound) ctx_.sound->stopAll();
    return;
  }
  panel_->stop();  // writes the picker memory and stops all sound
  if (nameDialog_->isOpen()) nameDialog_->close();
  savedPrompt_->isVisible = false;
  madechanges_ = false;
  soundDialog_->stop();
  work_ = RoutineRecord{};
  pending_.reset();
}

void SceneOptAlt::teardown() {
  soundDialog_.reset();  // releases the sample it played
  details_.reset();
  nameDialog_.reset();
  panel_.reset();
}

void SceneOptAlt::blink() {
  Runtime& rt = ctx_.rt;
  clock().cancel(blinkTimer_);
  const bool opaque = bubble_->alpha >= 1;
  const float to = opaque ? 0.5f : 1.f;
  const double fade = opaque ? kBlinkOutMs : kBlinkInMs;
  // Only the blink's own fades: a spring of the bubble runs on.
  for (TweenHandle h : blinkTweens_) rt.tweens().cancel(h);
  blinkTweens_.clear();
  for (const DisplayPtr& o : {DisplayPtr(bubble_), DisplayPtr(bubbleIcon_)})
    blinkTweens_.push_back(tween(o, {.alpha = to, .time = fade}));
  blinkTimer_ = startTimer(opaque ? kBlinkOutNextMs : kBlinkInNextMs, [this](const TimerEvent&) { blink(); });
}

void SceneOptAlt::settleBubble() {
  // Half lit, as the blink starts again from there; the springs end at full size.
  blinkTweens_.clear();
  for (const DisplayPtr& o : {DisplayPtr(bubble_), DisplayPtr(bubbleIcon_)}) {
    o->alpha = 0.5f;
    o->xScale = o->yScale = 1;
  }
}

void SceneOptAlt::setBubbleCount() {
  const std::string text = std::to_string(work_.steps()) + " scales currently in routine";
  bubbleText_->setText(text);
  soundDialog_->setCounterText(text);
}

std::string SceneOptAlt::bubbleText() const { return bubbleText_->text(); }
std::string SceneOptAlt::promptText() const {
  // The saved message wins while visible; otherwise the name dialog's prompt is returned, whether
  // or not that dialog is open.
  return savedPrompt_->isVisible ? savedPrompt_->text() : nameDialog_->prompt().text();
}

void SceneOptAlt::showLayer(bool on) {
  layer_->isVisible = on;
}

// ---- adding a step ----

void SceneOptAlt::addToRoutine() {
  if (saving_ || soundDialog_->isOpen() || nameDialog_->isOpen()) return;
  if (!panel_->validateChoice()) return;
  MyData& d = ctx_.mydata;
  soundDialog_->rewind();

  const ScalePicker::Choice c = panel_->resolveChoice();  // the BASE column may turn to the key used
  if (c.whichscale < 1 || c.whichscale > d.scalelibrary.size()) return;
  const ScaleRecord& scale = d.scalelibrary.at(c.whichscale);
  pending_ = PendingStep{scale.hash, c.bpm, c.startnote};

  const std::string key = d.verbosenotes.size() == size_t(kHighestKey)
                              ? d.verbosenotes[size_t(kHighestKey - c.startnote)]
                              : std::to_string(c.startnote);
  setBubbleCount();
  showLayer(true);
  soundDialog_->open("ADD TO ROUTINE:\n\n" + stepLine(scale.name, c.bpm, key) + "\n\nselect a sound below:");
}

void SceneOptAlt::tapSoundRow(int row) {
  if (!pending_) return;
  const std::optional<std::string> sound = soundDialog_->tap(row);
  if (!sound) return;
  // The second tap on the marked row adds the step; the sample plays on.
  stopDialogTweens();
  work_.scales.push_back(pending_->scale);
  work_.tempos.push_back(pending_->tempo);
  work_.startnotes.push_back(pending_->startnote);
  work_.sounds.push_back(*sound);
  pending_.reset();
  soundDialog_->close();
  showLayer(false);
  flashAdded();
  setBubbleCount();
  tweenFrom(bubble_, {.xScale = 5.f, .yScale = 8.f, .time = 250});
  tweenFrom(bubbleIcon_, {.xScale = 0.25f, .yScale = 0.25f, .time = 500});
  changedExisting();
}

void SceneOptAlt::stopDialogTweens() {
  // Ends the list's spring and whatever else of this screen is in flight.
  Tweens& tw = ctx_.rt.tweens();
  soundDialog_->stopSpring();
  for (DisplayObject* o : {(DisplayObject*)bubble_.get(), (DisplayObject*)bubbleIcon_.get(), (DisplayObject*)flash_.get()})
    tw.cancel(o);
  bubble_->xScale = bubble_->yScale = 1;
  bubbleIcon_->xScale = bubbleIcon_->yScale = 1;
}

void SceneOptAlt::flashAdded() {
  Runtime& rt = ctx_.rt;
  rt.tweens().cancel(flash_.get());
  flash_->isVisible = true;
  flash_->alpha = 1;
  tween(flash_, {.alpha = 0.f, .time = kAddedFadeMs, .onComplete = [this] { flash_->isVisible = false; }});
}

void SceneOptAlt::settleFlash() {
  flash_->alpha = 0;
  flash_->isVisible = false;
}

void SceneOptAlt::changedExisting() {
  if (editing_) madechanges_ = true;
}

void SceneOptAlt::closeSoundDialog() {
  pending_.reset();
  soundDialog_->close();
  showLayer(false);
  ctx_.rt.tweens().cancel(flash_.get());
  flash_->isVisible = false;
}

void SceneOptAlt::openSoundReference() {
  if (!soundDialog_->isOpen()) return;
  soundRefMark_ = true;
  soundDialog_->unmark();
  // On its general introduction; its back action brings the singer here.
  goTo(scene::scenesounds, SoundRefArgs{}, transition::open);
}

// ---- the details panel on the working copy ----

void SceneOptAlt::openRoutineDetails() {
  // The sound dialog does not block this, as its own foot leads here too.
  if (saving_ || nameDialog_->isOpen()) return;
  RoutineDetails::Content c;
  // Handed out by reference through a function, so the panel can read the steps as they stand
  // after each removal or swap.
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
  if (saving_ || soundDialog_->isOpen() || nameDialog_->isOpen()) return;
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
  // During a save the dialog carries the "Successfully Saved" message until the screen leaves.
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
  // Names are stored in lower case: "Morning Set" becomes "morning set".
  r.name = lowerCase(typed);
  r.scales = work_.scales;
  r.tempos = work_.tempos;
  r.startnotes = work_.startnotes;
  r.sounds = work_.sounds;
  for (auto& s : r.sounds)
    if (s.empty()) s = kNoSoundFallback;
  const bool saved = addCustomRoutine(d, ctx_.store, std::move(r));
  // Read after the addition, so the size is the 1-based number of the last routine: with 12
  // before, the new one is 13.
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
  tween(savedPrompt_, {.alpha = 1.f, .time = kSavedMs});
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

void SceneOptAlt::settleSave() {
  // Hidden in the second before the move back (by it, or by a move
  // elsewhere that stopped it): the routine is stored and the routine list
  // discarded already. Shown again, the editor must not stay locked.
  if (!saving_) return;
  saving_ = false;
  savedPrompt_->isVisible = false;
  showLayer(false);
}

// ---- leaving ----

void SceneOptAlt::backButton() {
  if (saving_) return;
  if (soundDialog_->isOpen()) {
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
