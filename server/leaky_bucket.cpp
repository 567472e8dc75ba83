#include "leaky_bucket.h"

#include <openssl/rand.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace trillora {
namespace {

double drainedLevel(const BucketLevel& bucket, double leakPerSecond, std::int64_t nowMs) {
  const double elapsed = std::max<std::int64_t>(0, nowMs - bucket.updatedMs) / 1000.0;
  return std::max(0.0, bucket.level - elapsed * leakPerSecond);
}

std::uint64_t randomSeed() {
  std::uint64_t seed = 0x9e3779b97f4a7c15ull;
  RAND_bytes(reinterpret_cast<unsigned char*>(&seed), sizeof seed);
  return seed;
}

// Sweeping more often than this costs more than the memory it frees.
constexpr std::int64_t kSweepEveryMs = 1000;

}  // namespace

BucketOutcome pourInto(BucketLevel& bucket, const BucketRule& rule, std::int64_t nowMs, double amount) {
  // More than the whole bucket needs it empty, and is then let in.
  amount = std::min(amount, rule.capacity);
  const double drained = drainedLevel(bucket, rule.leakPerSecond, nowMs);
  bucket.updatedMs = std::max(bucket.updatedMs, nowMs);
  bucket.level = drained;
  if (drained + amount <= rule.capacity) {
    bucket.level = drained + amount;
    return {true, 0};
  }
  const double excess = drained + amount - rule.capacity;
  return {false, rule.leakPerSecond > 0 ? excess / rule.leakPerSecond : 86400.0};
}

MemoryBuckets::MemoryBuckets(std::size_t maxBuckets)
    : maxPerShard_(std::max<std::size_t>(16, maxBuckets / kShards)), seed_(randomSeed()) {}

BucketOutcome MemoryBuckets::admit(const std::string& key, const BucketRule& rule, std::int64_t nowMs,
                                   double amount) {
  const std::uint64_t hashed = std::hash<std::string>{}(key) ^ seed_;
  const std::uint64_t mixed = std::hash<std::uint64_t>{}(hashed * 0xff51afd7ed558ccdull);
  Shard& shard = shards_[(mixed >> 7) % kShards];
  std::lock_guard lock(shard.mutex);
  // Empty buckets are forgotten every second, and as soon as the table has
  // doubled, so one-off addresses cannot grow it faster than they drain.
  if (nowMs - shard.lastSweepMs >= kSweepEveryMs || shard.buckets.size() >= 2 * shard.sizeAfterSweep + 1024 ||
      shard.buckets.size() >= maxPerShard_) {
    sweep(shard, nowMs);
  }
  auto& entry = shard.buckets[mixed];
  entry.leakPerSecond = rule.leakPerSecond;
  return pourInto(entry.level, rule, nowMs, amount);
}

void MemoryBuckets::sweep(Shard& shard, std::int64_t nowMs) {
  std::erase_if(shard.buckets, [&](const auto& item) {
    return drainedLevel(item.second.level, item.second.leakPerSecond, nowMs) <= 0;
  });
  if (shard.buckets.size() >= maxPerShard_) {
    // Still full of live buckets: forget the quarter closest to empty. An
    // address that is forgotten starts afresh, which costs less than
    // refusing every new address or growing without bound.
    std::vector<std::pair<double, std::uint64_t>> levels;
    levels.reserve(shard.buckets.size());
    for (const auto& [key, entry] : shard.buckets) {
      levels.emplace_back(drainedLevel(entry.level, entry.leakPerSecond, nowMs), key);
    }
    const std::size_t drop = shard.buckets.size() - maxPerShard_ * 3 / 4;
    std::nth_element(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(drop), levels.end());
    for (std::size_t i = 0; i < drop; ++i) shard.buckets.erase(levels[i].second);
  }
  shard.lastSweepMs = nowMs;
  shard.sizeAfterSweep = shard.buckets.size();
}

std::size_t MemoryBuckets::size() {
  std::size_t total = 0;
  for (Shard& shard : shards_) {
    std::lock_guard lock(shard.mutex);
    total += shard.buckets.size();
  }
  return total;
}

}  // namespace trillora
