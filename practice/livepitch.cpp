#include "practice/livepitch.h"

#include <algorithm>
#include <cmath>

namespace trillora {

namespace {

// Tenths of a cent and hundredths of a share print as such.
nlohmann::json rounded(float v, double perUnit) { return std::round(double(v) * perUnit) / perUnit; }

}  // namespace

LivePitch::LivePitch(CaptureStream& stream, EventLog& log, double outputLatencyMs)
    : stream_(stream), log_(log), outputLatencyMs_(outputLatencyMs) {
  readings_.reserve(64);
}

LivePitch::~LivePitch() { stop(); }

float LivePitch::keyOf(float hz) { return 49.f + 12.f * std::log2(hz / 440.f); }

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
    record["buffer"] = stream_.bufferFrames();
    record["roundtrip_ms"] = EventLog::timeValue(roundTripMs());
  }
  log_.write(record);
  return s;
}

void LivePitch::stop() {
  const bool was = stream_.isOpen();
  stream_.close();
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
  for (Note& n : last.notes) n.target.toMs = std::min(n.target.toMs, atMs);
  for (Target& t : traceNotes_) t.toMs = std::min(t.toMs, atMs);
}

void LivePitch::repetitionStarted(double dueMs) {
  if (!listening()) return;
  if (!repetitions_.empty() && !repetitions_.back().closed) {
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
  n.target = {step, key, dueMs + r, dueMs + stepMs + r, stepMs};
  n.cents.reserve(static_cast<size_t>(stepMs / 5) + 8);
  repetitions_.back().notes.push_back(std::move(n));
  traceNotes_.push_back(repetitions_.back().notes.back().target);
}

void LivePitch::repetitionEnded() {
  if (repetitions_.empty() || repetitions_.back().closed) return;
  repetitions_.back().closed = true;
  repetitions_.back().complete = true;
}

void LivePitch::interrupted(double atMs) {
  if (repetitions_.empty() || repetitions_.back().closed) return;
  clipOpenWindows(atMs + roundTripMs());
  repetitions_.back().closed = true;
}

std::optional<LivePitch::Target> LivePitch::targetAt(double atMs) const {
  for (auto r = repetitions_.rbegin(); r != repetitions_.rend(); ++r)
    for (const Note& n : r->notes)
      if (atMs >= n.target.fromMs && atMs < n.target.toMs) return n.target;
  return std::nullopt;
}

// ---- listening ----

void LivePitch::update() {
  if (!listening()) return;
  CaptureChunk chunk;
  while (stream_.read(chunk)) {
    // Frames the capture side had to drop: the tracker starts again after them.
    if (chunk.firstFrame != nextFrame_) tracker_.reset(chunk.firstFrame);
    tracker_.process(chunk.data, chunk.frames, readings_);
    if (tap_) tap_(chunk.firstFrame, chunk.data, chunk.frames);
    nextFrame_ = chunk.firstFrame + chunk.frames;
    for (const PitchReading& r : readings_) take(r);
    readings_.clear();
  }
  if (nextFrame_ > 0) judge(arrivalOf(nextFrame_));
}

void LivePitch::take(const PitchReading& r) {
  Reading reading;
  reading.atMs = arrivalOf(r.frame);
  reading.voiced = r.voiced;
  reading.key = r.voiced ? keyOf(r.hz) : 0.f;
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
  out.swap(results_);
  return out;
}

}  // namespace trillora
