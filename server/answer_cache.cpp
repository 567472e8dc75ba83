#include "answer_cache.h"

#include <functional>

namespace trillora {

AnswerCache::Shard& AnswerCache::shardOf(const std::string& code) {
  return shards_[std::hash<std::string>{}(code) % kShards];
}

std::shared_ptr<const std::string> AnswerCache::find(const std::string& code) {
  Shard& shard = shardOf(code);
  std::lock_guard lock(shard.mutex);
  const auto found = shard.answers.find(code);
  return found == shard.answers.end() ? nullptr : found->second;
}

void AnswerCache::keep(const std::string& code, std::shared_ptr<const std::string> answer) {
  if (perShard_ <= 1) return;
  Shard& shard = shardOf(code);
  std::lock_guard lock(shard.mutex);
  // A full shard drops an arbitrary entry: cheap, and fair enough for codes
  // that are shared and fetched in bursts.
  if (shard.answers.size() >= perShard_) shard.answers.erase(shard.answers.begin());
  shard.answers.emplace(code, std::move(answer));
}

}  // namespace trillora
