/*
 * Runs a two-step singing test on the live microphone and turns it into a lowest key, a highest
 * key and a suggested voice type. open() starts the capture and a frame listener; each frame then
 * drains the waiting chunks through the pitch tracker into measure_, which also feeds the note
 * name, needle and estimate. A step ends by DONE or when the measure says it is finished, and
 * showResult() closes the microphone. stage_ and measure_ together say whether sound is being
 * taken: in the pause between the two notes the stage is already Highest while measure_ is empty.
 */
#include "screens/rangetestpanel.h"

#include <algorithm>
#include <cmath>

#include "app/furniture.h"
#include "app/pianokey.h"
#include "app/theme.h"
#include "catalogue/notes.h"
#include "platform/audio/sound.h"

namespace trillora {

namespace {
const char* kLowestText = "Sing your lowest comfortable note";
const char* kHighestText = "Sing your highest comfortable note";
const char* kListening = "A glide is fine: hold the note you reach.";
const char* kNothingHeard = "No steady note was heard.\nCheck the microphone and try again.";
const char* kTooNarrow = "That is less than an octave:\ntry again, a little lower and higher.";
constexpr double kToneMs = 2000;     // the reference tone is cut after this long
constexpr double kEchoTailMs = 150;  // and its last echo has died away after this
constexpr double kPhasePauseMs = 600;
// Half of this, 120 units, stands for 50 cents to either side.
constexpr float kNeedleWidth = 240;

}  // namespace

RangeTestPanel::RangeTestPanel(AppContext& ctx, Group& parent, ScreenClock clock, Answers answers)
    : ctx_(ctx), parent_(parent), clock_(std::move(clock)), answers_(std::move(answers)) {
  readings_.reserve(64);
  build();
}

// The frame listener and the phase timer hold `this`, so both must be dropped before the members
// go.
RangeTestPanel::~RangeTestPanel() { close(); }

std::optional<std::string> RangeTestPanel::unavailableReason() const {
  if (!ctx_.capture) return "NO MICROPHONE";
  return std::nullopt;
}

void RangeTestPanel::build() {
  Runtime& rt = ctx_.rt;
  const float W = rt.contentWidth(), H = rt.contentHeight();
  root_ = newGroup(parent_);
  // Three times the content size around its centre, so the cover reaches one full width and height
  // past each edge.
  auto cover = newRect(*root_, W / 2, H / 2, W * 3, H * 3);
  cover->setFillColor(theme::black(0.95f));
  cover->swallowTouches();

  auto title = rt.newText(*root_, "SING MY RANGE", W / 2, 96, theme::kBoldFont, 24, 0, TextAlign::Center);
  title->setFillColor(theme::brightGold());
  instruction_ = rt.newText(*root_, kLowestText, W / 2, 150, theme::kBoldFont, 18, W - 40, TextAlign::Center);
  instruction_->setFillColor(theme::white());
  status_ = rt.newText(*root_, kListening, W / 2, 196, theme::kFont, 13, W - 40, TextAlign::Center);
  status_->setFillColor(theme::white(0.8f));

  // Below the instruction and its hint however short the screen, above the buttons.
  const float noteY = std::max(H * 0.42f, 250.f);
  noteName_ = rt.newText(*root_, "-", W / 2, noteY, theme::kBoldFont, 64, 0, TextAlign::Center);
  noteName_->setFillColor(theme::white());
  meter_ = newGroup(*root_);
  needleTrack_ = newRect(*meter_, W / 2, noteY + 56, kNeedleWidth, 6);
  needleTrack_->setFillColor(theme::meterTrack());
  auto centre = newRect(*meter_, W / 2, noteY + 56, 2, 16);
  centre->setFillColor(theme::white(0.6f));
  needle_ = newRect(*meter_, W / 2, noteY + 56, 4, 22);
  needle_->setFillColor(theme::tuneGold());
  needle_->isVisible = false;
  estimate_ = rt.newText(*root_, " ", W / 2, noteY + 96, theme::kBoldFont, 16, 0, TextAlign::Center);
  estimate_->setFillColor(theme::brightGold());

  // The result lines overlap the place of the live reading. startPhase() and showResult() show one
  // set and hide the other.
  rangeLine_ = rt.newText(*root_, " ", W / 2, H * 0.36f, theme::kBoldFont, 24, W - 40, TextAlign::Center);
  rangeLine_->setFillColor(theme::white());
  suggestLine_ = rt.newText(*root_, " ", W / 2, H * 0.36f + 48, theme::kBoldFont, 20, W - 40, TextAlign::Center);
  suggestLine_->setFillColor(theme::brightGold());

  // The theme's pills; gold ones take the navy label the app's gold buttons have.
  auto pill = [&](const char* label, float x, float y, float w, bool gold, std::function<void()> f) {
    Button::Options o = pillOptions({.label = label, .x = x, .y = y, .width = w, .height = 48,
                                     .fill = gold ? theme::goldButton() : theme::blueButton(), .cornerRadius = 12.f,
                                     .onTap = std::move(f)});
    if (gold) o.labelColor = theme::navy();
    return Button::create(rt, *root_, o);
  };
  const float rowY = H - 96;
  playButton_ = pill("PLAY NOTE", W / 2 - 84, rowY, 150, false, [this] { playRangeReference(); });
  doneButton_ = pill("DONE", W / 2 + 84, rowY, 150, true, [this] { finishRangePhase(); });
  useVoiceButton_ = pill("USE", W / 2, H * 0.62f, 240, true, [this] {
    // A suggestion of 0 means there is none; voice types are numbered from 1.
    if (suggested_ > 0 && answers_.useVoice) answers_.useVoice(suggested_);
  });
  useRangeButton_ = pill("USE MY RANGE", W / 2, H * 0.62f + 64, 240, false, [this] {
    if (lowest_ && answers_.useRange) answers_.useRange(*lowest_);
  });
  retryButton_ = pill("TRY AGAIN", W / 2, H * 0.62f + 128, 240, false, [this] { retryRangeTest(); });
  root_->isVisible = false;
}

// Each failure returns before any member of the panel is changed, so a refused microphone leaves
// the former stage and result as they were.
bool RangeTestPanel::open(const std::string& gender, std::string& why) {
  if (auto reason = unavailableReason()) {
    why = *reason;
    return false;
  }
  const CaptureStream::Status s = ctx_.capture->open();
  ctx_.rt.log().write({{"ev", "mic"},
                       {"status", s == CaptureStream::Status::Listening ? "listening"
                                  : s == CaptureStream::Status::Refused ? "refused"
                                                                        : "nodevice"}});
  if (s != CaptureStream::Status::Listening) {
    why = s == CaptureStream::Status::Refused ? "MICROPHONE REFUSED" : "NO MICROPHONE";
    return false;
  }
  gender_ = gender;
  tracker_.reset(0);
  lowest_.reset();
  highest_.reset();
  suggested_ = 0;
  ignoreUntilMs_ = 0;
  root_->isVisible = true;
  parent_.toFront(root_.get());
  root_->alpha = 0;
  clock_.tween(root_, {.alpha = 1.f, .time = 300});
  // showResult() closes the microphone but leaves the listener registered, so TRY AGAIN comes here
  // with one in place. A second one would process every frame twice.
  if (!frameListener_) frameListener_ = ctx_.rt.addFrameListener([this](double now) { listenFrame(now); });
  startPhase(Stage::Lowest);
  return true;
}

void RangeTestPanel::close() {
  clock_.cancel(phaseTimer_);
  if (frameListener_) ctx_.rt.removeFrameListener(frameListener_);
  // After a result the stream is closed already; the test keeps "off" from being logged again.
  if (ctx_.capture && ctx_.capture->isOpen()) {
    ctx_.capture->close();
    ctx_.rt.log().write({{"ev", "mic"}, {"status", "off"}});
  }
  stage_ = Stage::Closed;
  measure_.reset();
  if (root_) {
    ctx_.rt.tweens().cancel(root_.get());
    root_->isVisible = false;
  }
}

// Expects Lowest or Highest. Each phase gets a new measure begun at the current time, so nothing
// sung for the first note counts for the second.
void RangeTestPanel::startPhase(Stage s) {
  stage_ = s;
  measure_.emplace(s == Stage::Lowest ? RangeMeasure::Want::Lowest : RangeMeasure::Want::Highest, ctx_.rt.now());
  instruction_->setText(s == Stage::Lowest ? kLowestText : kHighestText);
  status_->setText(kListening);
  for (auto* t : {instruction_.get(), status_.get(), noteName_.get(), estimate_.get()}) t->isVisible = true;
  meter_->isVisible = true;
  noteName_->setText("-");
  estimate_->setText(" ");
  needle_->isVisible = false;
  playButton_->isVisible = doneButton_->isVisible = true;
  playButton_->setEnabled(false);  // nothing to play before a note is held
  doneButton_->setEnabled(true);
  for (auto& b : {useVoiceButton_, useRangeButton_, retryButton_}) b->isVisible = false;
  rangeLine_->isVisible = suggestLine_->isVisible = false;
}

void RangeTestPanel::listenFrame(double now) {
  // The listener also runs on the result page and in the pause between phases; there the frame
  // ends before the stream is read.
  if ((stage_ != Stage::Lowest && stage_ != Stage::Highest) || !ctx_.capture || !measure_) return;
  CaptureStream& mic = *ctx_.capture;
  CaptureChunk chunk;
  while (mic.read(chunk)) {
    readings_.clear();
    tracker_.process(chunk.data, chunk.frames, readings_);
    for (const PitchReading& r : readings_) {
      // Input latency is added here and is also part of ignoreUntilMs_, so the two times can be
      // compared directly.
      const double at = mic.heardAt(r.frame) + mic.inputLatencyMs();
      if (at < ignoreUntilMs_) continue;  // the app's own tone
      const bool voiced = r.voiced && r.hz > 0;
      // Unvoiced readings are passed on too, with key 0, so the measure learns of the gaps.
      // keyOfHz() is called for positive frequencies alone.
      measure_->take(at, voiced, voiced ? keyOfHz(r.hz) : 0.f);
    }
  }
  // Every frame within the ignored span gives the measure the present time, before finished() is
  // asked below.
  if (now < ignoreUntilMs_) measure_->waitFrom(now);
  showReading();
  // This has to come last: finishing empties measure_, which showReading() dereferences.
  if (measure_->finished(now)) finishRangePhase();
}

void RangeTestPanel::showReading() {
  const auto k = measure_->currentKey();
  // The half key of slack lets a note slightly flat of the lowest key still round to it.
  if (k && *k >= kLowestKey - 0.5f && *k <= kHighestKey + 0.5f) {
    const int key = int(std::lround(*k));
    // The distance from the nearest key, at most 50 cents either way. A reading of 40.3 gives key
    // 40 and +30 cents: the needle stands 72 units right of the centre and is amber, being more
    // than 20 off.
    const float cents = (*k - float(key)) * 100.f;
    noteName_->setText(verboseNoteName(key));
    needle_->isVisible = true;
    needle_->x = needleTrack_->x + std::clamp(cents / 50.f, -1.f, 1.f) * kNeedleWidth / 2;
    needle_->setFillColor(std::abs(cents) <= 20 ? theme::tuneGold() : theme::tuneAmber());
  } else {
    // The name of the last note stays on show; the needle alone goes when there is no usable
    // pitch.
    needle_->isVisible = false;
  }
  if (auto best = measure_->result()) {
    estimate_->setText((stage_ == Stage::Lowest ? "Lowest so far: " : "Highest so far: ") + verboseNoteName(*best));
    playButton_->setEnabled(true);
  }
}

// Reached both from DONE and from listenFrame(). The test on measure_ makes a second call during
// the pause do nothing.
void RangeTestPanel::finishRangePhase() {
  if (!measure_ || (stage_ != Stage::Lowest && stage_ != Stage::Highest)) return;
  const auto result = measure_->result();
  if (stage_ == Stage::Lowest) {
    lowest_ = result;
    // Without a lowest note there is no range to complete, so the second phase is skipped.
    if (!lowest_) {
      showResult();
      return;
    }
    // A moment between the phases, so the last note is not taken as the next.
    stage_ = Stage::Highest;
    // An empty measure_ under Stage::Highest marks the pause. It stops listenFrame() and
    // playRangeReference(), and the timer below looks for this same pair before it starts the
    // phase.
    measure_.reset();
    instruction_->setText(kHighestText);
    status_->setText(" ");
    doneButton_->setEnabled(false);
    phaseTimer_ = clock_.startTimer(kPhasePauseMs, [this](const TimerEvent&) {
      if (stage_ == Stage::Highest && !measure_) startPhase(Stage::Highest);
    });
    return;
  }
  highest_ = result;
  showResult();
}

void RangeTestPanel::playRangeReference() {
  if (!measure_ || !ctx_.sound) return;
  const auto key = measure_->result();
  if (!key) return;
  const double now = ctx_.rt.now();
  PlayOptions o;
  o.maxDurationMs = kToneMs;
  o.soon = true;
  ctx_.sound->setVolume(0, 1.0);
  playPianoKey(ctx_, *key, o);
  // The tone comes back through the microphone one round trip later.
  const double roundTrip = ctx_.sound->latencyMs() + ctx_.capture->inputLatencyMs();
  // With an output latency of 40 ms and an input latency of 20 ms, a tap at 10000 ignores readings
  // up to 10000 + 2000 + 60 + 150 = 12210. Another tap counts the span afresh from its own time.
  ignoreUntilMs_ = now + kToneMs + roundTrip + kEchoTailMs;
}

// Compares the signed difference, so showResult() must put the two notes in order first: a
// reversed wide range would count as narrow.
bool RangeTestPanel::narrow() const { return lowest_ && highest_ && *highest_ - *lowest_ < kNarrowestRange; }

void RangeTestPanel::showResult() {
  stage_ = Stage::Result;
  measure_.reset();
  if (ctx_.capture && ctx_.capture->isOpen()) {
    ctx_.capture->close();
    ctx_.rt.log().write({{"ev", "mic"}, {"status", "off"}});
  }
  for (auto* t : {instruction_.get(), status_.get(), noteName_.get(), estimate_.get()}) t->isVisible = false;
  meter_->isVisible = false;
  playButton_->isVisible = doneButton_->isVisible = false;
  rangeLine_->isVisible = suggestLine_->isVisible = true;
  retryButton_->isVisible = true;
  useVoiceButton_->isVisible = useRangeButton_->isVisible = false;
  suggested_ = 0;
  if (!lowest_ || !highest_) {
    rangeLine_->setText(kNothingHeard);
    suggestLine_->setText(" ");
  } else {
    // A singer may sing the phases the other way round: the range is what was sung.
    if (*highest_ < *lowest_) std::swap(lowest_, highest_);
    rangeLine_->setText("Your range: " + verboseNoteName(*lowest_) + " \xE2\x80\x93 " + verboseNoteName(*highest_));
    // A narrow range keeps suggested_ at 0 and stays out of the journal, which leaves TRY AGAIN as
    // the one button.
    if (narrow()) {
      suggestLine_->setText(kTooNarrow);
    } else {
      suggested_ = suggestVoiceType(ctx_.mydata.voicetypes, gender_, *lowest_, *highest_);
      const std::string name = suggested_ > 0 ? ctx_.mydata.voicetypes[size_t(suggested_ - 1)].name : "";
      suggestLine_->setText("Suggested: " + name);
      // The journal keeps every range measured, to show it over the months.
      practiceJournal(ctx_.mydata, ctx_.store).addRangeTest(ctx_.store, *lowest_, *highest_);
      useVoiceButton_->setLabel("USE " + name);
      // Both ways of using the range depend on a suggestion, USE MY RANGE included.
      useVoiceButton_->isVisible = useRangeButton_->isVisible = suggested_ > 0;
    }
  }
  // Logged for every outcome, after the notes were put in order. A note that was not found is
  // null, and a narrow range has both notes but a null suggestion.
  nlohmann::json record = {{"ev", "range"}};
  record["lowest"] = lowest_ ? nlohmann::json(*lowest_) : nlohmann::json(nullptr);
  record["highest"] = highest_ ? nlohmann::json(*highest_) : nlohmann::json(nullptr);
  record["suggested"] = suggested_ > 0 ? nlohmann::json(ctx_.mydata.voicetypes[size_t(suggested_ - 1)].name)
                                       : nlohmann::json(nullptr);
  ctx_.rt.log().write(record);
}

void RangeTestPanel::retryRangeTest() {
  if (stage_ != Stage::Result || !ctx_.capture) return;
  std::string why;
  const std::string gender = gender_;
  // A failed open() would leave the old result standing without a word, so the panel closes
  // instead.
  if (!open(gender, why)) close();
}


}  // namespace trillora
