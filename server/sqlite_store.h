// The default store: one SQLite file in WAL mode with full syncs, so an upload
// that was answered "Success: " is on disk even if the process dies at once.
// One writer connection; a few reader connections serve downloads side by side.
#pragma once

#include "share_store.h"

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
  Connection& readerForThisThread();

  std::unique_ptr<Connection> writer_;
  std::vector<std::unique_ptr<Connection>> readers_;
};

}  // namespace trillora
