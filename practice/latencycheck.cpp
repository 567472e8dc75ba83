/*
 * Measures the round trip by playing chirps at known due times and finding them again in the
 * microphone's frames. start() schedules the clicks and sets the tap, through which collect()
 * fills one gapless buffer. update() has to be called repeatedly: it sees when enough has arrived
 * and hands over to finish(), which turns the matches into delays. Due and arrival times are in
 * milliseconds, positions in the buffer are frames, and arrivalOf() links the two.
 */
#include "practice/latencycheck.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "platform/audio/audio_file_writer.h"
#include "platform/audio/capture_stream.h"
#include "platform/audio/sound.h"
#include "practice/livepitch.h"

namespace trillora {

namespace {

constexpr int kRate = CaptureStream::kRate;
constexpr double kClickMs = 12;
constexpr int kCoarse = 4;
// Nothing reaches the app within this long after the last click could have
// come back: give up.
constexpr double kGiveUpMs = 1500;

double frames(double ms) { return ms * kRate / 1000.0; }

// Every kCoarse samples averaged into one.
std::vector<float> decimated(const float* x, int n) {
  // Samples left over after the last full group are dropped: ten give two averages.
  std::vector<float> out(static_cast<size_t>(n / kCoarse));
  for (size_t i = 0; i < out.size(); ++i) {
    float s = 0;
    for (int k = 0; k < kCoarse; ++k) s += x[i * kCoarse + static_cast<size_t>(k)];
    out[i] = s / kCoarse;
  }
  return out;
}

// Normalised correlation of `c` against x from `at`, sign kept.
float matchAt(const float* x, const float* c, int len, double cEnergy, int at) {
  // Dividing by both energies makes the result independent of loudness, between -1 and 1. Pure
  // silence gives 0 instead of a division by zero. The caller keeps at + len within x.
  double num = 0, xx = 0;
  for (int i = 0; i < len; ++i) num += double(c[i]) * x[at + i], xx += double(x[at + i]) * x[at + i];
  const double den = std::sqrt(cEnergy * xx);
  return den > 0 ? static_cast<float>(num / den) : 0.f;
}

}  // namespace

const std::vector<float>& LatencyCheck::click() {
  static const std::vector<float> c = [] {
    const int n = static_cast<int>(frames(kClickMs));
    const double f0 = 400, f1 = 5000, d = kClickMs / 1000.0;
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      const double t = i / double(kRate);
      // The phase is the integral of a frequency rising linearly from f0 to f1; halfway, at 6 ms,
      // it passes 2700 Hz.
      const double phase = 2 * std::numbers::pi * (f0 * t + (f1 - f0) * t * t / (2 * d));
      const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / n);
      v[static_cast<size_t>(i)] = static_cast<float>(0.8 * w * std::sin(phase));
    }
    return v;
  }();
  return c;
}

// Returns nothing only when the stretch is too short. Silence still gives a match, of strength 0,
// so the caller must check the strength.
std::optional<LatencyCheck::Match> LatencyCheck::find(const float* heard, int n, const std::vector<float>& c) {
  const int len = static_cast<int>(c.size());
  if (n < len + 2 * kCoarse) return std::nullopt;
  // Coarse: at a quarter of the rate, every lag.
  const std::vector<float> x = decimated(heard, n), k = decimated(c.data(), len);
  const int kl = static_cast<int>(k.size());
  double kEnergy = 0;
  for (float v : k) kEnergy += double(v) * v;
  int coarse = 0;
  float best = 0;
  for (int at = 0; at + kl <= static_cast<int>(x.size()); ++at) {
    // The sign is ignored, so a click that comes back with its polarity inverted still matches.
    const float m = std::fabs(matchAt(x.data(), k.data(), kl, kEnergy, at));
    if (m > best) best = m, coarse = at;
  }
  // Fine: at the full rate around it.
  double cEnergy = 0;
  for (float v : c) cEnergy += double(v) * v;
  // Eight frames either side of the coarse hit, cut to the starts where the whole click fits: a
  // hit at 100 searches 392 to 408.
  const int lo = std::max(0, coarse * kCoarse - 2 * kCoarse), hi = std::min(n - len, coarse * kCoarse + 2 * kCoarse);
  std::vector<float> fine(static_cast<size_t>(hi - lo + 1));
  for (int at = lo; at <= hi; ++at) fine[static_cast<size_t>(at - lo)] = std::fabs(matchAt(heard, c.data(), len, cEnergy, at));
  const auto top = std::max_element(fine.begin(), fine.end());
  const int i = static_cast<int>(top - fine.begin());
  double offset = 0;
  // A parabola through the peak and its neighbours gives the fraction of a frame: 0.6, 0.8, 0.7
  // puts the top about 0.17 after the middle. A peak at the edge of the search has no neighbour on
  // one side and stays whole.
  if (i > 0 && i + 1 < static_cast<int>(fine.size())) {
    const double a = fine[size_t(i - 1)], b = fine[size_t(i)], d = fine[size_t(i + 1)];
    const double den = a - 2 * b + d;
    if (den < 0) offset = std::clamp(0.5 * (a - d) / den, -0.5, 0.5);
  }
  return Match{lo + i + offset, *top};
}

LatencyCheck::LatencyCheck(Sound* sound, LivePitch& live, std::function<double()> appClock, std::string clickFile)
    : sound_(sound), live_(live), clock_(std::move(appClock)), clickFile_(std::move(clickFile)) {}

LatencyCheck::~LatencyCheck() {
  // The tap holds a pointer to this object, so it has to go first.
  cancel();
  if (sound_ && clickSample_) sound_->release(clickSample_);
}

