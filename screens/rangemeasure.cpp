#include "screens/rangemeasure.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace trillora {

RangeMeasure::RangeMeasure(Want want, double startMs) : want_(want), waitFromMs_(startMs) {}

void RangeMeasure::take(double atMs, bool voiced, float key) {
  // A gap closes the held note and clears the average: a new note starts fresh.
  if (!voiced || !std::isfinite(key)) {
    if (lastVoicedMs_ && atMs - *lastVoicedMs_ > kGapMs) {
      closeNote();
      recent_.clear();
      recentSum_ = 0;
      current_.reset();
    }
    return;
  }
  if (lastVoicedMs_ && atMs - *lastVoicedMs_ > kGapMs) {
    closeNote();
    recent_.clear();
    recentSum_ = 0;
  }
  lastVoicedMs_ = atMs;
  recent_.emplace_back(atMs, key);
  recentSum_ += key;
  while (!recent_.empty() && recent_.front().first <= atMs - kVibratoMs) {
    recentSum_ -= recent_.front().second;
    recent_.pop_front();
  }
  const float k = float(recentSum_ / double(recent_.size()));
  current_ = k;

  const float span = 2 * kSteadyCents / 100.f;  // ±50 cents about the note's middle
  if (holding_ && std::max(noteMax_, k) - std::min(noteMin_, k) <= span) {
    noteMin_ = std::min(noteMin_, k);
    noteMax_ = std::max(noteMax_, k);
  } else {
    closeNote();
    holding_ = true;
    noteFromMs_ = atMs;
    noteMin_ = noteMax_ = k;
    noteSum_ = 0;
    noteCount_ = 0;
  }
  noteLastMs_ = atMs;
  noteSum_ += k;
  ++noteCount_;
  const double held = noteLastMs_ - noteFromMs_;
  if (held >= kSteadyMs) consider(int(std::lround(noteSum_ / noteCount_)));
  if (held >= kHeldToEndMs) heldToEnd_ = true;
}

void RangeMeasure::closeNote() { holding_ = false; }

void RangeMeasure::consider(int key) {
  key = std::clamp(key, kLowestKey, kHighestKey);
  if (!best_ || (want_ == Want::Lowest ? key < *best_ : key > *best_)) best_ = key;
}

bool RangeMeasure::finished(double nowMs) const {
  if (heldToEnd_) return true;
  return nowMs - std::max(lastVoicedMs_.value_or(waitFromMs_), waitFromMs_) >= kWaitMs;
}

int suggestVoiceType(const std::vector<VoiceType>& voicetypes, const std::string& gender, int lowest, int highest) {
  int best = 0, bestShared = -1, bestDistance = 0;
  // Only the six presets: a custom range is not a voice type to suggest.
  const size_t presets = std::min<size_t>(voicetypes.size(), 6);
  for (size_t i = 0; i < presets; ++i) {
    const VoiceType& v = voicetypes[i];
    if (v.gender != gender) continue;
    const int shared = std::max(0, std::min(highest, v.highnote) - std::max(lowest, v.lownote) + 1);
    const int distance = std::abs(v.lownote - lowest);
    // Presets run from low to high, so a strict improvement keeps ties on the lower type.
    if (shared > bestShared || (shared == bestShared && distance < bestDistance)) {
      best = int(i) + 1;
      bestShared = shared;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace trillora
