/*
 * Connects the microphone side of the practice screen: LivePitch hears and judges, LivePitchView
 * draws, and LatencyCheck measures the delay. Sequencer reports are stamped with the current time
 * and passed to LivePitch; while listening, a frame callback updates LivePitch, then a running
 * check, then the view. The view's buttons come back here through hooks, and the choices they make
 * are written to the singer's profile when there is one. Without a capture stream there is no
 * LivePitch: the view still exists, sequencer reports are dropped, and an attempt to listen ends
 * in a message.
 */
#include "practice/livepitchpanel.h"

#include <algorithm>
#include <cmath>

#include "catalogue/profile.h"
#include "catalogue/storedfiles.h"
#include "platform/audio/sound.h"

namespace trillora {

namespace {

// The microphone settings' lines.
const char* kCheckIntro =
    "CHECK plays three clicks and listens for them: keep quiet for four seconds. Through headphones or a Bluetooth "
    "headset the microphone cannot hear them: set the delay with - and + until the trace keeps time with your voice.";
const char* kFirstUse =
    "Your voice reaches the app a little after the piano plays. CHECK measures that delay with three clicks: keep "
    "quiet for four seconds. With headphones, set it with - and + instead.";
const char* kSetByHand = "Set by hand and saved: the notes are judged with it.";
const char* kCheckListening = "Listening for the clicks...";
const char* kCheckMeasured = "Measured and saved: the notes are judged with it.";
const char* kCheckNotHeard = "The clicks were not heard: turn the sound up and try again.";
const char* kCheckDisagreed = "The clicks came back at different delays: try again somewhere quieter.";
const char* kCheckFramesLost = "The microphone lost some sound while listening: try again.";
const char* kCheckNotPlayed = "The clicks could not be played: try again.";

// Any failure without a case of its own reads as clicks not heard. Used both for a check that
// fails to start and for one that ends without a measurement.
const char* failureText(LatencyCheck::Failure f) {
  switch (f) {
    case LatencyCheck::Failure::Disagreed: return kCheckDisagreed;
    case LatencyCheck::Failure::FramesLost: return kCheckFramesLost;
    case LatencyCheck::Failure::NoMicrophone: return kCheckNotPlayed;
    default: return kCheckNotHeard;
  }
}
const char* kClickFile = "micclick.wav";

}  // namespace

LivePitchPanel::LivePitchPanel(AppContext& ctx, ScreenClock clock, Sequencer& sequencer, float width,
                               float height, std::function<bool()> covered)
    : ctx_(ctx), sequencer_(sequencer), covered_(std::move(covered)) {
  // Without a sound device the output latency counts as 0 and LivePitch gets no output to cancel.
  // The hooks below capture this, so the panel must stay at one address as long as its view lives.
  if (ctx_.capture)
    live_ = std::make_unique<LivePitch>(*ctx_.capture, ctx_.rt.log(), ctx_.sound ? ctx_.sound->latencyMs() : 0, ctx_.sound);
  view_ = std::make_unique<LivePitchView>(ctx_.rt, std::move(clock), width, height,
                                          LivePitchView::Hooks{.toggle = [this] { toggle(); },
                                                               .openSettings = [this] { openSettings(); },
                                                               .check = [this] { runLatencyCheck(); },
                                                               .closeSettings = [this] { closeSettings(); },
                                                               .adjust = [this](int ms) { adjustDelay(ms); }});
}

// The moment of the call is taken as the due time, so this and noteSounded() have to be called as
// the sequencer reports, not later: a late call shifts the judging windows by as much.
void LivePitchPanel::repetitionStarted() {
  if (live_) live_->repetitionStarted(ctx_.rt.now());
}

void LivePitchPanel::repetitionEnded() {
  if (live_) live_->repetitionEnded();
}

void LivePitchPanel::noteSounded(int step, int key, double stepMs) {
  if (live_) live_->noteSounded(step, key, ctx_.rt.now(), stepMs);
}

void LivePitchPanel::interrupt() {
  if (live_) live_->interrupted(ctx_.rt.now());
}

bool LivePitchPanel::wanted() const {
  const std::string setting = ctx_.settings.get("livepitch");
  // Any other value, an unset one included, leaves the choice to the profile; with no profile the
  // answer is no.
  if (setting == "on" || setting == "off") return setting == "on";
  return ctx_.mydata.singerdata && livePitchOn(*ctx_.mydata.singerdata);
}

bool LivePitchPanel::startListening(bool stored) {
  if (!live_) {
    view_->showMessage(LivePitchView::kNoDeviceMessage);
    return false;
  }
  // Set on each start, so a delay left from an earlier profile or visit does not linger: a profile
  // without one goes back to what the devices report.
  if (const auto& p = ctx_.mydata.singerdata; p && micDelayMs(*p)) live_->setMeasuredRoundTrip(double(*micDelayMs(*p)));
  else live_->setMeasuredRoundTrip(std::nullopt);
  const CaptureStream::Status status = live_->start();
  if (status != CaptureStream::Status::Listening) {
    // Nothing else changes: the stored choice stays for a visit that can listen.
    view_->setListening(false);
    view_->showMessage(status == CaptureStream::Status::Refused ? LivePitchView::kRefusedMessage
                                                                 : LivePitchView::kNoDeviceMessage);
    return false;
  }
  // setListening() shows the trace whether or not something covers the practice, so setHidden()
  // has to come after it.
  view_->setListening(true);
  view_->setHidden(covered_());
  if (!frameListener_) frameListener_ = ctx_.rt.addFrameListener([this](double now) { frame(now); });
  // Reached once the microphone is open, so a refusal never overwrites the profile. With stored
  // false nothing is written and the delay check is not offered.
  if (stored && ctx_.mydata.singerdata) {
    setLivePitch(*ctx_.mydata.singerdata, true);
    saveSingerdata(ctx_.store, *ctx_.mydata.singerdata);
    // Turned on with no delay known yet: the check is offered at once.
    if (!micDelayMs(*ctx_.mydata.singerdata)) openSettings(kFirstUse);
  }
  return true;
}

void LivePitchPanel::settle() { view_->settleMessage(); }

void LivePitchPanel::stopListening() {
  if (frameListener_) ctx_.rt.removeFrameListener(frameListener_);
  // The view closes its settings by itself when listening ends, without going through
  // closeSettings() here, so a check under way has to be cancelled at this point.
  if (check_) check_->cancel();
  if (live_) live_->stop();
  view_->setListening(false);
}

void LivePitchPanel::toggle() {
  if (live_ && live_->listening()) {
    stopListening();
    // Switching off is stored here; switching on is stored by startListening(), and there only
    // after the microphone has opened.
    if (auto& p = ctx_.mydata.singerdata) {
      setLivePitch(*p, false);
      saveSingerdata(ctx_.store, *p);
    }
    return;
  }
  startListening(true);
}

void LivePitchPanel::frame(double now) {
  if (!live_ || !live_->listening()) return;
  // The check hears what LivePitch reads, and may end on it.
  const bool checking = check_ && check_->state() == LatencyCheck::State::Listening;
  live_->update();
  // Uses the state from before live_->update(): a check that ended during that update is still
  // finished here, and just once, since on the next frame it no longer counts as listening.
  if (checking) {
    check_->update();
    if (check_->state() != LatencyCheck::State::Listening) finishLatencyCheck();
  }
  view_->show(*live_, now);
}

std::string LivePitchPanel::roundTripText() const {
  if (!live_) return "";
  const long ms = std::lround(live_->roundTripMs());
  return "Round trip: " + std::to_string(ms) +
         (setByHand_                     ? " ms, set by hand."
          : live_->measuredRoundTripMs() ? " ms, as measured."
                                         : " ms, as the devices report it.");
}

void LivePitchPanel::openSettings(const char* status) {
  // The settings open only over a running, uncovered practice. startListening() can therefore
  // offer them only after the stream is open.
  if (!live_ || !live_->listening() || covered_()) return;
  // The practice rests while the settings are open: the check needs quiet.
  sequencer_.halt();
  // halt() stops the playing; this gives LivePitch the present time as the end of the repetition
  // under way.
  interrupt();
  setByHand_ = false;
  view_->openSettings(roundTripText(), status ? status : kCheckIntro);
}

void LivePitchPanel::adjustDelay(int ms) {
  if (!live_ || !view_->settingsOpen()) return;
  // A check that succeeds replaces the round trip, so it would overwrite a value set by hand while
  // it was listening.
  if (check_ && check_->state() == LatencyCheck::State::Listening) return;
  // Rounded before the step is added, then kept between 0 and the longest trip the check allows:
  // 83.6 ms with a step of -10 gives 84 - 10 = 74, and 6 ms with the same step stops at 0.
  const int trip = std::clamp(static_cast<int>(std::lround(live_->roundTripMs())) + ms, 0,
                              static_cast<int>(LatencyCheck::kLongestRoundTripMs));
  live_->setMeasuredRoundTrip(double(trip));
  if (auto& p = ctx_.mydata.singerdata) {
    setMicDelayMs(*p, trip);
    saveSingerdata(ctx_.store, *p);
  }
  setByHand_ = true;
  view_->setSettingsText(roundTripText(), kSetByHand);
}

void LivePitchPanel::runLatencyCheck() {
  if (!live_ || !view_->settingsOpen()) return;
  // Made on first use and kept for later checks. It refers to *live_, and being declared after
  // live_ it is destroyed before it.
  if (!check_)
    check_ = std::make_unique<LatencyCheck>(ctx_.sound, *live_, [this] { return ctx_.rt.now(); },
                                            (ctx_.store.dir() / kClickFile).string());
  if (check_->state() == LatencyCheck::State::Listening) return;
  sequencer_.halt();
  setByHand_ = false;
  const bool started = check_->start();
  // A check that did not start is reported here, since frame() finishes only a check it saw
  // listening.
  view_->setSettingsText(roundTripText(), started ? kCheckListening : failureText(check_->failure()));
}

void LivePitchPanel::finishLatencyCheck() {
  const auto result = check_->result();
  // A check without a result is logged too, with null as the measured time.
  ctx_.rt.log().write({{"ev", "latency"},
                       {"measured_ms", result ? EventLog::timeValue(*result) : nlohmann::json(nullptr)},
                       {"known_ms", EventLog::timeValue(live_->knownRoundTripMs())}});
  if (check_->state() == LatencyCheck::State::Measured && result) {
    // The same whole number goes to LivePitch and to the profile, so a later visit judges with the
    // value used now: 141.6 becomes 142 in both. A failed check leaves the round trip as it was.
    const int ms = static_cast<int>(std::lround(*result));
    live_->setMeasuredRoundTrip(double(ms));
    if (auto& p = ctx_.mydata.singerdata) {
      setMicDelayMs(*p, ms);
      saveSingerdata(ctx_.store, *p);
    }
    view_->setSettingsText(roundTripText(), kCheckMeasured);
  } else {
    view_->setSettingsText(roundTripText(), failureText(check_->failure()));
  }
}

void LivePitchPanel::closeSettings() {
  // Cancelled before the panel goes, so no check goes on behind closed settings. The halted
  // sequencer is not started again here.
  if (check_) check_->cancel();
  view_->closeSettings();
}

}  // namespace trillora
