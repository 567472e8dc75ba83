// Reading the generated sounds in the checks.
#pragma once

#include <sndfile.h>

#include <algorithm>
#include <span>
#include <string>

#include "audio_file.h"

namespace trillora::sound {

inline std::string assetPath(const std::string& name) { return std::string(TRILLORA_ASSETS_DIR) + "/" + name; }

struct FileFormat {
  bool ok = false;
  int rate = 0, channels = 0, subtype = 0;
};

// The file is opened only for its header and closed again before returning. If it can't be opened,
// the default result comes back with ok false and zeros.
inline FileFormat formatOf(const std::string& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return {};
  sf_close(f);
  // The mask drops the container bits, so subtype compares directly with constants such as
  // SF_FORMAT_PCM_16.
  return {true, info.samplerate, info.channels, info.format & SF_FORMAT_SUBMASK};
}

// The span points into a.samples, so the audio must outlive it. At 48000 Hz, 0.5 to 1.0 s covers
// samples 24000 to 47999.
inline std::span<const float> between(const MonoAudio& a, double from, double to) {
  auto begin = static_cast<size_t>(std::max(0.0, from) * a.rate);
  auto end = std::min(a.samples.size(), static_cast<size_t>(to * a.rate));
  return std::span<const float>(a.samples).subspan(begin, end > begin ? end - begin : 0);
}

}  // namespace trillora::sound
