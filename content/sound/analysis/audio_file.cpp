#include "audio_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>

namespace trillora::sound {

MonoAudio readMono(const std::string& path) {
  MonoAudio out;
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return out;
  if (info.channels > 0 && info.frames > 0) {
    // Samples are interleaved: channel c of frame i is at i * channels + c.
    std::vector<float> frames(static_cast<size_t>(info.frames) * info.channels);
    sf_count_t got = sf_readf_float(file, frames.data(), info.frames);
    // Sized by what was really decoded, so a file that ends early leaves no tail of zeros.
    out.samples.resize(static_cast<size_t>(std::max<sf_count_t>(got, 0)));
    for (size_t i = 0; i < out.samples.size(); ++i) {
      float sum = 0;
      for (int c = 0; c < info.channels; ++c) sum += frames[i * info.channels + c];
      // The mean, unlike a sum, cannot exceed the loudest channel: 0.5 and 0.1 give 0.3.
      out.samples[i] = sum / info.channels;
    }
    out.rate = info.samplerate;
  }
  sf_close(file);
  return out;
}

bool writeMono16(const std::string& path, const std::vector<float>& samples, double rate) {
  std::error_code ec;
  auto parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  SF_INFO info{};
  info.samplerate = static_cast<int>(rate);
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) {
    std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
    return false;
  }
  // Quantised here, not by libsndfile: clamped at full scale (it would wrap)
  // and with the rounding error fed back through a notch at 9 kHz. That moves
  // the 16-bit noise out of the top of a voice's band, where a dark vowel's
  // highest harmonics lie barely above it, to the top octave (+9 dB at
  // 24 kHz, under 2 dB more below 5 kHz): silence stays silent.
  const double notch = 2 * std::cos(2 * std::numbers::pi * 9000 / rate);
  std::vector<short> pcm(samples.size());
  double e1 = 0, e2 = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    const double wanted = samples[i] * 32768.0 - notch * e1 + e2;
    const double q = std::clamp(std::round(wanted), -32768.0, 32767.0);
    // A clamped sample's error is not noise to shape.
    const double e = std::clamp(q - wanted, -1.0, 1.0);
    e2 = e1;
    e1 = e;
    pcm[i] = static_cast<short>(q);
  }
  sf_count_t written = sf_writef_short(file, pcm.data(), static_cast<sf_count_t>(pcm.size()));
  sf_close(file);
  return written == static_cast<sf_count_t>(pcm.size());
}

}  // namespace trillora::sound
