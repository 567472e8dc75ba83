#include "leaky_bucket.h"

#include <algorithm>
#include <functional>

namespace trillora {

BucketOutcome pourInto(BucketLevel& bucket, const BucketRule& rule, std::int64_t nowMs) {
  const double elapsed = std::max<std::int64_t>(0, nowMs - bucket.updatedMs) / 1000.0;
  const double drained = std::max(0.0, bucket.level - elapsed * rule.leakPerSecond);
  bucket.updatedMs = std::max(bucket.updatedMs, nowMs);
  bucket.level = drained;
  if (drained + 1 <= rule.capacity) {
    bucket.level = drained + 1;
    return {true, 0};
  }
  const double excess = drained + 1 - rule.capacity;
  return {false, rule.leakPerSecond > 0 ? excess / rule.leakPerSecond : 86400.0};
}

BucketOutcome MemoryBuckets::admit(const std::string& key, const BucketRule& rule,
                                   std::int64_t nowMs) {
  Shard& shard = shards_[std::hash<std::string>{}(key) % shards_.size()];
  std::lock_guard lock(shard.mutex);
  // Empty buckets are forgotten now and then so that many one-off addresses
  // cannot grow the table without bound.
  if (nowMs - shard.lastSweepMs > 60'000) {
    std::erase_if(shard.buckets, [&](const auto& entry) {
      const auto& bucket = entry.second;
      return bucket.level.level - (nowMs - bucket.level.updatedMs) / 1000.0 * bucket.leakPerSecond <= 0;
    });
    shard.lastSweepMs = nowMs;
  }
  auto& entry = shard.buckets[key];
  entry.leakPerSecond = rule.leakPerSecond;
  return pourInto(entry.level, rule, nowMs);
}

}  // namespace trillora
