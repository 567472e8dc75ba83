// The wash of a quick scale on the piano: each note is played on a free
// channel and the ones before ring on under it. When their sum is louder
// than the note just struck, the singer hears a blur instead of the next
// step.
#pragma once

#include <span>
#include <vector>

namespace trillora::sound {

struct WashStep {
  double noteDb = 0;  // K-weighted level of the note just played, over its step
  double washDb = 0;  // the same for all the notes before it, still ringing
};

// `notes` in the order played, one every stepSeconds; one entry per note
// after the first.
std::vector<WashStep> scaleWash(const std::vector<std::span<const float>>& notes, double rate, double stepSeconds);

}  // namespace trillora::sound
