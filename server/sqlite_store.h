// The default store: one SQLite file in WAL mode with full syncs, so an upload
// that was answered "Success: " is on disk even if the process dies at once.
// One writer connection; a few reader connections serve downloads side by side.
#pragma once

#include "share_store.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;

namespace trillora {

class SqliteStore final : public ShareStore {
 public:
  // ":memory:" keeps everything in one private in-memory database.
  SqliteStore(const std::string& path, int readers);
  ~SqliteStore() override;

  UploadOutcome storeUpload(const NewCollection& collection, const DeviceRules& rules,
                            std::int64_t nowMs) override;
  std::optional<StoredCollection> findCollection(const std::string& code) override;
  void setDeviceBlocked(const std::string& deviceKey, bool blocked) override;
  bool deleteCollection(const std::string& code, std::int64_t nowMs) override;
  std::vector<std::string> deletedSince(std::int64_t& cursor) override;
  StoreStats stats(std::int64_t nowMs) override;

  struct Connection;  // one SQLite connection with its prepared statements

 private:
  struct Reader {
    Connection& connection;
    std::unique_lock<std::mutex> lock;
  };
  Reader takeReader();

  struct PendingUpload {
    const NewCollection* collection;
    const DeviceRules* rules;
    std::int64_t nowMs;
    UploadOutcome outcome;
    std::exception_ptr error;
    bool done = false;
  };
  void commitBatch(const std::vector<PendingUpload*>& batch);
  // One upload's checks and insert, inside the batch's transaction.
  UploadOutcome storeOne(const NewCollection& collection, const DeviceRules& rules, std::int64_t nowMs);

  std::unique_ptr<Connection> writer_;
  std::mutex pendingMutex_;
  std::condition_variable batchDone_;
  std::vector<PendingUpload*> pending_;
  bool committing_ = false;
  std::vector<std::unique_ptr<Connection>> readers_;
  std::atomic<std::size_t> nextReader_{0};
};

}  // namespace trillora
