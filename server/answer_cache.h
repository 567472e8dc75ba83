// Download answers kept in memory by share code. A stored collection never
// changes, so its answer can be served again without the database; the
// cache is bounded and sharded so request threads rarely meet on a lock.
// Unknown codes are never cached: they may be stored a moment later.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace trillora {

class AnswerCache {
 public:
  explicit AnswerCache(std::size_t capacity) : perShard_(capacity / kShards + 1) {}

  std::shared_ptr<const std::string> find(const std::string& code);
  void keep(const std::string& code, std::shared_ptr<const std::string> answer);

 private:
  static constexpr std::size_t kShards = 32;
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<const std::string>> answers;
  };
  Shard& shardOf(const std::string& code);

  std::size_t perShard_;
  std::array<Shard, kShards> shards_;
};

}  // namespace trillora
