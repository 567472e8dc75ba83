// Download answers kept in memory by share code. A stored collection never
// changes, so its answer can be served again without the database; the
// cache is bounded in entries and in bytes (a collection may be large, and
// anyone can upload and fetch many), and sharded so request threads rarely
// meet on a lock. Unknown codes are never cached: they may be stored a
// moment later.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace trillora {

class AnswerCache {
 public:
  static constexpr std::size_t kDefaultMaxBytes = std::size_t{256} << 20;

  explicit AnswerCache(std::size_t capacity, std::size_t maxBytes = kDefaultMaxBytes)
      : perShard_(capacity / kShards + 1), bytesPerShard_(maxBytes / kShards) {}

  std::shared_ptr<const std::string> find(const std::string& code);
  void keep(const std::string& code, std::shared_ptr<const std::string> answer);
  // An operator deleted the collection.
  void forget(const std::string& code);

 private:
  static constexpr std::size_t kShards = 32;
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<const std::string>> answers;
    std::size_t bytes = 0;  // codes and answers held
  };
  Shard& shardOf(const std::string& code);

  std::size_t perShard_;
  std::size_t bytesPerShard_;
  std::array<Shard, kShards> shards_;
};

}  // namespace trillora
