// The singing range test's judgement: from live pitch readings, the lowest
// (or highest) note a singer held steady, and the voice type that suits the
// range measured. Pure logic on readings, so it is tested without sound.
//
// A note counts once it has been held steady, within ±50 cents of its middle,
// for 500 ms: a crack into falsetto, a scoop or an octave blip of the tracker
// is shorter than that and does not count. Readings are first averaged over
// one vibrato cycle (180 ms), so a singer's vibrato does not break a held
// note. A phase ends when a note has been held for 1.5 s, or when no singing
// has been heard for 10 s (the screen also ends it on DONE).
#pragma once

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/records.h"

namespace trillora {

class RangeMeasure {
 public:
  enum class Want { Lowest, Highest };
  static constexpr double kSteadyMs = 500;
  static constexpr double kHeldToEndMs = 1500;
  static constexpr double kWaitMs = 10000;
  static constexpr float kSteadyCents = 50;
  static constexpr double kVibratoMs = 180;
  // A voiceless moment this short (a breath between glide and hold, a
  // reading lost) does not end a note.
  static constexpr double kGapMs = 80;

  RangeMeasure(Want want, double startMs);

  // One reading of the pitch tracker: its arrival time, whether the voice was
  // on and the pitch as a fractional key number (49 = A4).
  void take(double atMs, bool voiced, float key);

  // The wait for singing starts again here (the app's own tone was sounding).
  void waitFrom(double ms) { waitFromMs_ = std::max(waitFromMs_, ms); }
  // Held long enough, or nothing sung for too long.
  bool finished(double nowMs) const;
  bool heldToEnd() const { return heldToEnd_; }
  bool heardSinging() const { return lastVoicedMs_.has_value(); }
  // The lowest (highest) key held steady so far.
  std::optional<int> result() const { return best_; }
  // The pitch sung now (averaged), for the needle; none when silent.
  std::optional<float> currentKey() const { return current_; }

 private:
  void closeNote();
  void consider(int key);

  Want want_;
  double waitFromMs_;
  std::optional<double> lastVoicedMs_;
  std::deque<std::pair<double, float>> recent_;  // voiced readings within the vibrato window
  double recentSum_ = 0;
  std::optional<float> current_;
  // The note being held.
  bool holding_ = false;
  double noteFromMs_ = 0, noteLastMs_ = 0;
  float noteMin_ = 0, noteMax_ = 0;
  double noteSum_ = 0;
  int noteCount_ = 0;
  std::optional<int> best_;
  bool heldToEnd_ = false;
};

// The preset voice type (an index into `voicetypes`, from 1) that suits a
// measured range, among those of the singer's gender: the one sharing the
// most keys with the range; among equals, the one whose lowest note lies
// nearest the measured lowest; then the lower type.
int suggestVoiceType(const std::vector<VoiceType>& voicetypes, const std::string& gender, int lowest, int highest);

// A range narrower than this many half steps asks the singer to try again.
inline constexpr int kNarrowestRange = 12;

}  // namespace trillora
