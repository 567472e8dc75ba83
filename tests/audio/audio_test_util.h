// Helpers shared by the audio tests: test signals written to files, output
// read back, and onset finding. The signals are made here, so the tests do
// not depend on the generated content.
#pragma once

#include <fstream>

#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace trillora::testing {

inline std::filesystem::path freshDir(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() / ("trillora-audio-" + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

inline bool writeSound(const std::string& path, const std::vector<float>& samples, int rate, int channels = 1,
                       int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  sf_writef_float(f, samples.data(), static_cast<sf_count_t>(samples.size() / channels));
  sf_close(f);
  return true;
}

// A click: a full-scale first frame then a short decaying 1 kHz tone, so the
// onset is one unmistakable frame.
inline std::vector<float> click(int rate, double ms = 60) {
  std::vector<float> s(static_cast<size_t>(rate * ms / 1000));
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<float>(0.8 * std::cos(2 * M_PI * 1000.0 * i / rate) * std::exp(-double(i) / (rate * 0.01)));
  return s;
}

inline std::vector<float> sine(int rate, double hz, double ms, double level = 0.5) {
  std::vector<float> s(static_cast<size_t>(rate * ms / 1000));
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<float>(level * std::sin(2 * M_PI * hz * i / rate));
  return s;
}

struct Audio {
  int rate = 0, channels = 0;
  std::vector<float> samples;  // interleaved
  long frames() const { return channels ? static_cast<long>(samples.size() / channels) : 0; }
  float at(long frame, int channel = 0) const { return samples[static_cast<size_t>(frame) * channels + channel]; }
};

inline Audio readSound(const std::string& path) {
  Audio a;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return a;
  a.rate = info.samplerate;
  a.channels = info.channels;
  a.samples.resize(static_cast<size_t>(info.frames) * info.channels);
  sf_readf_float(f, a.samples.data(), info.frames);
  sf_close(f);
  return a;
}

// Frames where the left channel rises above threshold after at least `quiet`
// frames below it: one per note.
// The left channel of a raw stereo float file, as SDL's disk driver writes it.
inline std::vector<float> readRawLeft(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<float> left;
  float frame[2];
  while (in.read(reinterpret_cast<char*>(frame), sizeof(frame))) left.push_back(frame[0]);
  return left;
}

inline std::vector<long> onsets(const std::vector<float>& left, float threshold = 0.05f, long quiet = 2000) {
  std::vector<long> found;
  long silentFor = quiet;
  for (long i = 0; i < static_cast<long>(left.size()); ++i) {
    if (std::fabs(left[i]) > threshold) {
      if (silentFor >= quiet) found.push_back(i);
      silentFor = 0;
    } else {
      ++silentFor;
    }
  }
  return found;
}

inline std::vector<float> leftChannel(const Audio& a) {
  std::vector<float> left(static_cast<size_t>(a.frames()));
  for (long i = 0; i < a.frames(); ++i) left[i] = a.at(i, 0);
  return left;
}

}  // namespace trillora::testing
