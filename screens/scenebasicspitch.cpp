/*
 * Lets the singer record a held note and hear it back against the piano. record() and listen()
 * each schedule their run ahead as delayed steps through after(), which gathers the timers in
 * sequence_; the closing step's timer is kept in busy_, and while it is active further taps on
 * either control are ignored. A finished recording brings up the listen label, without which
 * listen() does nothing. resetExercise() ends a run early: it cancels the steps, silences sound
 * and recorder, deletes the file and returns the pieces to rest. Choosing a note, opening the demo
 * and leaving the screen go through it.
 */
#include "screens/scenebasicspitch.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>

#include "app/pianokey.h"
#include "app/mydata.h"
#include "app/theme.h"
#include "catalogue/notes.h"
#include "platform/audio/recorder.h"
#include "platform/audio/sound.h"
#include "platform/native/native.h"

namespace trillora {

namespace {
constexpr float kBarSize = 24;
constexpr float kLabelSize = 20;
constexpr float kRowNameSize = 16;
constexpr float kDemoBoxAlpha = 0.35f;
constexpr float kStripBoxAlpha = 0.35f;
constexpr float kPillAlpha = 0.55f;
constexpr float kCrossTurn = 540;
constexpr double kListenSpringMs = 400;
// Both ends have nine digits, so each name drawn between them fits the pattern in
// isRecordingFileName().
constexpr long kFirstName = 100000000, kLastName = 999999999;
}  // namespace

const char* SceneBasicsPitch::lessonText() {
  // The SINGER DEMO button sits in the gap of empty lines after the
  // exercise's paragraph, centred on the twelfth line.
  return "PITCH\n"
         "\n"
         "Singing on key is learnt by listening to yourself, not by watching a pitch meter. A meter tells you "
         "afterwards that a note was off; your ear tells you while you sing, and it is your ear that will be with you "
         "on every stage.\n"
         "\n"
         "Matching pitch is a conversation between the ear and the voice: the ear hears the note, the voice answers "
         "it, and the ear checks the answer. The more often you close that loop on purpose, the faster and surer it "
         "becomes.\n"
         "\n"
         "EXERCISE\n"
         "\n"
         "Pick a note on the slider below and tap RECORD. The note plays four times to count you in; then hold it on "
         "an open \"ah\" for eight seconds while your voice is recorded. Tap TAP TO LISTEN to hear your recording "
         "against the same note on the piano and judge whether you matched it. Tap SINGER DEMO to hear how a voice "
         "that drifts sharp and flat sounds against the piano.\n"
         "\n"
         "\n"
         "\n"
         "\n"
         "KEEP IN MIND\n"
         "\n"
         "> Hear the note in your head before you sing it.\n"
         "> Start with notes from the middle of your range.\n"
         "> Sing at a comfortable volume: louder is not more in tune.\n"
         "> Keep the breath steady and the pitch will stay steady.\n"
         "> When you are off, slide slowly towards the note instead of jumping.\n"
         "> Listen to the whole recording, not only its first second.\n"
         "> Practise a little every day: the ear grows with use.\n"
         "\n"
         "\n"
         "\n";
}

// Takes the middle of the voice's range, rounds halves up and steps down by one. A range from 20
// to 45 has its middle at 32.5, which rounds to 33 and gives 32; the clamp then keeps the result
// between the lowest and highest keys.
int SceneBasicsPitch::initialKey(const VoiceType& voice) {
  const double middle = voice.lownote + (voice.highnote - voice.lownote) / 2.0;
  return std::clamp(int(std::floor(middle + 0.5)) - 1, kLowestKey, kHighestKey);
}

// An unknown platform, such as the empty name record() passes when there is no native layer, gets
// .wav. Any new ending has to be added to isRecordingFileName() too, or removeStrayRecordings()
// would leave such files behind.
std::string SceneBasicsPitch::recordingFileName(long name, const std::string& platformName) {
  return std::to_string(name) + (platformName == "iPhone OS" ? ".aif" : ".wav");
}

// The whole name has to match: 123456789.wav does, while 012345678.wav and 1234567890.wav do not.
// The test is this narrow because removeStrayRecordings() deletes the files that pass it.
bool SceneBasicsPitch::isRecordingFileName(const std::string& file) {
  static const std::regex pattern("[1-9][0-9]{8}\\.(wav|aif)");
  return std::regex_match(file, pattern);
}

SceneBasicsPitch::~SceneBasicsPitch() { releaseRecordingSample(); }

// ---- building ----

void SceneBasicsPitch::build() {
  Runtime& rt = ctx_.rt;
  Group& v = view();
  W_ = rt.contentWidth();
  H_ = rt.contentHeight();

  newImage(v, "graphic/mountframe.jpg", W_ / 2, H_ / 2, W_, H_);
  buildTitleBar(rt, v, kLessonTitleBarShare);
  text_ = buildLessonTextBox(rt, v, H_ * 0.4f, lessonText());
  buildDemoButton();

  // The bar that heads the exercise, then the exercise down to the BACK bar.
  const float barTop = text_.view->y + text_.view->frameHeight() + H_ * 0.005f, barH = H_ * 0.07f;
  auto bar = newRect(v, W_ / 2, barTop + barH / 2, W_, barH);
  bar->fill = theme::headingsBar();
  auto heading = rt.newText(v, "PITCH EAR EXERCISE", W_ / 2, barTop + barH / 2, theme::kBoldFont, kBarSize, 0,
                            TextAlign::Center);
  heading->setFillColor(theme::brightGold());
  buildExercise(barTop + barH + H_ * 0.01f, H_ * 0.88f);

  buildBackBar(rt, v, [this] { goBack(); });
  // The demo closes before the back key leaves the lesson.
  addBackLayer([this] { return demoOpen(); }, [this] { closeDemo(); });
}

void SceneBasicsPitch::buildDemoButton() {
  // Centred on the top of the twelfth line, in the gap the text leaves for it.
  const auto& lines = text_.lines;
  const float boxW = text_.view->frameWidth(), boxH = text_.view->frameHeight();
  // If the text comes to fewer lines than the button's line number, the button falls back to the
  // middle of the box.
  const float y = lines.size() >= size_t(kDemoButtonLine) ? lines[kDemoButtonLine - 1]->y : boxH / 2;
  Button::Options o;
  o.x = boxW / 2;
  o.y = y;
  o.width = boxW * 0.475f;
  o.height = boxH * 0.15f;
  o.fill = Paint::solid(theme::blue());
  o.boxAlpha = kDemoBoxAlpha;
  o.strokeColor = theme::white();
  o.strokeWidth = 1.5f;
  o.cornerRadius = 6;
  o.label = "SINGER DEMO";
  o.font = theme::kBoldFont;
  o.fontSize = 14;
  o.onTap = [this] { openDemo(); };
  demoButton_ = Button::create(ctx_.rt, text_.view->content(), withSpeakerIcon(o, 22, 8, 6, 2));
}

void SceneBasicsPitch::buildExercise(float top, float bottom) {
  Runtime& rt = ctx_.rt;
  Group& v = view();

  // The note slider at the left: one row per note name, from the top key down.
  TableView::Options list;
  list.x = lessonBoxX(W_);
  list.y = top;
  list.width = W_ * 0.17f;
  list.height = bottom - top;
  list.rowHeight = H_ * 0.06f;
  list.topShade = list.footShade = list.rowHeight * 0.6f;
  list.shadeColor = theme::black(0.85f);
  list.hideScrollBar = true;
  list.onRowRender = [this](TableView::Row& row) { renderRow(row); };
  list.onRowTouch = [this](const TableView::RowTouchEvent& e) {
    if (e.phase == TableView::RowTouchEvent::Phase::Tap || e.phase == TableView::RowTouchEvent::Phase::Release)
      chooseNote(e.row);
  };
  slider_ = TableView::create(rt, v, list);
  for (int r = 1; r <= kRows; ++r) slider_->insertRow({.tint = rowTint(r)});

  // To its right: the record button above the recording strip.
  const float stripH = H_ * 0.0625f, headH = stripH * 1.5f;
  const float stripY = bottom - headH / 2;
  const float stripLeft = W_ * kStripLeft, stripRight = W_ * kPlayheadEnd;
  const float stripX = (stripLeft + stripRight) / 2;
  // What is left above the playhead, which is taller than the strip it runs over. The button takes
  // 15% of the screen height or, where space is short, this room less 8, so that it never reaches
  // down into the strip.
  const float room = stripY - headH / 2 - top;
  const float size = std::min(H_ * 0.15f, room - 8);
  const float buttonY = top + size / 2 + 2;
  circle_ = newImage(v, "graphic/circ1.png", stripX, buttonY, size, size);
  cross1_ = newImage(v, "graphic/cross1.png", stripX, buttonY, size, size);
  cross2_ = newImage(v, "graphic/cross2.png", stripX, buttonY, size, size);
  labelGroup_ = newLabel(stripX, buttonY, kRecordLabel, label_);
  auto recordArea = newRect(v, stripX, buttonY, std::max(size, label_->width + 16), size);
  recordArea->fill = Paint::none();
  recordArea->isHitTestable = true;
  recordArea->addTapListener([this](const TapEvent&) {
    record();
    return true;
  });

  // The strip: the waveform under its mask, a small box before it for the count-in.
  const float boxLeft = W_ * kPlayheadStart;
  auto countBox = newRect(v, (boxLeft + stripLeft) / 2, stripY, stripLeft - boxLeft - 2, stripH);
  countBox->setFillColor(theme::blue());
  countBox->alpha = kStripBoxAlpha;
  wave_ = newImage(v, "graphic/recordwave.jpg", stripX, stripY, stripRight - stripLeft, stripH);
  // Anchored at its right edge: drawing back to the right is its width running down.
  mask_ = newImage(v, "graphic/recordmask.jpg", stripRight, stripY, stripRight - stripLeft, stripH);
  mask_->setAnchor(1, 0.5f);
  listenGroup_ = newLabel(stripX, stripY, kListenLabel, listenLabel_);
  listenGroup_->isVisible = false;
  auto listenArea = newRect(v, (boxLeft + stripRight) / 2, stripY, stripRight - boxLeft, stripH);
  listenArea->fill = Paint::none();
  listenArea->isHitTestable = true;
  listenArea->addTapListener([this](const TapEvent&) {
    listen();
    return true;
  });

  playhead_ = newRect(v, W_ * kPlayheadStart, stripY, 3, headH);
  playhead_->setFillColor(theme::playheadOrange());
  playhead_->strokeWidth = 1;
  setPlayheadOutline(theme::blue());
}

GroupPtr SceneBasicsPitch::newLabel(float x, float y, const std::string& text, std::shared_ptr<Text>& label) {
  // A dark pill behind the words keeps them legible over the crosses and the waveform.
  auto g = newGroup(view());
  g->x = x;
  g->y = y;
  // fitPill() finds the pill as the group's first child, so it has to be added before the text.
  // Its size here does not matter: fitPill() sets the real one below.
  auto pill = newRoundedRect(*g, 0, 0, 10, 10, 5);
  pill->setFillColor(theme::navy());
  pill->alpha = kPillAlpha;
  label = ctx_.rt.newText(*g, text, 0, 0, theme::kFont, kLabelSize, 0, TextAlign::Center);
  label->setFillColor(theme::white());
  fitPill(*g, *label);
  return g;
}

// Has to run after every change of the text, since the pill takes its size from the measured
// label; setLabel() pairs the two for the record button.
void SceneBasicsPitch::fitPill(Group& g, const Text& label) {
  auto* pill = static_cast<RoundedRect*>(g.children().front().get());
  pill->width = label.width + 14;
  pill->height = label.height + 2;
  pill->cornerRadius = pill->height / 2;
}

void SceneBasicsPitch::setLabel(const std::string& text) {
  label_->setText(text);
  fitPill(*labelGroup_, *label_);
}

void SceneBasicsPitch::renderRow(TableView::Row& row) {
  const auto& names = ctx_.mydata.notenames;
  // The first row is the highest key: row r stands for key kRows + 1 - r. A row beyond the stored
  // names gets its name worked out from that key.
  const std::string name = row.index <= int(names.size()) ? names[size_t(row.index - 1)]
                                                          : shortNoteName(kRows + 1 - row.index);
  auto label = ctx_.rt.newText(row.group, name, row.width / 2, row.height / 2, theme::kFont, kRowNameSize, 0,
                               TextAlign::Center);
  label->setFillColor(theme::white());
}

Color SceneBasicsPitch::rowTint(int row) const {
  if (row == selectedRow_) return theme::highlightGold();
  Color c = theme::blue();
  c.a = (float(row) + 1) / float(kRows) / 1.5f;
  return c;
}

void SceneBasicsPitch::tintRows() {
  for (int r = 1; r <= slider_->numRows(); ++r) slider_->setRowTint(r, rowTint(r));
  slider_->reloadData();
}

// ---- showing and hiding ----

void SceneBasicsPitch::willAppear() {
  removeStrayRecordings();
  text_.view->alpha = 0;
  wave_->isVisible = false;
  listenGroup_->isVisible = false;
  setLabel(kRecordLabel);
}

void SceneBasicsPitch::didAppear() {
  selectedRow_ = kRows + 1 - initialKey(singerVoiceType(ctx_.mydata));
  tintRows();
  // Aims two rows above the chosen one, so that it does not sit at the very edge: row 20 scrolls
  // to 18, and rows 1 to 3 scroll to 1.
  slider_->scrollToRow(std::max(1, selectedRow_ - 2), kSliderScrollMs);
  text_.view->scrollToTop();
  tween(text_.view, {.alpha = 1.f, .time = kTextFadeMs});
  wave_->isVisible = true;
}

void SceneBasicsPitch::willDisappear() {
  slider_->scrollToTop();
  resetExercise();
}

void SceneBasicsPitch::teardown() {
  // Gone without being hidden (the app closing): the recording goes with it.
  sequence_.clear();
  busy_ = {};
  // Stopped before the delete, so the recorder is no longer writing to the file when it goes.
  if (ctx_.recorder && ctx_.recorder->prepared()) ctx_.recorder->stop();
  deleteRecording();
}

void SceneBasicsPitch::goBack() {
  if (ctx_.rt.scenes().current() != name()) return;  // already on the way out
  goTo(scene::scenebasics, transition::back);
}

// ---- choosing a note ----

void SceneBasicsPitch::chooseNote(int row) {
  if (row < 1 || row > kRows) return;
  selectedRow_ = row;
  // The reset comes before the note because it stops all sound and would cut the note off. It also
  // drops any kept recording, so a take is never played against a note other than the one it was
  // sung to.
  resetExercise();
  playNote();
  tintRows();
}

void SceneBasicsPitch::playNote() {
  playPianoKey(ctx_, selectedKey());
}

// ---- the sequences' steps ----

bool SceneBasicsPitch::busy() const { return bool(busy_) && ctx_.rt.timers().active(busy_); }

// Each step's timer handle goes into sequence_, including those scheduled from within another
// step, so that resetExercise() can cancel whatever is still to come. The handle is returned too,
// for the step that marks the run's end.
TimerHandle SceneBasicsPitch::after(double ms, std::function<void()> f, int iterations) {
  TimerHandle h = startTimer(ms, [f = std::move(f)](const TimerEvent&) { f(); }, iterations);
  sequence_.push_back(h);
  return h;
}

// The scale is put back to 1 before the tween because tweenFrom() plays from the given size to the
// object's present one. A pop that interrupts another would otherwise leave the label stuck at the
// size it had reached.
void SceneBasicsPitch::pop(const std::string& text, double ms) {
  setLabel(text);
  ctx_.rt.tweens().cancel(labelGroup_.get());
  labelGroup_->xScale = labelGroup_->yScale = 1;
  tweenFrom(labelGroup_, {.xScale = 2.f, .yScale = 2.f, .time = ms});
}

void SceneBasicsPitch::popButton() {
  for (auto* o : {&circle_, &cross1_, &cross2_}) {
    ctx_.rt.tweens().cancel(o->get());
    (*o)->xScale = (*o)->yScale = 1;
    tweenFrom(*o, {.xScale = 0.75f, .yScale = 0.75f, .time = 250});
  }
}

void SceneBasicsPitch::setPlayheadOutline(Color c) {
  playhead_->setStrokeColor(c);
}

// One pass lasts the whole run, kDoneAtMs, for recording and for listening alike, so the
// playhead's place on the strip stands for the same moment in both.
void SceneBasicsPitch::sweepPlayhead() {
  ctx_.rt.tweens().cancel(playhead_.get());
  playhead_->x = W_ * kPlayheadStart;
  tween(playhead_, {.x = W_ * kPlayheadEnd, .time = kDoneAtMs});
}

void SceneBasicsPitch::returnPlayhead(double ms) {
  ctx_.rt.tweens().cancel(playhead_.get());
  tween(playhead_, {.x = W_ * kPlayheadStart, .time = ms});
}

void SceneBasicsPitch::turnCrosses(float degrees, double ms) {
  tween(cross1_, {.rotation = degrees, .time = ms});
  tween(cross2_, {.rotation = degrees, .time = ms});
}

void SceneBasicsPitch::cancelExerciseTweens() {
  Tweens& t = ctx_.rt.tweens();
  for (DisplayObject* o : std::initializer_list<DisplayObject*>{labelGroup_.get(), listenGroup_.get(), circle_.get(),
                                                                cross1_.get(), cross2_.get(), playhead_.get(),
                                                                mask_.get()})
    t.cancel(o);
}

// ---- record ----

void SceneBasicsPitch::record() {
  if (busy()) return;
  deleteRecording();
  const long name = std::uniform_int_distribution<long>(kFirstName, kLastName)(random_);
  recordingFile_ = recordingFileName(name, ctx_.native ? ctx_.native->device().platformName : "");
  listenGroup_->isVisible = false;
  sweepPlayhead();
  // The mask may still be sliding back after a reset, so its tween is cancelled and the waveform
  // covered at once.
  ctx_.rt.tweens().cancel(mask_.get());
  mask_->xScale = 1;
  // The count-in: the note at once and three more times, the label counting down.
  counter_ = 5;
  // countIn() lowers the counter before showing it, so the 5 set above is never seen: this call
  // shows 4 and the three repeats show 3, 2 and 1.
  countIn();
  after(kNoteEveryMs, [this] { countIn(); }, 3);
  // Prepared while the count-in plays; startVoice() then only has to start it. The recorder is
  // given a full path, while the store and the sound loader use the bare file name.
  if (ctx_.recorder) ctx_.recorder->prepare((ctx_.store.dir() / *recordingFile_).string());
  after(kVoiceAtMs, [this] { startVoice(); });
  after(kUncoverAtMs, [this] { uncoverWaveform(); });
  after(kKeepHoldingAtMs, [this] { pop("keep holding...", 200); });
  busy_ = after(kDoneAtMs, [this] { finishRecording(); });
}

void SceneBasicsPitch::countIn() {
  playNote();
  --counter_;
  pop(std::to_string(counter_), 100);
  popButton();
}

void SceneBasicsPitch::startVoice() {
  if (ctx_.recorder) ctx_.recorder->start();
  pop("hold that note!", 200);
  turnCrosses(kCrossTurn, kDoneAtMs - kVoiceAtMs);
}

void SceneBasicsPitch::uncoverWaveform() {
  setPlayheadOutline(theme::recordingRed());
  // Shrinks towards the mask's right-hand anchor, baring the waveform from the left over as long
  // as the voice is recorded.
  tween(mask_, {.xScale = 0.f, .time = kDoneAtMs - kVoiceAtMs});
}

// Stops the recorder before the listen label appears, so listen() is not offered a file that is
// still being written.
void SceneBasicsPitch::finishRecording() {
  if (ctx_.recorder) ctx_.recorder->stop();
  setPlayheadOutline(theme::blue());
  returnPlayhead(kRestMs);
  turnCrosses(0, kRestMs);
  listenGroup_->isVisible = true;
  ctx_.rt.tweens().cancel(listenGroup_.get());
  listenGroup_->xScale = listenGroup_->yScale = 1;
  tweenFrom(listenGroup_, {.xScale = 5.f, .yScale = 5.f, .time = kListenSpringMs, .easing = Easing::OutElastic});
  ctx_.rt.tweens().cancel(labelGroup_.get());
  labelGroup_->xScale = labelGroup_->yScale = 1;
  setLabel(kRecordLabel);
  busy_ = {};
  sequence_.clear();
}

// ---- listen ----

void SceneBasicsPitch::listen() {
  if (busy() || !listenShown() || !recordingFile_) return;
  // The listen label may still be springing in from finishRecording(), so its scale is set by hand
  // once the tween is gone.
  cancelExerciseTweens();
  listenGroup_->xScale = listenGroup_->yScale = 1;
  sweepPlayhead();
  turnCrosses(kCrossTurn, kDoneAtMs);
  // The note five times in the first two seconds...
  playNote();
  after(kNoteEveryMs, [this] { playNote(); }, 4);
  releaseRecordingSample();
  if (ctx_.sound) {
    // Decoded off the main thread: it is needed only two seconds from now.
    recordingSample_ = ctx_.sound->loadInBackground({*recordingFile_}, SoundRoot::Documents).front();
  }
  // ...then the voice, with the note once a second beside it.
  after(kVoiceAtMs, [this] {
    if (ctx_.sound && recordingSample_) ctx_.sound->play(*recordingSample_, {.fadeInMs = 100});
    after(kBackingNoteEveryMs, [this] { playNote(); }, kBackingNotes);
  });
  busy_ = after(kDoneAtMs, [this] { finishListening(); });
}

// The recording and the listen label stay, so the same take can be heard again.
void SceneBasicsPitch::finishListening() {
  returnPlayhead(kRestMs);
  turnCrosses(0, kRestMs);
  busy_ = {};
  sequence_.clear();
}

// ---- reset ----

void SceneBasicsPitch::resetExercise() {
  // Timers go first, so no later step can start a sound or a tween after the clean-up below.
  for (TimerHandle& h : sequence_) ctx_.rt.cancelTimer(h);
  sequence_.clear();
  busy_ = {};
  if (ctx_.sound) {
    ctx_.sound->stopAll();
    ctx_.sound->setVolume(0, 1);
  }
  // Asks prepared() because a reset can fall in the count-in, when the recorder is prepared but
  // not yet started.
  if (ctx_.recorder && ctx_.recorder->prepared()) ctx_.recorder->stop();
  // Must come before the rest tweens below, which act on most of the same objects and would be
  // cancelled with the old ones.
  cancelExerciseTweens();
  deleteRecording();
  listenGroup_->isVisible = false;
  setLabel(kRecordLabel);
  for (auto& o : std::initializer_list<DisplayPtr>{labelGroup_, circle_, cross1_, cross2_})
    tween(o, {.xScale = 1.f, .yScale = 1.f, .rotation = 0.f, .time = kRestMs});
  tween(playhead_, {.x = W_ * kPlayheadStart, .time = kRestMs});
  setPlayheadOutline(theme::blue());
  tween(mask_, {.xScale = 1.f, .time = kRestMs});
}

void SceneBasicsPitch::deleteRecording() {
  releaseRecordingSample();
  if (!recordingFile_) return;
  ctx_.store.remove(*recordingFile_);
  recordingFile_.reset();
}

void SceneBasicsPitch::releaseRecordingSample() {
  if (recordingSample_ && ctx_.sound) ctx_.sound->release(*recordingSample_);
  recordingSample_.reset();
}

// A recording outlives its screen only when the app was ended while one was
// kept: it goes the next time the screen shows, so at most one ever exists.
void SceneBasicsPitch::removeStrayRecordings() {
  // With the error code, a folder that cannot be opened yields an empty loop instead of an
  // exception.
  std::error_code ec;
  // Names are gathered first and removed after the walk, so the folder does not change under its
  // iterator.
  std::vector<std::string> stray;
  for (const auto& e : std::filesystem::directory_iterator(ctx_.store.dir(), ec)) {
    const std::string file = e.path().filename().string();
    if (isRecordingFileName(file) && file != recordingFile_.value_or("")) stray.push_back(file);
  }
  for (const auto& file : stray) ctx_.store.remove(file);
}

// ---- the singer demo ----

bool SceneBasicsPitch::demoOpen() const { return ctx_.rt.scenes().overlay() == scene::scenebasicspitchovrly.name; }

void SceneBasicsPitch::openDemo() {
  if (demoOpen()) return;
  // Ends any run and drops its recording, so the exercise's sounds and steps do not carry on
  // beneath the demo.
  resetExercise();
  ctx_.rt.scenes().showOverlay(std::string(scene::scenebasicspitchovrly.name), transition::slowFade);
}

void SceneBasicsPitch::closeDemo() {
  if (demoOpen()) ctx_.rt.scenes().hideOverlay(transition::slowFade);
}

}  // namespace trillora
