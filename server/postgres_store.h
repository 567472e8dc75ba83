// The store for several service instances behind a load balancer: all of them
// share one PostgreSQL database, the upload buckets included, so a client
// cannot multiply its upload allowance by reaching different instances.
// Downloads only read it (their buckets live in each instance). The service
// creates and migrates the schema itself at start-up.
#pragma once

#include "share_store.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

namespace trillora {

class PostgresStore final : public ShareStore {
 public:
  // `conninfo` is a libpq connection string or URI; empty parts come from
  // the usual PG* environment variables. Every call gives up after
  // `timeout` (connecting, sending, waiting for the answer), however the
  // server or the network hangs.
  // The upload buckets' table keeps at most `maxBucketRows`: past that the
  // rows closest to empty are forgotten first, as the memory buckets do.
  static constexpr std::int64_t kDefaultMaxBucketRows = std::int64_t{1} << 18;
  PostgresStore(const std::string& conninfo, int connections,
                std::chrono::milliseconds timeout = std::chrono::seconds(5),
                std::int64_t maxBucketRows = kDefaultMaxBucketRows);
  ~PostgresStore() override;

  UploadOutcome storeUpload(const NewCollection& collection, const DeviceRules& rules,
                            std::int64_t nowMs) override;
  std::optional<StoredCollection> findCollection(const std::string& code) override;
  BucketOutcome admit(const std::vector<BucketPour>& pours, std::int64_t nowMs) override;
  void setDeviceBlocked(const std::string& deviceKey, bool blocked) override;
  bool deleteCollection(const std::string& code, std::int64_t nowMs) override;
  std::vector<std::string> deletedSince(std::int64_t& cursor) override;
  StoreStats stats(std::int64_t nowMs) override;

  struct Connection;  // one libpq connection, reconnected when it breaks

 private:
  // A connection no other call is using, for the length of one call.
  struct Lease {
    explicit Lease(PostgresStore& owner);
    ~Lease();
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    PostgresStore& owner;
    Connection& connection;
  };
  Connection& checkOut();
  void checkIn(Connection& connection);

  void sweepBuckets(Connection& c, const std::string& now);

  std::vector<std::unique_ptr<Connection>> pool_;
  std::mutex freeMutex_;
  std::condition_variable connectionFreed_;
  std::vector<Connection*> free_;
  std::int64_t maxBucketRows_;
  std::int64_t sweepEvery_;  // admissions between two sweeps
  std::atomic<std::uint64_t> admitted_{0};
};

}  // namespace trillora
