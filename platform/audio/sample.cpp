// Decoding goes through libsndfile (from a path or, for the fuzz target and
// in-memory data, through its virtual I/O); rate conversion through SDL's
// audio stream, which needs no audio device and no SDL_Init.
#include "platform/audio/sample.h"

#include <SDL.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace trillora {
namespace {

struct MemoryFile {
  const unsigned char* data;
  sf_count_t size;
  sf_count_t pos = 0;
};

sf_count_t memLength(void* user) { return static_cast<MemoryFile*>(user)->size; }
sf_count_t memSeek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->pos : f->size;
  sf_count_t to = base + offset;
  if (to < 0 || to > f->size) return -1;
  f->pos = to;
  return f->pos;
}
sf_count_t memRead(void* out, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  sf_count_t n = std::max<sf_count_t>(0, std::min(count, f->size - f->pos));
  if (n > 0) std::memcpy(out, f->data + f->pos, static_cast<size_t>(n));
  f->pos += n;
  return n;
}
sf_count_t memWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t memTell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

// Reads the whole stream as float, folded to mono or stereo.
bool readAll(SNDFILE* file, const SF_INFO& info, int outChannels, std::vector<float>& out) {
  const int inChannels = info.channels;
  const int64_t maxFrames = std::min<int64_t>(kMaxSampleSeconds * info.samplerate, kMaxSampleFrames);
  constexpr int kChunk = 4096;
  std::vector<float> chunk(static_cast<size_t>(kChunk) * inChannels);
  // The header may lie: reserve at most a minute, grow beyond that.
  if (info.frames > 0) out.reserve(static_cast<size_t>(std::min<int64_t>(info.frames, 60 * 48000)) * outChannels);
  int64_t total = 0;
  while (total < maxFrames) {
    sf_count_t got = sf_readf_float(file, chunk.data(), kChunk);
    if (got <= 0) break;
    got = std::min<sf_count_t>(got, maxFrames - total);
    if (inChannels == outChannels) {
      out.insert(out.end(), chunk.begin(), chunk.begin() + got * inChannels);
    } else {  // more than two channels: their average
      for (sf_count_t i = 0; i < got; ++i) {
        const float* frame = &chunk[static_cast<size_t>(i) * inChannels];
        float sum = 0;
        for (int c = 0; c < inChannels; ++c) sum += frame[c];
        out.push_back(sum / inChannels);
      }
    }
    total += got;
  }
  return total > 0;
}

// Integer PCM (also inside FLAC and AIFF) converts to 16 bits exactly or by
// dropping low bits, never wrapping; float files need the clamping path.
bool isIntegerPcm(const SF_INFO& info) {
  switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32: return true;
    default: return false;
  }
}

// The one-pass read: straight into the frames the mixer plays.
bool readAllShorts(SNDFILE* file, const SF_INFO& info, std::vector<int16_t>& out) {
  const int channels = info.channels;
  const int64_t maxFrames = std::min<int64_t>(kMaxSampleSeconds * info.samplerate, kMaxSampleFrames);
  // The header may lie: trust its length up to a minute, grow beyond that.
  int64_t capacity = std::min(maxFrames, std::clamp<int64_t>(info.frames, 4096, 60 * 48000));
  int64_t total = 0;
  for (;;) {
    out.resize(static_cast<size_t>(capacity) * channels);
    const sf_count_t got = sf_readf_short(file, out.data() + total * channels, capacity - total);
    if (got <= 0) break;
    total += got;
    if (total < capacity || capacity == maxFrames) break;  // the end, or as much as is kept
    capacity = std::min(maxFrames, capacity * 2);
  }
  out.resize(static_cast<size_t>(total) * channels);
  out.shrink_to_fit();
  return total > 0;
}

bool resample(std::vector<float>& pcm, int channels, int fromRate, int toRate) {
  if (fromRate == toRate) return true;
  SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_F32SYS, channels, fromRate, AUDIO_F32SYS, channels, toRate);
  if (!stream) return false;
  const int64_t inFrames = static_cast<int64_t>(pcm.size()) / channels;
  const int64_t outFrames = (inFrames * toRate + fromRate / 2) / fromRate;
  // SDL 2.26 keeps the resampler's last filter width back even when flushed:
  // feed silence after the sound, then cut the result to its true length.
  pcm.resize(pcm.size() + static_cast<size_t>(std::max(4096, fromRate / 10)) * channels, 0.0f);
  const int bytes = static_cast<int>(pcm.size() * sizeof(float));
  bool ok = SDL_AudioStreamPut(stream, pcm.data(), bytes) == 0 && SDL_AudioStreamFlush(stream) == 0;
  std::vector<float> converted;
  if (ok) {
    converted.resize(static_cast<size_t>(SDL_AudioStreamAvailable(stream)) / sizeof(float));
    const int got = SDL_AudioStreamGet(stream, converted.data(), static_cast<int>(converted.size() * sizeof(float)));
    ok = got >= 0;
    if (ok) converted.resize(std::min(static_cast<size_t>(got) / sizeof(float), static_cast<size_t>(outFrames) * channels));
  }
  SDL_FreeAudioStream(stream);
  if (ok) pcm.swap(converted);
  return ok;
}

std::shared_ptr<const SampleData> decode(SNDFILE* file, const SF_INFO& info, int outputRate) {
  if (!file) return nullptr;
  std::shared_ptr<SampleData> sample;
  // Rates outside what any real file uses are treated as corrupt headers.
  if (info.channels >= 1 && info.channels <= 64 && info.samplerate >= 1000 && info.samplerate <= 384000) {
    const int channels = info.channels == 2 ? 2 : 1;
    if (info.samplerate == outputRate && info.channels == channels && isIntegerPcm(info)) {
      std::vector<int16_t> pcm;
      if (readAllShorts(file, info, pcm)) {
        sample = std::make_shared<SampleData>();
        sample->channels = channels;
        sample->frames = static_cast<int64_t>(pcm.size() / channels);
        sample->pcm = std::move(pcm);
      }
    } else {
      std::vector<float> pcm;
      if (readAll(file, info, channels, pcm) && resample(pcm, channels, info.samplerate, outputRate) &&
          pcm.size() >= static_cast<size_t>(channels)) {
        sample = std::make_shared<SampleData>();
        sample->channels = channels;
        sample->frames = static_cast<int64_t>(pcm.size() / channels);
        sample->pcm.resize(static_cast<size_t>(sample->frames) * channels);
        for (size_t i = 0; i < sample->pcm.size(); ++i) {
          const float v = pcm[i];
          // NaN and out-of-range values (float files) are clamped, never wrapped.
          const float clamped = v >= 1.0f ? 1.0f : v <= -1.0f ? -1.0f : (v == v ? v : 0.0f);
          sample->pcm[i] = static_cast<int16_t>(std::lrint(clamped * 32767.0f));
        }
      }
    }
  }
  sf_close(file);
  return sample;
}

}  // namespace

std::shared_ptr<const SampleData> loadSampleFile(const std::string& path, int outputRate) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  return decode(file, info, outputRate);
}

std::shared_ptr<const SampleData> loadSampleBytes(const void* bytes, size_t size, int outputRate) {
  if (!bytes || size == 0) return nullptr;
  MemoryFile mem{static_cast<const unsigned char*>(bytes), static_cast<sf_count_t>(size)};
  SF_VIRTUAL_IO io{memLength, memSeek, memRead, memWrite, memTell};
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &mem);
  return decode(file, info, outputRate);
}

}  // namespace trillora
