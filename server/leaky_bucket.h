// Leaky buckets kept in this process's memory, for a store that serves a
// single service instance. Each key's level drains at the rule's rate; a
// request that would overflow the bucket is refused and adds nothing.
#pragma once

#include "share_store.h"

#include <array>
#include <mutex>
#include <string>
#include <unordered_map>

namespace trillora {

// The bucket arithmetic shared by every store: given the level and the time
// it was last updated, admit one request or tell how long until one fits.
struct BucketLevel {
  double level = 0;
  std::int64_t updatedMs = 0;
};
BucketOutcome pourInto(BucketLevel& bucket, const BucketRule& rule, std::int64_t nowMs);

class MemoryBuckets {
 public:
  BucketOutcome admit(const std::string& key, const BucketRule& rule, std::int64_t nowMs);

 private:
  struct Shard {
    std::mutex mutex;
    struct Entry {
      BucketLevel level;
      double leakPerSecond = 0;
    };
    std::unordered_map<std::string, Entry> buckets;
    std::int64_t lastSweepMs = 0;
  };
  std::array<Shard, 16> shards_;
};

}  // namespace trillora
