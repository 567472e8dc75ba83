#include "practice/livepitch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio/sound.h"

namespace trillora {

namespace {

constexpr int kFrame = EchoCanceller::kFrame;
// The output is lined up this much ahead of its echo, so the direct path lies
// inside the canceller's tail even when the round trip is a little short.
constexpr double kLeadMs = 10;
// The lining up follows the devices' clocks only when they drift this far.
constexpr int64_t kRealignFrames = 2 * 48;
// The microphone waits at most this long for the output to catch up (a
// device that renders nothing never does): then the output counts as silent.
constexpr int kWaitFrames = 4800;
// A hop is the singer's when the microphone hears at least this many times
// the energy the echo alone would bring (6 dB over it). Judged on what the
// microphone heard, not on what the canceller left: singing along, the voice
// follows the piano so closely that a canceller learns to take some of it
// for echo, and puts some piano back in the rests.
constexpr double kOwnOverEcho = 4;
// Energies are followed over about four frames (20 ms).
constexpr double kSmoothing = 0.25;
// The output counts only where it is louder than this (RMS -60 dBFS).
constexpr double kAudibleReference = 1e-6;
// The echo is worth cancelling when it would be louder than this (RMS
// -60 dBFS); the canceller's output is taken until it has been quieter for a second.
constexpr double kEchoWorthCancelling = 1e-6;
constexpr int kQuietEchoFrames = 200;

// Tenths of a cent and hundredths of a share print as such.
nlohmann::json rounded(float v, double perUnit) { return std::round(double(v) * perUnit) / perUnit; }

}  // namespace

LivePitch::LivePitch(CaptureStream& stream, EventLog& log, double outputLatencyMs, Sound* output)
    : stream_(stream),
      log_(log),
      outputLatencyMs_(outputLatencyMs),
      output_(output),
      reference_(output ? kReferenceFrames : 0, 0.f),
      pending_(kPendingFrames, 0.f),
      lined_(kFrame, 0.f),
      cleaned_(kFrame, 0.f) {
  readings_.reserve(64);
}

LivePitch::~LivePitch() { stop(); }

void LivePitch::setMeasuredRoundTrip(std::optional<double> ms) {
  measured_ = ms;
  // Another lining up: the echo path learnt no longer holds.
  referenceOffset_ = -1;
  echo_.reset();
}

float LivePitch::keyOf(float hz) { return keyOfHz(hz); }

double LivePitch::knownRoundTripMs() const { return outputLatencyMs_ + stream_.inputLatencyMs(); }

CaptureStream::Status LivePitch::start() {
  stop();
  const CaptureStream::Status s = stream_.open();
  const char* name = s == CaptureStream::Status::Listening ? "listening"
                     : s == CaptureStream::Status::Refused ? "refused"
                                                           : "nodevice";
  nlohmann::json record = {{"ev", "mic"}, {"status", name}};
  if (s == CaptureStream::Status::Listening) {
    tracker_.reset(0);
    nextFrame_ = 0;
    pendingLen_ = 0;
    pendingFrom_ = 0;
    referenceOffset_ = -1;
    own_ = {};
    smoothedMic_ = smoothedReference_ = 0;
    blockFrames_ = couplingsLearnt_ = 0;
    partialCoupling_.reset();
    noiseFloor_ = 0;
    cancelling_ = false;
    echo_.reset();
    if (output_) {
      output_->tapOutput(true);
      CaptureChunk stale;
      while (output_->readOutput(stale)) {
      }
      referenceEnd_ = -1;
    }
    record["buffer"] = stream_.bufferFrames();
    record["roundtrip_ms"] = EventLog::timeValue(roundTripMs());
  }
  log_.write(record);
  return s;
}

void LivePitch::stop() {
  const bool was = stream_.isOpen();
  stream_.close();
  if (output_ && was) output_->tapOutput(false);
  repetitions_.clear();
  trace_.clear();
  traceNotes_.clear();
  ++traceGeneration_;
  latest_ = {};
  readings_.clear();
  if (was) log_.write({{"ev", "mic"}, {"status", "off"}});
}

// ---- the notes ----

void LivePitch::clipOpenWindows(double atMs) {
  if (repetitions_.empty()) return;
  Repetition& last = repetitions_.back();
  // Windows can only shrink: 1150 to 1650 clipped at 1600 ends there, and one that ended earlier
  // stays as it is. traceNotes_ holds copies, so they are clipped alongside.
  for (Note& n : last.notes) n.target.toMs = std::min(n.target.toMs, atMs);
  for (Target& t : traceNotes_) t.toMs = std::min(t.toMs, atMs);
}

void LivePitch::repetitionStarted(double dueMs) {
  if (!listening()) return;
  if (!repetitions_.empty() && !repetitions_.back().closed) {
    // A repetition still open here was cut off, so it closes without being marked complete.
    clipOpenWindows(dueMs + roundTripMs());
    repetitions_.back().closed = true;
  }
  repetitions_.emplace_back();
  trace_.clear();
  traceNotes_.clear();
  ++traceGeneration_;
}

void LivePitch::noteSounded(int step, int key, double dueMs, double stepMs) {
  if (!listening()) return;
  if (repetitions_.empty() || repetitions_.back().closed) repetitionStarted(dueMs);
  const double r = roundTripMs();
  clipOpenWindows(dueMs + r);  // the note before ends where this one begins
  Note n;
  // A note due at 1000 for 500 ms, with a round trip of 150, is listened for from 1150 up to 1650.
  n.target = {step, key, dueMs + r, dueMs + stepMs + r, stepMs};
  n.cents.reserve(static_cast<size_t>(stepMs / 5) + 8);
  repetitions_.back().notes.push_back(std::move(n));
  traceNotes_.push_back(repetitions_.back().notes.back().target);
}

void LivePitch::repetitionEnded() {
  if (repetitions_.empty() || repetitions_.back().closed) return;
  // Nothing is clipped here: the last answer is still on its way, so its note keeps its full
  // window.
  repetitions_.back().closed = true;
  repetitions_.back().complete = true;
}

void LivePitch::interrupted(double atMs) {
  if (repetitions_.empty() || repetitions_.back().closed) return;
  // What sounded just before the break is still to be answered, hence the round trip on top.
  clipOpenWindows(atMs + roundTripMs());
  repetitions_.back().closed = true;
}

std::optional<LivePitch::Target> LivePitch::targetAt(double atMs) const {
  // Newest first, as in take: the last window of an ended repetition may overlap the next one's
  // first, and then the newer note wins.
  for (auto r = repetitions_.rbegin(); r != repetitions_.rend(); ++r)
    for (const Note& n : r->notes)
      if (atMs >= n.target.fromMs && atMs < n.target.toMs) return n.target;
  return std::nullopt;
}

// ---- listening ----

void LivePitch::update() {
  if (!listening()) return;
  takeReference();
  CaptureChunk chunk;
  while (stream_.read(chunk)) hear(chunk);
  if (nextFrame_ > 0) judge(arrivalOf(nextFrame_));
}

void LivePitch::takeReference() {
  if (!output_) return;
  const int64_t mask = kReferenceFrames - 1;
  CaptureChunk c;
  while (output_->readOutput(c)) {
    const int64_t end = c.firstFrame + c.frames;
    if (referenceEnd_ < 0) {
      std::fill(reference_.begin(), reference_.end(), 0.f);
      referenceEnd_ = c.firstFrame;
    }
    if (end <= referenceEnd_) continue;
    // Blocks the ring dropped are silence here.
    for (int64_t f = std::max(referenceEnd_, c.firstFrame - kReferenceFrames); f < c.firstFrame; ++f) reference_[size_t(f & mask)] = 0.f;
    for (int i = 0; i < c.frames; ++i) reference_[size_t((c.firstFrame + i) & mask)] = c.data[i];
    referenceEnd_ = end;
  }
}

int64_t LivePitch::referenceFrameFor(int64_t frame) const {
  // A sound due at t comes back at arrival t + R.
  const double lead = kLeadMs * CaptureStream::kRate / 1000.0;
  return output_->outputFrameFor(arrivalOf(frame) - roundTripMs()) - static_cast<int64_t>(lead);
}

void LivePitch::hear(const CaptureChunk& chunk) {
  // Frames the capture side had to drop: the tracker starts again after them.
  if (chunk.firstFrame != nextFrame_) {
    tracker_.reset(chunk.firstFrame);
    pendingLen_ = 0;
    pendingFrom_ = chunk.firstFrame;
  }
  if (tap_) tap_(chunk.firstFrame, chunk.data, chunk.frames);
  nextFrame_ = chunk.firstFrame + chunk.frames;
  if (pendingLen_ + chunk.frames > kPendingFrames) {
    // Far behind (no output ever came): the oldest go on without it.
    pendingLen_ = 0;
    pendingFrom_ = chunk.firstFrame;
    tracker_.reset(chunk.firstFrame);
  }
  std::copy(chunk.data, chunk.data + chunk.frames, pending_.begin() + pendingLen_);
  pendingLen_ += chunk.frames;
  int done = 0;
  while (pendingLen_ - done >= kFrame) {
    const int64_t f = pendingFrom_ + done;
    if (output_) {
      // The echo of output not yet handed over cannot be cancelled yet: wait
      // for it, unless no output ever came (a device that renders nothing).
      takeReference();
      if (referenceEnd_ >= 0 && referenceFrameFor(f) + kFrame > referenceEnd_ && pendingLen_ - done < kWaitFrames) break;
    }
    cancelEcho(f, &pending_[size_t(done)]);
    tracker_.process(cleaned_.data(), kFrame, readings_);
    for (const PitchReading& r : readings_) take(r);
    readings_.clear();
    done += kFrame;
  }
  if (done > 0) {
    std::memmove(pending_.data(), pending_.data() + done, sizeof(float) * size_t(pendingLen_ - done));
    pendingLen_ -= done;
    pendingFrom_ += done;
  }
}

void LivePitch::cancelEcho(int64_t firstFrame, float* frames) {
  if (!output_) {
    std::copy(frames, frames + kFrame, cleaned_.begin());
    return;
  }
  const int64_t wanted = referenceFrameFor(firstFrame) - firstFrame;
  if (referenceOffset_ < 0 || std::llabs(wanted - referenceOffset_) > kRealignFrames) referenceOffset_ = wanted;
  const int64_t from = firstFrame + referenceOffset_, mask = kReferenceFrames - 1;
  double micEnergy = 0, referenceEnergy = 0;
  for (int i = 0; i < kFrame; ++i) {
    const int64_t f = from + i;
    const bool held = referenceEnd_ >= 0 && f < referenceEnd_ && f >= referenceEnd_ - kReferenceFrames && f >= 0;
    lined_[size_t(i)] = held ? reference_[size_t(f & mask)] : 0.f;
    micEnergy += double(frames[i]) * frames[i];
    referenceEnergy += double(lined_[size_t(i)]) * lined_[size_t(i)];
  }
  echo_.process(frames, lined_.data(), cleaned_.data());
  learnCoupling(micEnergy / kFrame, referenceEnergy / kFrame);

  const double echo = coupling() * smoothedReference_;
  own_[size_t((firstFrame / kFrame) % int64_t(own_.size()))] = {firstFrame, smoothedMic_ - noiseFloor_ >= kOwnOverEcho * echo};
  if (echo > kEchoWorthCancelling) {
    cancelling_ = true;
    quietEchoFrames_ = 0;
  } else if (cancelling_ && ++quietEchoFrames_ > kQuietEchoFrames) {
    cancelling_ = false;
  }
  if (!cancelling_) std::copy(frames, frames + kFrame, cleaned_.begin());
}

void LivePitch::learnCoupling(double micEnergy, double referenceEnergy) {
  smoothedMic_ += kSmoothing * (micEnergy - smoothedMic_);
  smoothedReference_ += kSmoothing * (referenceEnergy - smoothedReference_);
  blockMic_[size_t(blockFrames_)] = smoothedMic_;
  blockReference_[size_t(blockFrames_)] = smoothedReference_;
  ++blockFrames_;
  if (blockFrames_ < kBlockFrames) {
    // Before the first block is out, what this one shows so far.
    if (couplingsLearnt_ == 0 && blockFrames_ >= kBlockFrames / 10) partialCoupling_ = blockCoupling(false);
    return;
  }
  if (const auto c = blockCoupling(true)) {
    std::rotate(couplings_.begin(), couplings_.begin() + 1, couplings_.end());
    couplings_.back() = *c;
    couplingsLearnt_ = std::min(couplingsLearnt_ + 1, int(couplings_.size()));
  }
  blockFrames_ = 0;
}

std::optional<double> LivePitch::blockCoupling(bool finished) {
  double loudest = 0;
  for (int i = 0; i < blockFrames_; ++i) loudest = std::max(loudest, blockReference_[size_t(i)]);
  if (loudest < kAudibleReference) return std::nullopt;
  // The quietest moment of the microphone while the output was loud (within
  // 6 dB of the block's loudest), and while it was quiet (12 dB under it).
  int loud = -1, quiet = -1;
  for (int i = 0; i < blockFrames_; ++i) {
    const double r = blockReference_[size_t(i)], m = blockMic_[size_t(i)];
    if (r >= loudest / 4 && (loud < 0 || m < blockMic_[size_t(loud)])) loud = i;
    if (r <= loudest / 16 && (quiet < 0 || m < blockMic_[size_t(quiet)])) quiet = i;
  }
  double roomMic = noiseFloor_, roomReference = 0;
  if (quiet >= 0) {
    roomMic = blockMic_[size_t(quiet)], roomReference = blockReference_[size_t(quiet)];
    if (finished) noiseFloor_ = roomMic;
  }
  const double span = blockReference_[size_t(loud)] - roomReference;
  return span > 0 ? std::max(0.0, blockMic_[size_t(loud)] - roomMic) / span : 0.0;
}

double LivePitch::coupling() const {
  if (couplingsLearnt_ == 0) return partialCoupling_.value_or(0);
  double least = couplings_.back();
  for (int i = 0; i < couplingsLearnt_; ++i) least = std::min(least, couplings_[couplings_.size() - 1 - size_t(i)]);
  return least;
}

bool LivePitch::ownAt(int64_t frame) const {
  for (const OwnOf& o : own_)
    if (o.frame >= 0 && frame >= o.frame && frame < o.frame + kFrame) return o.own;
  return true;
}

void LivePitch::take(const PitchReading& r) {
  Reading reading;
  reading.atMs = arrivalOf(r.frame);
  // Periodic, and the singer's own: not what is left of the piano.
  reading.voiced = r.voiced && ownAt(r.frame);
  reading.key = reading.voiced ? keyOf(r.hz) : 0.f;
  latest_ = reading;
  for (auto rep = repetitions_.rbegin(); rep != repetitions_.rend(); ++rep) {
    for (Note& n : rep->notes) {
      if (n.judged || reading.atMs < n.target.fromMs || reading.atMs >= n.target.toMs) continue;
      ++n.hops;
      if (reading.voiced) {
        const float cents = 100.f * (reading.key - static_cast<float>(n.target.key));
        ++n.voicedHops;
        n.cents.push_back(cents);
        if (std::fabs(cents) <= kInTuneCents) ++n.inTuneHops;
      }
      if (&*rep == &repetitions_.back()) trace_.push_back(reading);
      return;
    }
  }
}

void LivePitch::judgeNote(Note& n) {
  n.judged = true;
  const double hopMs = tracker_.options().hop * 1000.0 / tracker_.options().rate;
  const int expected = static_cast<int>(std::floor((n.target.toMs - n.target.fromMs) / hopMs));
  const int hops = std::max({n.hops, expected, 1});
  const float share = static_cast<float>(n.voicedHops) / static_cast<float>(hops);
  nlohmann::json record = {{"ev", "sung"}, {"step", n.target.step}, {"key", n.target.key}};
  n.sung = n.voicedHops > 0 && share >= kMinVoicedShare;
  if (n.sung) {
    std::nth_element(n.cents.begin(), n.cents.begin() + long(n.cents.size() / 2), n.cents.end());
    float median = n.cents[n.cents.size() / 2];
    if (n.cents.size() % 2 == 0) {
      // The mean of the two middle values.
      const float below = *std::max_element(n.cents.begin(), n.cents.begin() + long(n.cents.size() / 2));
      median = 0.5f * (median + below);
    }
    record["cents"] = rounded(median, 10);
    const long octaves = std::lround(median / 1200.f);
    if (octaves != 0 && std::fabs(median - 1200.f * static_cast<float>(octaves)) <= kInTuneCents)
      record["octave"] = octaves;
  } else {
    record["cents"] = nullptr;
  }
  record["voiced"] = rounded(std::min(1.f, share), 100);
  log_.write(record);
}

void LivePitch::judge(double upToMs) {
  for (Repetition& rep : repetitions_)
    for (Note& n : rep.notes)
      if (!n.judged && upToMs >= n.target.toMs) judgeNote(n);
  // Repetitions finish in order: each once it is closed and all its notes are judged.
  while (!repetitions_.empty()) {
    Repetition& rep = repetitions_.front();
    if (!rep.closed || std::any_of(rep.notes.begin(), rep.notes.end(), [](const Note& n) { return !n.judged; })) break;
    RepetitionResult result;
    result.notes = static_cast<int>(rep.notes.size());
    result.complete = rep.complete;
    int voiced = 0, inTune = 0;
    // Only notes judged sung count: stray voiced hops in a note nobody sang
    // (a cough, the room) are no singing to be in tune or out of it.
    for (const Note& n : rep.notes)
      if (n.sung) voiced += n.voicedHops, inTune += n.inTuneHops;
    if (voiced > 0) result.percent = static_cast<int>(std::lround(100.0 * inTune / voiced));
    if (result.notes > 0) {
      log_.write({{"ev", "accuracy"},
                  {"percent", result.percent ? nlohmann::json(*result.percent) : nlohmann::json(nullptr)},
                  {"notes", result.notes},
                  {"complete", result.complete}});
      results_.push_back(result);
    }
    repetitions_.pop_front();  // its trace stays up until the next repetition begins
  }
}

std::vector<LivePitch::RepetitionResult> LivePitch::takeResults() {
  std::vector<RepetitionResult> out;
  // The swap empties results_, so a result is handed out once.
  out.swap(results_);
  return out;
}

}  // namespace trillora
