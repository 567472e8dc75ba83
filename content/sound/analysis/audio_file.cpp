/*
 * Moves audio between files and float vectors through libsndfile. Reading averages all channels
 * into one; writing clamps the samples and stores them as 16-bit WAV.
 */
#include "audio_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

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
  // An error here is not reported on its own, because opening the file below then fails and prints
  // the message.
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
  // libsndfile would wrap values past full scale; clamp instead.
  std::vector<float> clamped(samples.size());
  std::transform(samples.begin(), samples.end(), clamped.begin(),
                 [](float v) { return std::clamp(v, -1.0f, 32767.0f / 32768.0f); });
  sf_count_t written = sf_writef_float(file, clamped.data(), static_cast<sf_count_t>(clamped.size()));
  sf_close(file);
  return written == static_cast<sf_count_t>(clamped.size());
}

}  // namespace trillora::sound