void LatencyCheck::fail(Failure why) {
  state_ = State::Failed;
  failure_ = why;
  live_.setTap({});
}

bool LatencyCheck::start() {
  cancel();
  result_.reset();
  failure_ = Failure::None;
  if (!sound_ || !live_.listening()) {
    fail(Failure::NoMicrophone);
    return false;
  }
  if (!clickSample_) {
    // The sound loads files only: the click is written, loaded and deleted.
    AudioFileWriter w;
    if (w.open(clickFile_, kRate, 1)) {
      w.write(click().data(), static_cast<long>(click().size()));
      w.close();
      clickSample_ = sound_->load(clickFile_);
    }
    std::error_code ec;
    std::filesystem::remove(clickFile_, ec);
  }
  if (!sound_->audible(clickSample_)) {
    fail(Failure::NoMicrophone);
    return false;
  }
  // One clock reading serves all clicks, due 300, 1550 and 2800 ms from now.
  const double now = clock_();
  dues_.clear();
  for (int k = 0; k < kClicks; ++k) {
    const double due = now + kFirstClickMs + k * kClickEveryMs;
    dues_.push_back(due);
    sound_->play(clickSample_, {.due = due});
  }
  heard_.clear();
  // Room for 2500 + 1000 + 24 ms, 169152 frames. The capacity is also the mark at which collect()
  // stops taking frames.
  heard_.reserve(static_cast<size_t>(frames(dues_.back() - dues_.front() + kLongestRoundTripMs + 2 * kClickMs)));
  heardFrom_ = -1;
  // Set last, because collect() relies on the due times and the emptied buffer.
  live_.setTap([this](int64_t first, const float* f, int n) { collect(first, f, n); });
  state_ = State::Listening;
  return true;
}

// Only a running check goes back to Idle; a finished one keeps its state and result.
void LatencyCheck::cancel() {
  if (state_ == State::Listening) state_ = State::Idle;
  live_.setTap({});
}

void LatencyCheck::collect(int64_t firstFrame, const float* f, int n) {
  if (heardFrom_ < 0) {
    // From the first frame that can hold the first click.
    const double first = live_.arrivalOf(firstFrame);
    // Rounded up, so no kept frame arrives before the first due time: a chunk starting 5 ms early
    // loses 240 frames. A chunk that ends too early is skipped whole.
    const int skip = static_cast<int>(std::max(0.0, std::ceil(frames(dues_.front() - first))));
    if (skip >= n) return;
    heardFrom_ = firstFrame + skip;
    f += skip;
    n -= skip;
  } else if (heard_.size() == heard_.capacity()) {
    return;  // all that can hold a click is in
  } else if (firstFrame != heardFrom_ + static_cast<int64_t>(heard_.size())) {
    fail(Failure::FramesLost);  // no timing can be trusted across a gap
    return;
  }
  const size_t room = heard_.capacity() - heard_.size();
  heard_.insert(heard_.end(), f, f + std::min<size_t>(room, static_cast<size_t>(n)));
}

void LatencyCheck::update() {
  if (state_ != State::Listening) return;
  // The margin of two click lengths lets a click with the longest round trip arrive completely.
  // Arrival time is tested besides the full buffer, since a buffer begun late may not fill up.
  const double needed = dues_.back() + kLongestRoundTripMs + 2 * kClickMs;
  if (heardFrom_ >= 0 && (heard_.size() == heard_.capacity() ||
                          live_.arrivalOf(heardFrom_ + static_cast<int64_t>(heard_.size())) >= needed)) {
    finish();
  } else if (clock_() > dues_.back() + kLongestRoundTripMs + kGiveUpMs) {
    fail(Failure::FramesLost);  // the microphone stopped sending
  }
}

void LatencyCheck::finish() {
  live_.setTap({});
  const double base = live_.arrivalOf(heardFrom_);
  std::vector<double> trips;
  for (double due : dues_) {
    // The stretch in which this click can come back.
    const int from = std::max(0, static_cast<int>(std::floor(frames(due - base))));
    // The second click, due 1250 ms after the buffer begins, is sought in frames 60000 to 109152;
    // the third is due only at 120000.
    const int to = std::min(static_cast<int>(heard_.size()),
                            static_cast<int>(std::ceil(frames(due - base + kLongestRoundTripMs + 2 * kClickMs))));
    if (to - from <= 0) continue;
    auto m = find(heard_.data() + from, to - from, click());
    if (!m || m->strength < kMinMatch) continue;
    // Arrival minus due time: for that second click, a match 7200 frames into its stretch means
    // 1250 + 150 - 1250 = 150 ms.
    trips.push_back(base + (from + m->frame) * 1000.0 / kRate - due);
  }
  std::sort(trips.begin(), trips.end());
  std::vector<double> agreeing;
  if (!trips.empty()) {
    // The median keeps one stray match from shifting the result: of 150.1, 150.4 and 320 ms the
    // first two agree, and 150.4 is the result. With an even count the upper of the middle two is
    // taken.
    const double median = trips[trips.size() / 2];
    for (double t : trips)
      if (std::fabs(t - median) <= kAgreeMs) agreeing.push_back(t);
  }
  if (agreeing.size() >= 2) {
    result_ = agreeing[agreeing.size() / 2];
    state_ = State::Measured;
  } else {
    // A single match has nothing to confirm it and counts as NotHeard; 100, 200 and 300 ms count
    // as Disagreed.
    fail(trips.size() >= 2 ? Failure::Disagreed : Failure::NotHeard);
  }
}

}  // namespace trillora
