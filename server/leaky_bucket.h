// Leaky buckets kept in this process's memory: the download buckets of every
// instance, and the upload buckets of a store that serves a single instance.
// Each key's level drains at the rule's rate; a request that would overflow
// the bucket is refused and adds nothing.
#pragma once

#include "share_store.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace trillora {

// The bucket arithmetic shared by every store: given the level and the time
// it was last updated, admit `amount` or tell how long until it fits.
struct BucketLevel {
  double level = 0;
  std::int64_t updatedMs = 0;
};
BucketOutcome pourInto(BucketLevel& bucket, const BucketRule& rule, std::int64_t nowMs, double amount = 1);

class MemoryBuckets {
 public:
  static constexpr std::size_t kDefaultMaxBuckets = std::size_t{1} << 20;

  // At most `maxBuckets` are kept (about 64 bytes each): past that the ones
  // closest to empty are forgotten first.
  explicit MemoryBuckets(std::size_t maxBuckets = kDefaultMaxBuckets);

  BucketOutcome admit(const std::string& key, const BucketRule& rule, std::int64_t nowMs, double amount = 1);
  // Buckets held now, empty ones not yet swept included.
  std::size_t size();

 private:
  static constexpr std::size_t kShards = 16;
  struct Entry {
    BucketLevel level;
    double leakPerSecond = 0;
  };
  struct Shard {
    std::mutex mutex;
    // Keyed by a seeded hash of the key: a fixed size per bucket, and keys
    // an attacker picks cannot be made to collide.
    std::unordered_map<std::uint64_t, Entry> buckets;
    std::int64_t lastSweepMs = 0;
    std::size_t sizeAfterSweep = 0;
  };
  void sweep(Shard& shard, std::int64_t nowMs);

  std::size_t maxPerShard_;
  std::uint64_t seed_;
  std::array<Shard, kShards> shards_;
};

}  // namespace trillora
