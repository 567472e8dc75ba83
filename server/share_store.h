// Where collections, devices and the upload buckets live. One small interface
// with two implementations: SQLite (one file, one service instance) and
// PostgreSQL (many instances behind a load balancer share it, upload buckets
// included). Every method is safe to call from many request threads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trillora {

struct NewCollection {
  std::string code;
  std::string name;
  std::string scales;
  std::string routines;
  std::string deviceKey;  // hashed device identifier, never the identifier itself
};

struct StoredCollection {
  std::string name;
  std::string scales;
  std::string routines;
  std::int64_t uploadedMs = 0;
};

struct DeviceRules {
  std::int64_t waitMs = 30'000;  // between two stored uploads of one device
  std::int64_t dailyLimit = 20;  // stored uploads of one device in any 24 hours
};

enum class UploadVerdict { Stored, TooSoon, Blocked, OverDailyLimit, CodeTaken };

struct UploadOutcome {
  UploadVerdict verdict = UploadVerdict::Stored;
  std::int64_t waitLeftMs = 0;  // for TooSoon
};

struct BucketRule {
  double capacity = 10;     // requests that may come at once
  double leakPerSecond = 1;  // sustained requests per second
};

// `amount` poured into the bucket named `key` under `rule`.
struct BucketPour {
  std::string key;
  BucketRule rule;
  double amount = 1;
};

struct BucketOutcome {
  bool admitted = true;
  double retryAfterSeconds = 0;
};

struct StoreStats {
  std::int64_t collections = 0;
  std::int64_t uploadsLastDay = 0;
  std::int64_t devices = 0;
  std::int64_t blockedDevices = 0;
};

class ShareStore {
 public:
  virtual ~ShareStore() = default;

  // Checks the device's block, daily limit and wait, and stores the
  // collection, as one transaction: two instances cannot both let a device in.
  // Once this returns Stored the collection is durable.
  virtual UploadOutcome storeUpload(const NewCollection& collection, const DeviceRules& rules,
                                    std::int64_t nowMs) = 0;
  // `code` is in its stored (upper-case) form.
  virtual std::optional<StoredCollection> findCollection(const std::string& code) = 0;
  // Pours into each upload bucket in turn, shared by every instance that
  // uses this store, and stops at the first that refuses: its outcome is
  // the answer. A store for one instance keeps none: the service's own
  // buckets in memory are the only ones.
  virtual BucketOutcome admit(const std::vector<BucketPour>& pours, std::int64_t nowMs) {
    (void)pours;
    (void)nowMs;
    return {true, 0};
  }
  virtual void setDeviceBlocked(const std::string& deviceKey, bool blocked) = 0;
  // Deletes the collection under `code` (stored form) and notes the deletion
  // for every instance's answer cache; false when there was none.
  virtual bool deleteCollection(const std::string& code, std::int64_t nowMs) = 0;
  // Codes deleted since `cursor`, which moves past them. A negative cursor
  // starts at the latest deletion and returns none.
  virtual std::vector<std::string> deletedSince(std::int64_t& cursor) = 0;
  virtual StoreStats stats(std::int64_t nowMs) = 0;
};

// "sqlite:PATH" or "postgresql://..." (also "postgres://..."); throws
// std::runtime_error with a readable message when the database cannot be
// opened. `timeoutSeconds` is the client's own deadline on each call to a
// database server.
std::unique_ptr<ShareStore> openShareStore(const std::string& url, int connections, int timeoutSeconds = 5);

}  // namespace trillora
