// The fake microphone of the browser's live-pitch test: a woman who, from
// the moment the microphone opens, glides down to F3 and holds it, then
// scoops up to C6 and holds it, as the setup's range test asks (its phases
// begin 0.45 s and 3.65 s after it opens). A float WAV at 48 kHz, for
// Chromium's --use-file-for-fake-audio-capture.
//
//   web_sung_mic FILE
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "formant_voice.h"

using namespace trillora::testing;

namespace {

double hzOf(int key) { return 440.0 * std::pow(2.0, (key - 49) / 12.0); }

void add(std::vector<float>& mic, double atMs, const PitchContour& c, const FormantVoice& v) {
  const Sung s = sing(c, v);
  const size_t at = size_t(atMs * PitchContour::kRate / 1000);
  if (mic.size() < at + s.samples.size()) mic.resize(at + s.samples.size(), 0.f);
  for (size_t i = 0; i < s.samples.size(); ++i) mic[at + i] += s.samples[i];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: web_sung_mic FILE\n");
    return 2;
  }
  constexpr int kLow = 33, kHigh = 64;  // F3, C6
  std::vector<float> mic(size_t(PitchContour::kRate * 12), 0.f);
  PitchContour low(hzOf(kLow + 7));
  low.hold(150).glide(hzOf(kLow), 500).hold(2000).rest(200);
  PitchContour high(hzOf(kHigh));
  high.scoop(-150, 120).hold(2600).rest(200);
  add(mic, 450, low, {.vowel = Vowel::a, .formants = Formants::female, .breath = 0.05, .seed = 3});
  add(mic, 3650, high, {.vowel = Vowel::a, .formants = Formants::female, .breath = 0.05, .seed = 4});
  SF_INFO info{};
  info.samplerate = PitchContour::kRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(argv[1], SFM_WRITE, &info);
  if (!f) return 1;
  sf_writef_float(f, mic.data(), sf_count_t(mic.size()));
  return sf_close(f) == 0 ? 0 : 1;
}
