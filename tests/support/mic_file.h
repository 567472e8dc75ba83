// Microphone files for the suites: mono 48 kHz WAV written from samples, and
// any WAV read back as one channel (the app's stereo output heard by a phone's
// microphone, say).
#pragma once

#include <sndfile.h>

#include <string>
#include <vector>

namespace trillora::testing {

inline constexpr int kMicFileRate = 48000;

inline bool writeMic(const std::string& path, const std::vector<float>& mic) {
  SF_INFO info{};
  info.samplerate = kMicFileRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  sf_writef_float(f, mic.data(), static_cast<sf_count_t>(mic.size()));
  sf_close(f);
  return true;
}

inline std::vector<float> readMono(const std::string& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return {};
  std::vector<float> all(static_cast<size_t>(info.frames * info.channels));
  sf_readf_float(f, all.data(), info.frames);
  sf_close(f);
  if (info.channels == 1) return all;
  std::vector<float> mono(static_cast<size_t>(info.frames));
  for (sf_count_t i = 0; i < info.frames; ++i) {
    float s = 0;
    for (int c = 0; c < info.channels; ++c) s += all[size_t(i * info.channels + c)];
    mono[size_t(i)] = s / info.channels;
  }
  return mono;
}

}  // namespace trillora::testing
