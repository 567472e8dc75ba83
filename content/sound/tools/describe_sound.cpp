// Describes sound files by their measurements: length, level, loudness, the
// held pitch and its vibrato, formants and brightness. For listening by
// numbers while working on the generators.
//
// Usage: describe_sound FILE...
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>
#include <span>
#include <string>

#include "audio_file.h"
#include "fft.h"
#include "formants.h"
#include "levels.h"
#include "pitch.h"

namespace trillora::sound {
namespace {

const char* kNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Adding 8 makes the octave number turn over at C: key 40 gives 48, hence C4, and key 49 gives 57,
// hence A4.
std::string keyName(int key) {
  return std::string(kNames[(key + 8) % 12]) + std::to_string((key + 8) / 12);
}

// Spectral centroid (power-weighted mean frequency), a rough measure of brightness.
double centroid(std::span<const float> x, double rate) {
  const size_t n = 4096;
  double num = 0, den = 0;
  // Hann frames overlapping by half; a tail shorter than a frame is dropped, and a sound under
  // 4096 samples yields 0.
  for (size_t start = 0; start + n <= x.size(); start += n / 2) {
    std::vector<std::complex<double>> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = x[start + i] * (0.5 - 0.5 * std::cos(2 * M_PI * i / n));
    fft(b);
    // Bin k lies at k * rate / n, so bin 100 at 48000 is about 1172 Hz. Bin 0, the constant
    // offset, is left out.
    for (size_t k = 1; k < n / 2; ++k) num += std::norm(b[k]) * k * rate / n, den += std::norm(b[k]);
  }
  return den > 0 ? num / den : 0;
}

// The output line is built piece by piece, so each way out has to end it with a newline.
void describe(const std::string& path) {
  auto audio = readMono(path);
  if (audio.samples.empty()) {
    std::printf("%s: unreadable\n", path.c_str());
    return;
  }
  std::span<const float> x(audio.samples);
  std::printf("%s: %.2f s, peak %.1f dBFS, loudness %.1f LUFS, centroid %.0f Hz", path.c_str(), audio.seconds(),
              peakDbfs(x), integratedLoudness(x, audio.rate), centroid(x, audio.rate));
  auto track = voicePitchTrack(x, audio.rate, 60, 1500);
  int voiced = 0;
  for (auto& f : track) voiced += f.hz > 0;
  double median = 0;
  {
    std::vector<double> hz;
    for (auto& f : track)
      if (f.hz > 0) hz.push_back(f.hz);
    if (!hz.empty()) {
      // The median keeps a few stray octave jumps from moving the pitch, as a mean would let them.
      std::nth_element(hz.begin(), hz.begin() + hz.size() / 2, hz.end());
      median = hz[hz.size() / 2];
    }
  }
  if (median > 0 && voiced > 20) {  // (reported only for a steady pitch)
    // Key 49 is A at 440 Hz: 262 Hz gives 49 - 8.98, which rounds to key 40.
    int key = static_cast<int>(std::lround(49 + 12 * std::log2(median / 440)));
    auto held = sustainedPitch(track, keyFrequency(key));
    if (!held.found || held.spreadCents > 80) {
      std::printf(", no steady pitch\n");
      return;
    }
    // The factor 1.414 takes the spread as the RMS of a sine and gives its peak: 20 prints as 28.
    std::printf(", pitch %s (%.1f Hz): %+.1f cents on average, vibrato +-%.0f cents over %.2f-%.2f s, voiced %d%%",
                keyName(key).c_str(), median, held.meanCents, held.spreadCents * 1.414, held.start, held.end,
                static_cast<int>(100.0 * voiced / track.size()));
    auto f = estimateFormants(x, audio.rate, held.start, held.end);
    if (f.found) std::printf(", formants %.0f / %.0f / %.0f Hz", f.f1, f.f2, f.f3);
  }
  std::printf("\n");
}

}  // namespace
}  // namespace trillora::sound

// An unreadable file only gets its own line; the remaining files are still described and the exit
// status stays 0.
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) trillora::sound::describe(argv[i]);
  return 0;
}
