#include "screens/scenesetup.h"

#include <algorithm>

#include "catalogue/profile.h"
#include "catalogue/routines.h"
#include "catalogue/storedfiles.h"
#include "platform/audio/sound.h"
#include "app/pianokey.h"
#include "app/theme.h"

namespace trillora {

namespace {
const char* kFirstHeader = "Just a couple questions\nto get you up & humming!";
const char* kChooserHeader = "trillora is interactive\nbut you can select your\nlowest comfortable note\nto begin your sessions:";
const char* kAllSetLine = "TRILLORA IS NOW\nCUSTOMIZED FOR YOU";
constexpr float kHeaderTop = kTitleBarMaxHeight + 12;  // below the full title bar
constexpr float kHeaderWidth = 320;
constexpr float kAnswerWidth = 160, kAnswerHeight = 52;
constexpr float kLeftMargin = 24;
constexpr float kAnswerBoxAlpha = 0.35f;
constexpr double kAnswerFadeMs = 800;
constexpr float kChooserLayerAlpha = 0.85f;
constexpr float kRowHeight = 44;
constexpr int kManStartKey = 21;    // F2, the lowest note of BARITONE
constexpr int kWomanStartKey = 33;  // F3, the lowest note of MEZZO
constexpr int kCustomVoice = 7;
const char* kSingMyRange = "SING MY RANGE";
// Below this content height the header, the golden button and the note list's
// rows draw closer, so the answers clear the golden button and the range
// chooser still shows seven notes.
constexpr float kCompactBelow = 600;
constexpr int kRowsInView = 7;

struct SetupMetrics {
  float headerSize, headerPadding;  // the header's type and the room around it
  float goldenHeight, goldenMargin;  // the golden button and its distance from the bottom
  float listGapAbove, listGapBelow;  // the note list's distance from the header and from the golden button
};
SetupMetrics metricsFor(float H) {
  if (H < kCompactBelow) return {15, 20, 44, 12, 8, 10};
  return {17, 30, kAnswerHeight, 16, 12, 14};
}
}  // namespace

// Names the range after the nearest preset type and sets its top kRangeSpan above the low note. A
// low note of 28 is past 25 but below 30, so it becomes "~TENOR".
CustomRange SceneSetup::customRangeFor(int lownote) {
  // The bounds are the lowest notes of the preset voice types.
  const char* name = lownote < 21 ? "~BASS"
                     : lownote < 25 ? "~BARITONE"
                     : lownote < 30 ? "~TENOR"
                     : lownote < 33 ? "~ALTO"
                     : lownote < 37 ? "~MEZZO"
                                    : "~SOPRANO";
  return {name, lownote, lownote + kRangeSpan};
}

SingerProfile SceneSetup::newProfile(const std::optional<SingerProfile>& previous, int voice, const std::string& gender,
                                     const std::string& saveFormat, const std::string& appVersion) {
  // Starts from a blank profile, so whatever is not copied below falls back to its default.
  // ratecount survives even a change of save format; the help flags do not, so each help counts as
  // unseen again.
  SingerProfile p;
  p.voice = voice;
  p.gender = gender;
  p.saveformat = saveFormat;
  p.appversion = appVersion;
  if (previous) {
    p.ratecount = previous->ratecount;
    // Help already seen stays seen only within the same profile format.
    if (previous->saveformat == saveFormat) {
      p.splashhelp = previous->splashhelp;
      p.swypehelp = previous->swypehelp;
      p.routineshelp = previous->routineshelp;
      p.scaleshelp = previous->scaleshelp;
      p.createhelp = previous->createhelp;
      p.createroutinehelp = previous->createroutinehelp;
    }
  }
  return p;
}

void SceneSetup::build() {
  Runtime& rt = ctx_.rt;
  Group& v = view();
  const float W = rt.contentWidth(), H = rt.contentHeight();

  newImage(v, "graphic/mic.jpg", W / 2, H / 2, W, H);
  buildTitleBar(rt, v, kFullTitleBarShare);

  // The question and its answers, in the left half (the microphone stands right).
  const float answerX = kLeftMargin + kAnswerWidth / 2;
  const SetupMetrics m = metricsFor(H);
  const float spacing = std::clamp(66 + (H - 640) * 0.15f, 66.f, 84.f);
  // The last answer ends 10 units above the golden button.
  const float goldenTop = H - m.goldenMargin - m.goldenHeight;
  const float questionY = std::min(kHeaderTop + 120, goldenTop - 10 - kAnswerHeight / 2 - 2 * spacing - 62);
  question_ = rt.newText(v, "I AM A:", kLeftMargin, questionY, theme::kBoldFont, 28);
  question_->setAnchor(0, 0.5f);
  question_->setFillColor(theme::white());
  for (int i = 0; i < 3; ++i) {
    Button::Options o;
    o.x = answerX;
    o.y = questionY + 62 + spacing * float(i);
    o.width = kAnswerWidth;
    o.height = kAnswerHeight;
    o.cornerRadius = 12;
    o.fill = Paint::solid(theme::answerBlue());
    o.strokeColor = theme::white(0.9f);
    o.strokeWidth = 2;
    o.label = " ";
    o.font = theme::kBoldFont;
    o.fontSize = 22;
    o.onTap = [this, i] { answerSetupQuestion(i); };
    answers_[size_t(i)] = Button::create(rt, v, o);
  }

  // The range chooser: a dark layer over the answers and the note list.
  chooserLayer_ = newRect(v, W / 2, H / 2, W * 3, H * 3);
  chooserLayer_->setFillColor(theme::black());
  chooserLayer_->swallowTouches();
  chooserLayer_->isVisible = false;

  goldenHomeX_ = answerX;
  goldenY_ = goldenTop + m.goldenHeight / 2;
  // Below the chooser's four-line header.
  const float headerMaxBottom = H < kCompactBelow
                                    ? kHeaderTop + rt.textMetrics().lineHeight(theme::kBoldFont, m.headerSize) * 4 +
                                          m.headerPadding
                                    : kHeaderTop + 4 * 22 + 30;
  const float listTop = headerMaxBottom + m.listGapAbove;
  const float listBottom = goldenTop - m.listGapBelow;
  // Whole rows, as tall as they may be, and never fewer than kRowsInView.
  const int rows = std::max(kRowsInView, int(std::floor((listBottom - listTop) / kRowHeight)));
  const float rowHeight = std::min(kRowHeight, std::floor((listBottom - listTop) / float(rows)));
  TableView::Options list;
  list.x = (W - 240) / 2;
  list.y = listTop;
  list.width = 240;
  list.height = float(rows) * rowHeight;
  list.rowHeight = rowHeight;
  list.rowTint = theme::inkNavy();
  list.rowTint.a = 0.9f;
  list.lineColor = theme::listLine();
  list.background = Paint::solid(theme::inkNavy());
  list.topShade = 12;
  list.footShade = 12;
  list.shadeColor = theme::inkNavy();
  list.onRowRender = [this](TableView::Row& row) { renderRangeRow(row); };
  list.onRowTouch = [this](const TableView::RowTouchEvent& e) {
    if (e.phase == TableView::RowTouchEvent::Phase::Tap || e.phase == TableView::RowTouchEvent::Phase::Release)
      playRangeNote(keyOfRow(e.row));
  };
  noteList_ = TableView::create(rt, v, list);
  noteList_->insertRows(kRangeRows);
  noteList_->isVisible = false;

  // The framed header, centred on its group so it can zoom about its middle.
  header_ = newGroup(v);
  header_->x = W / 2;
  headerPanel_ = newRoundedRect(*header_, 0, 0, kHeaderWidth, 80, 14);
  Color headerTint = theme::inkNavy();
  headerTint.a = 0.85f;
  headerPanel_->setFillColor(headerTint);
  headerPanel_->setStrokeColor(theme::brightGold());
  headerPanel_->strokeWidth = 2;
  headerText_ = rt.newText(*header_, kFirstHeader, 0, 0, theme::kBoldFont, m.headerSize, 0, TextAlign::Center);
  headerText_->setFillColor(theme::white());
  closeButton_ = buildIconButton(
      rt, *header_, {.image = "graphic/x.png", .size = 30, .tapWidth = 48, .tapHeight = 48, .onTap = [this] {
                       closeRangeChooser();
                     }});
  closeButton_->isVisible = false;
  setHeaderText(kFirstHeader);

  Button::Options golden;
  golden.x = goldenHomeX_;
  golden.y = goldenY_;
  golden.width = kAnswerWidth;
  golden.height = m.goldenHeight;
  golden.cornerRadius = 12;
  golden.fill = Paint::gradient(theme::brightGold(), theme::gold());
  golden.label = "~CUSTOM";
  golden.font = theme::kBoldFont;
  golden.fontSize = 22;
  golden.labelColor = theme::navy();
  golden.onTap = [this] { tapGoldenButton(); };
  golden_ = Button::create(rt, v, golden);

  // The third way, beside ~CUSTOM: the range measured by singing.
  const float singW = W - 2 * kLeftMargin - kAnswerWidth - 12;
  Button::Options sing = pillOptions({.label = kSingMyRange, .x = W - kLeftMargin - singW / 2, .y = golden.y,
                                      .width = singW, .height = golden.height, .fontSize = 15,
                                      .cornerRadius = golden.cornerRadius, .onTap = [this] { openRangeTest(); }});
  sing.labelColor = theme::white();
  singButton_ = Button::create(rt, v, sing);
  rangeTest_ = std::make_unique<RangeTestPanel>(
      ctx_, v, clock(), RangeTestPanel::Answers{.useVoice = [this](int voice) { useTestedVoice(voice); },
                                       .useRange = [this](int lowest) { useTestedRange(lowest); }});

  // "All set!": covers everything while the app gets ready.
  allSet_ = newGroup(v);
  auto cover = newRect(*allSet_, W / 2, H / 2, W * 3, H * 3);
  cover->setFillColor(theme::black(kChooserLayerAlpha));
  cover->swallowTouches();
  allSetTitle_ = rt.newText(*allSet_, "All set!", W / 2, H * 0.4f, theme::kBoldFont, 44, 0, TextAlign::Center);
  allSetTitle_->setFillColor(theme::brightGold());
  allSetLine_ = rt.newText(*allSet_, kAllSetLine, W / 2, H * 0.4f + 40, theme::kBoldFont, 18, 0, TextAlign::Center);
  allSetLine_->setAnchor(0.5f, 0);
  allSetLine_->setFillColor(theme::white());
  allSet_->isVisible = false;

  addBackLayer([this] { return chooserOpen_; }, [this] { closeRangeChooser(); });
  addBackLayer([this] { return rangeTestOpen(); }, [this] { closeRangeTest(); });
  // Once the profile is written the screen leaves by itself.
  addBackLayer([this] { return step_ == 3; }, [] {});
}

// Fits the panel to the text and keeps its top edge at kHeaderTop, whatever the number of lines.
// With a padding of 30, a text 40 high gives a panel of 70 centred at 76 + 35 = 111. The text must
// be set first, since its height is read right after.
void SceneSetup::setHeaderText(const std::string& text) {
  headerText_->setText(text);
  const float h = headerText_->height + metricsFor(ctx_.rt.contentHeight()).headerPadding;
  headerPanel_->height = h;
  header_->y = kHeaderTop + h / 2;
  closeButton_->x = kHeaderWidth / 2 - 14;
  closeButton_->y = -h / 2 + 14;
}

void SceneSetup::resetToFirstQuestion() {
  step_ = 1;
  voice_ = 0;
  selectedKey_ = 0;
  chooserOpen_ = false;
  question_->setText("I AM A:");
  answers_[0]->setLabel("MAN");
  answers_[1]->setLabel("WOMAN");
  for (auto& a : answers_) {
    a->isVisible = true;
    a->setEnabled(true);
  }
  answers_[2]->isVisible = false;
  answers_[2]->setEnabled(false);
  golden_->isVisible = false;
  golden_->setEnabled(false);
  golden_->setLabel("~CUSTOM");
  golden_->x = goldenHomeX_;
  singButton_->isVisible = false;
  singButton_->setEnabled(false);
  singButton_->setLabel(kSingMyRange);
  if (rangeTest_) rangeTest_->close();
  chooserLayer_->isVisible = false;
  noteList_->isVisible = false;
  closeButton_->isVisible = false;
  header_->xScale = header_->yScale = 1;
  setHeaderText(kFirstHeader);
  allSet_->isVisible = false;
  allSetLine_->setText(kAllSetLine);
  // Everything that fades in starts out transparent.
  header_->alpha = 0;
  question_->alpha = 0;
  for (auto& a : answers_) {
    a->label()->alpha = 0;
    a->box()->alpha = 0;
  }
}

void SceneSetup::willAppear() {
  // Leaving the terms means they were read: built afresh if the singer comes back.
  discard(scene::scenedisclaimer.name);
  cameFrom_ = ctx_.rt.scenes().current();
  resetToFirstQuestion();
  // From the dashboard straight into the range test, with the gender the singer has.
  rangeTestOnly_ = args().singmyrange;
  mutableArgs().singmyrange = false;
  if (rangeTestOnly_) {
    const auto& p = ctx_.mydata.singerdata;
    gender_ = p && p->gender == "female" ? 1 : 0;
    step_ = 2;
  }
}

void SceneSetup::willDisappear() {
  if (rangeTest_) rangeTest_->close();
}

SceneSetup::~SceneSetup() = default;

void SceneSetup::didAppear() {
  if (rangeTestOnly_) {
    openRangeTest();
    // Nothing to come back to behind it when the microphone is not there.
    if (!rangeTestOpen()) showSetupQuestion();
    return;
  }
  showSetupQuestion();
  header_->alpha = 0;
  const float y = header_->y;
  header_->y = y + 10;
  tween(header_, {.y = y, .alpha = 1.f, .time = 600});
}

void SceneSetup::showSetupQuestion() {
  Runtime& rt = ctx_.rt;
  rt.tweens().cancel(question_.get());
  question_->alpha = 1;
  question_->x = -question_->width - 10;
  tween(question_, {.x = kLeftMargin, .time = 300, .easing = Easing::OutQuad});
  const int shown = step_ == 1 ? 2 : 3;
  for (int i = 0; i < 3; ++i) {
    auto& a = answers_[size_t(i)];
    a->isVisible = i < shown;
    // An answer takes taps only once it is shown: a quick second tap on an
    // answer still fading in must not choose for the singer.
    a->setEnabled(false);
    if (i >= shown) continue;
    auto label = a->label()->shared_from_this(), box = a->box()->shared_from_this();
    label->alpha = 0;
    box->alpha = 0;
    tween(label, {.alpha = 1.f, .time = kAnswerFadeMs, .onComplete = [a] { a->setEnabled(true); }});
    tween(box, {.alpha = kAnswerBoxAlpha, .time = kAnswerFadeMs});
  }
  if (step_ == 2) {
    golden_->isVisible = true;
    golden_->setEnabled(false);
    golden_->alpha = 0;
    tween(golden_, {.alpha = 1.f, .time = kAnswerFadeMs, .onComplete = [g = golden_] { g->setEnabled(true); }});
    singButton_->isVisible = true;
    singButton_->setEnabled(false);
    singButton_->alpha = 0;
    // Without a microphone the button says so, and the other ways stay.
    const auto why = rangeTest_->unavailableReason();
    singButton_->setLabel(why.value_or(kSingMyRange));
    tween(singButton_, {.alpha = why ? 0.5f : 1.f,
                                  .time = kAnswerFadeMs,
                                  .onComplete = [s = singButton_, ok = !why] { s->setEnabled(ok); }});
  }
}

void SceneSetup::answerSetupQuestion(int answer) {
  // The answers still exist behind the chooser's dark layer; a tap that gets through must not pick
  // a preset.
  if (chooserOpen_) return;
  if (step_ == 1) {
    // 0 is a man, 1 a woman; used for the voice number, the preselected note and the profile's
    // gender.
    gender_ = answer == 1 ? 1 : 0;
    question_->setText("MY VOICE IS:");
    answers_[0]->setLabel("HIGH");
    answers_[1]->setLabel("AVERAGE");
    answers_[2]->setLabel("LOW");
    golden_->setLabel("~CUSTOM");
    step_ = 2;
    showSetupQuestion();
  } else if (step_ == 2) {
    // Set before finishSetup(), so a second tap finds neither step 1 nor step 2 and does nothing.
    step_ = 3;
    // HIGH, AVERAGE, LOW: the gender's top, middle and bottom preset.
    const int voice = gender_ * 3 + (3 - answer);
    // A preset voice type replaces any range of the singer's own.
    ctx_.store.remove(kCustomRangeFile);
    finishSetup(voice);
  }
}

// One button with two jobs: it opens the chooser as "~CUSTOM" and confirms the note as "LET'S
// GO!". chooserOpen_ decides, not the label.
void SceneSetup::tapGoldenButton() {
  if (step_ != 2) return;
  if (chooserOpen_) confirmCustomRange();
  else openRangeChooser();
}

void SceneSetup::openRangeChooser() {
  Runtime& rt = ctx_.rt;
  chooserOpen_ = true;
  chooserLayer_->isVisible = true;
  chooserLayer_->alpha = 0;
  tween(chooserLayer_, {.alpha = kChooserLayerAlpha, .time = 400});
  golden_->setLabel("LET'S GO!");
  // LET'S GO! takes the bottom centre: the third way steps aside meanwhile.
  singButton_->isVisible = false;
  tween(golden_, {.x = rt.contentWidth() / 2, .time = 400, .easing = Easing::OutQuad});
  rt.tweens().cancel(header_.get());
  setHeaderText(kChooserHeader);
  header_->alpha = 1;
  header_->xScale = header_->yScale = 4;
  tween(header_, {.xScale = 1.f, .yScale = 1.f, .time = 300, .easing = Easing::OutQuad});
  for (auto& part : std::initializer_list<DisplayPtr>{noteList_, closeButton_}) {
    rt.tweens().cancel(part.get());
    part->isVisible = true;
    part->alpha = 0;
    tween(part, {.alpha = 1.f, .time = 400});
  }
  selectedKey_ = gender_ == 0 ? kManStartKey : kWomanStartKey;
  noteList_->reloadData();
  // Bring the preselected note to the middle of the list's frame.
  const int row = rowOfKey(selectedKey_);
  const float frameH = noteList_->scrollView().frameHeight();
  noteList_->scrollToY(std::max(0.f, noteList_->rowTop(row) - (frameH - noteList_->rowHeightOf(row)) / 2), 800);
}

void SceneSetup::renderRangeRow(TableView::Row& row) {
  const int key = keyOfRow(row.index);
  const bool selected = key == selectedKey_;
  if (selected) {
    auto band = newRect(row.group, row.width / 2, row.height / 2, row.width, row.height);
    band->fill = Paint::gradient(theme::brightGold(), theme::gold());
  }
  // verbosenotes is read from its end, so key 1 is the last entry, while playRangeNote() reads
  // notesound from its start. A key beyond the list gets an empty label.
  const std::string name = size_t(key) <= ctx_.mydata.verbosenotes.size()
                               ? ctx_.mydata.verbosenotes[ctx_.mydata.verbosenotes.size() - size_t(key)]
                               : "";
  // The compact rows of a short screen take a size smaller type.
  const float size = row.height >= kRowHeight - 4 ? 22 : 20;
  auto label = ctx_.rt.newText(row.group, name, row.width / 2, row.height / 2, theme::kBoldFont, size, 0,
                               TextAlign::Center);
  label->setFillColor(selected ? theme::navy() : theme::white());
}

void SceneSetup::playRangeNote(int key) {
  if (!chooserOpen_ || key < 1 || key > kRangeRows) return;
  selectedKey_ = key;
  if (ctx_.sound) {
    ctx_.sound->stopAll();
    ctx_.sound->setVolume(0, 1.0);
    playPianoKey(ctx_, key);
  }
  noteList_->reloadData();
}

void SceneSetup::confirmCustomRange() {
  const int key = selectedKey_;
  closeRangeChooser();
  useCustomRange(key);
}

void SceneSetup::openRangeTest() {
  if (step_ != 2 || chooserOpen_ || rangeTestOpen()) return;
  std::string why;
  if (rangeTest_->open(gender_ == 1 ? "female" : "male", why)) return;
  // Refused or gone: the button says why in one line; the other ways stay.
  singButton_->isVisible = true;
  singButton_->setLabel(why);
  singButton_->setEnabled(false);
  singButton_->alpha = 0.5f;
}

void SceneSetup::closeRangeTest() {
  rangeTest_->close();
  // Opened for the test alone: back where it came from, nothing changed.
  if (rangeTestOnly_) goBack();
  else if (step_ == 2 && question_->alpha == 0) showSetupQuestion();
}

void SceneSetup::useTestedVoice(int voice) {
  if (step_ != 2 || voice < 1 || voice > 6) return;
  rangeTest_->close();
  step_ = 3;
  // A preset voice type replaces any range of the singer's own, as the answers do.
  ctx_.store.remove(kCustomRangeFile);
  finishSetup(voice);
}

void SceneSetup::useTestedRange(int lowest) {
  if (step_ != 2) return;
  rangeTest_->close();
  useCustomRange(std::clamp(lowest, kLowestKey, kMaxCustomLownote));
}

void SceneSetup::useCustomRange(int key) {
  step_ = 3;
  const CustomRange range = customRangeFor(key);
  ctx_.mydata.customrange = range;
  saveCustomRange(ctx_.store, range);
  allSetLine_->setText(std::string(kAllSetLine) + "\n\nCUSTOM: " + range.name);
  finishSetup(kCustomVoice);
}

void SceneSetup::closeRangeChooser() {
  Runtime& rt = ctx_.rt;
  chooserOpen_ = false;
  rt.tweens().cancel(chooserLayer_.get());
  chooserLayer_->isVisible = false;
  golden_->setLabel("~CUSTOM");
  singButton_->isVisible = step_ == 2;
  rt.tweens().cancel(golden_.get());
  golden_->alpha = 1;
  tween(golden_, {.x = goldenHomeX_, .time = 100});
  rt.tweens().cancel(header_.get());
  header_->xScale = header_->yScale = 1;
  header_->alpha = 1;
  setHeaderText(kFirstHeader);
  noteList_->scrollToTop();
  for (auto& part : std::initializer_list<DisplayPtr>{noteList_, closeButton_}) {
    rt.tweens().cancel(part.get());
    tween(part, {.alpha = 0.f, .time = 100, .onComplete = [this, part] {
                             if (!chooserOpen_) part->isVisible = false;
                           }});
  }
  // The next opening starts again from the preselection.
  selectedKey_ = 0;
}

void SceneSetup::finishSetup(int voice) {
  Runtime& rt = ctx_.rt;
  MyData& d = ctx_.mydata;
  voice_ = voice;
  allSet_->isVisible = true;
  view().toFront(allSet_.get());
  allSet_->alpha = 0;
  tween(allSet_, {.alpha = 1.f, .time = 500});

  const std::string gender = gender_ == 1 ? "female" : "male";
  d.singerdata = newProfile(d.singerdata, voice, gender, d.saveFormat, d.appVersion);
  saveSingerdata(ctx_.store, *d.singerdata);
  generatepresets(d, ctx_.store);
  // Built afresh from the new library on their next visit.
  for (auto name : {scene::sceneroutines.name, scene::sceneopt.name, scene::sceneoptalt.name}) discard(name);
  rt.cancelTimer(homeTimer_);
  homeTimer_ = startTimer(3000, [this](const TimerEvent&) { enterHomeAfterSetup(); });
}

void SceneSetup::enterHomeAfterSetup() {
  Runtime& rt = ctx_.rt;
  if (ctx_.sound) {
    if (!chorus_) chorus_ = ctx_.sound->load("sound/intro/chorus.wav");
    ctx_.sound->play(*chorus_);
  }
  if (!cameFrom_.empty() && cameFrom_ != name()) rt.scenes().removeScene(cameFrom_);
  discard(scene::scenesplash.name);
  goTo(scene::scenesplash, transition::stage);
}

void SceneSetup::goBack() {
  if (cameFrom_.empty()) return;
  ctx_.rt.scenes().gotoScene(cameFrom_, transition::back);
}

}  // namespace trillora
