// Mono sample files for the sound generators and their checks: read any file
// libsndfile knows (mixed down to mono), write 16-bit PCM WAV.
#pragma once

#include <string>
#include <vector>

namespace trillora::sound {

struct MonoAudio {
  std::vector<float> samples;
  double rate = 0;
  double seconds() const { return rate > 0 ? samples.size() / rate : 0; }
};

// Empty samples (and rate 0) when the file is missing or unreadable.
MonoAudio readMono(const std::string& path);

// Writes 16-bit mono WAV, clamping to full scale, its rounding noise shaped
// away from 8-10 kHz; creates parent folders.
// Returns false (with a message on stderr) when the file cannot be written.
bool writeMono16(const std::string& path, const std::vector<float>& samples, double rate);

}  // namespace trillora::sound
