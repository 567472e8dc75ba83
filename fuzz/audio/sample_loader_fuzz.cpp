// Arbitrary bytes into the sample loader: it must give a sample or nothing,
// never crash, hang or run out of memory.
#include <cstddef>
#include <cstdint>

#include "platform/audio/sample.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (auto sample = trillora::loadSampleBytes(data, size, 48000)) {
    // What the mixer relies on.
    if (sample->frames <= 0 || sample->pcm.size() != static_cast<size_t>(sample->frames * sample->channels)) __builtin_trap();
  }
  return 0;
}
