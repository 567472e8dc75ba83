// Writes 16-bit PCM to a WAV file, or to AIFF when the name ends in ".aif" or
// ".aiff" (any case): the two formats recordings are kept in.
#pragma once

#include <string>

namespace trillora {

class AudioFileWriter {
 public:
  AudioFileWriter() = default;
  ~AudioFileWriter() { close(); }
  AudioFileWriter(const AudioFileWriter&) = delete;
  AudioFileWriter& operator=(const AudioFileWriter&) = delete;

  bool open(const std::string& path, int sampleRate, int channels);
  // Interleaved float in −1..1; frames × channels values.
  void write(const float* samples, long frames);
  void writeSilence(long frames);
  void close();
  bool isOpen() const { return file_ != nullptr; }
  int channels() const { return channels_; }

  static bool wantsAiff(const std::string& path);

 private:
  void* file_ = nullptr;  // SNDFILE*
  int channels_ = 1;
};

}  // namespace trillora
