// The handle of a loaded sample: a slot and a generation, so a stale handle
// fails its lookup instead of reaching a sample that reused the slot.
#pragma once

#include <cstdint>

namespace trillora {

struct SampleId {
  uint32_t slot = 0;
  uint32_t generation = 0;  // 0 = no sample
  explicit operator bool() const { return generation != 0; }
  bool operator==(const SampleId&) const = default;
};

}  // namespace trillora
