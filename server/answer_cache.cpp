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
  if (perShard_ <= 1 || !answer) return;
  const std::size_t size = code.size() + answer->size();
  if (size > bytesPerShard_) return;  // served from the database each time
  Shard& shard = shardOf(code);
  std::lock_guard lock(shard.mutex);
  if (shard.answers.contains(code)) return;  // another thread kept it first
  // A full shard drops arbitrary entries: cheap, and fair enough for codes
  // that are shared and fetched in bursts.
  while (!shard.answers.empty() && (shard.answers.size() >= perShard_ || shard.bytes + size > bytesPerShard_)) {
    const auto dropped = shard.answers.begin();
    shard.bytes -= dropped->first.size() + dropped->second->size();
    shard.answers.erase(dropped);
  }
  shard.bytes += size;
  shard.answers.emplace(code, std::move(answer));
}

void AnswerCache::forget(const std::string& code) {
  Shard& shard = shardOf(code);
  std::lock_guard lock(shard.mutex);
  const auto found = shard.answers.find(code);
  if (found == shard.answers.end()) return;
  shard.bytes -= found->first.size() + found->second->size();
  shard.answers.erase(found);
}

}  // namespace trillora
