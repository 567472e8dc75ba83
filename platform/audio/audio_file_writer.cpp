/*
 * Streams float samples through libsndfile into a 16-bit file; writes made while no file is open
 * do nothing.
 */
#include "platform/audio/audio_file_writer.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace trillora {

bool AudioFileWriter::wantsAiff(const std::string& path) {
  auto endsWith = [&](const std::string& suffix) {
    if (path.size() < suffix.size()) return false;
    // Compares backwards from the last character. Only the path's side is lowercased, so suffixes
    // must be given in lower case.
    return std::equal(suffix.rbegin(), suffix.rend(), path.rbegin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
  };
  return endsWith(".aif") || endsWith(".aiff");
}

bool AudioFileWriter::open(const std::string& path, int sampleRate, int channels) {
  // Finishes a file still open before its handle is replaced; a failed open therefore leaves the
  // writer closed.
  close();
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  info.format = (wantsAiff(path) ? SF_FORMAT_AIFF : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  file_ = file;
  channels_ = channels;
  return true;
}

void AudioFileWriter::write(const float* samples, long frames) {
  if (file_ && frames > 0) sf_writef_float(static_cast<SNDFILE*>(file_), samples, frames);
}

void AudioFileWriter::writeSilence(long frames) {
  // One block of zeros is reused, so memory stays bounded: 10000 frames go out as 4096, 4096 and
  // 1808.
  std::vector<float> zeros(static_cast<size_t>(4096) * channels_, 0.0f);
  while (file_ && frames > 0) {
    const long n = std::min<long>(frames, 4096);
    write(zeros.data(), n);
    frames -= n;
  }
}

void AudioFileWriter::close() {
  if (file_) sf_close(static_cast<SNDFILE*>(file_));
  file_ = nullptr;
}

}  // namespace trillora
