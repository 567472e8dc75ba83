#include "postgres_store.h"

#include "call_deadline.h"

#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>
#include <chrono>

#include <cstdlib>
#include <algorithm>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace trillora {
namespace {

constexpr std::int64_t kDayMs = 86'400'000;
// Any fixed number: instances starting together take turns to migrate.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7726354)";

const char* const kMigrations[] = {
    "CREATE TABLE collections ("
    "  code TEXT PRIMARY KEY, name TEXT NOT NULL, scales TEXT NOT NULL,"
    "  routines TEXT NOT NULL, device_key TEXT NOT NULL, created_ms BIGINT NOT NULL);"
    "CREATE INDEX collections_by_device ON collections (device_key, created_ms);"
    "CREATE TABLE devices (device_key TEXT PRIMARY KEY, blocked BOOLEAN NOT NULL DEFAULT FALSE);"
    "CREATE TABLE buckets (bucket_key TEXT PRIMARY KEY, level DOUBLE PRECISION NOT NULL,"
    "  updated_ms BIGINT NOT NULL);",
    // Download buckets now live in each instance; a bucket notes when it
    // will be empty so the sweep can drop it; deletions are noted so that
    // every answer cache can forget the code.
    "DELETE FROM buckets WHERE bucket_key LIKE 'download:%';"
    "ALTER TABLE buckets ADD COLUMN empty_ms BIGINT NOT NULL DEFAULT 0;"
    "CREATE INDEX buckets_by_empty ON buckets (empty_ms);"
    "CREATE TABLE deletions (id BIGSERIAL PRIMARY KEY, code TEXT NOT NULL, deleted_ms BIGINT NOT NULL);",
};

// A query result that clears itself.
using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

}  // namespace

struct PostgresStore::Connection {
  using SteadyClock = std::chrono::steady_clock;

  PGconn* conn = nullptr;
  bool inTransaction = false;
  // A call that ran out of time leaves the connection in an unknown state:
  // it is connected afresh before its next use.
  bool broken = false;
  std::chrono::milliseconds timeout;
  SteadyClock::time_point deadline;  // of the store call under way

  Connection(const std::string& conninfo, std::chrono::milliseconds timeout) : timeout(timeout) {
    // The server's statement_timeout cannot help when the server itself
    // hangs (stopped, or its network gone): libpq gives up on connecting,
    // the kernel on unacknowledged data and on a silent peer, and every
    // statement below waits only until the call's deadline. The address
    // given comes last, so what it says wins over these defaults.
    const std::string seconds = std::to_string(std::max<long long>(2, timeout.count() / 1000));
    const std::string millis = std::to_string(timeout.count());
    const char* keys[] = {"connect_timeout", "tcp_user_timeout", "keepalives", "keepalives_idle",
                          "keepalives_interval", "keepalives_count", "application_name", "dbname", nullptr};
    const char* values[] = {seconds.c_str(), millis.c_str(), "1", seconds.c_str(), "1", "3", "trillora-server",
                            conninfo.c_str(), nullptr};
    conn = PQconnectdbParams(keys, values, /*expand_dbname=*/1);
    if (PQstatus(conn) != CONNECTION_OK) {
      const std::string message = PQerrorMessage(conn);
      PQfinish(conn);
      throw std::runtime_error("postgresql: cannot connect: " + message);
    }
    startCall();
    applySessionSettings();
  }
  ~Connection() { PQfinish(conn); }

  // Each store call has `timeout` in all, however many statements it runs.
  void startCall() { deadline = std::min(SteadyClock::now() + timeout, CallDeadline::current()); }

  // Set again after every reconnection: the server also stops work the
  // client has given up on.
  void applySessionSettings() {
    PQsetnonblocking(conn, 1);
    exec(("SET statement_timeout = " + std::to_string(timeout.count())).c_str());
    exec("SET client_min_messages = warning");
  }

  // Connects afresh without blocking, so the call's deadline holds here
  // too; a connection not made in time stays broken.
  void reconnect() {
    inTransaction = false;
    broken = false;
    if (!PQresetStart(conn)) return;
    for (PostgresPollingStatusType status = PGRES_POLLING_WRITING;;) {
      if (status == PGRES_POLLING_OK) break;
      if (status == PGRES_POLLING_FAILED) return;
      if (!waitFor(status == PGRES_POLLING_READING ? POLLIN : POLLOUT)) {
        broken = true;
        return;
      }
      status = PQresetPoll(conn);
    }
    applySessionSettings();
  }

  // Waits until the socket is ready for `events` or the deadline passes.
  bool waitFor(short events) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0) return false;
    pollfd fd{PQsocket(conn), events, 0};
    int ready = 0;
    do {
      ready = poll(&fd, 1, static_cast<int>(left.count()));
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
  }

  // Sends what the query left unsent and reads its results, the last one
  // kept, all within the deadline. Empty when time ran out or the
  // connection broke; the connection is then not used again as it is.
  Result awaitResult() {
    Result last(nullptr, &PQclear);
    // A connection the server closed fails to send or read: that is told
    // by its status, not taken for a time-out.
    for (;;) {
      const int flushed = PQflush(conn);
      if (flushed < 0) return last;
      if (flushed == 0) break;
      if (!waitFor(POLLIN | POLLOUT)) return giveUp();
      if (!PQconsumeInput(conn)) return last;
    }
    for (;;) {
      while (PQisBusy(conn)) {
        if (!waitFor(POLLIN)) return giveUp();
        if (!PQconsumeInput(conn)) return last;
      }
      PGresult* next = PQgetResult(conn);
      if (!next) return last;
      last.reset(next);
    }
  }

  Result giveUp() {
    broken = true;
    inTransaction = false;
    return Result(nullptr, &PQclear);
  }

  std::string failure() const {
    if (broken) return "no answer within " + std::to_string(timeout.count()) + " ms";
    return PQerrorMessage(conn);
  }

  // Runs one statement with its values as parameters (never spliced into
  // the SQL); throws on failure. A pooled connection that the server has
  // dropped (a restart, an idle timeout) only shows it when next used: a
  // statement outside a transaction is then sent once more on a fresh
  // connection, since nothing of it can have taken effect.
  Result run(const char* sql, std::initializer_list<std::string> params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& p : params) values.push_back(p.c_str());
    for (int attempt = 0;; ++attempt) {
      // A call with no time left sends nothing, and leaves the connection as it is.
      if (SteadyClock::now() >= deadline) throw std::runtime_error("postgresql: no time left for the call");
      if (broken || PQstatus(conn) != CONNECTION_OK) {
        if (inTransaction) {
          inTransaction = false;
          throw std::runtime_error("postgresql: the connection was lost inside a transaction");
        }
        reconnect();
      }
      Result result(nullptr, &PQclear);
      if (PQsendQueryParams(conn, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0)) {
        result = awaitResult();
      }
      const auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
      if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
      const std::string message = failure();
      const bool timedOut = broken;
      const bool lost = !timedOut && PQstatus(conn) != CONNECTION_OK;
      if (lost && !inTransaction && attempt == 0) continue;
      if (lost || timedOut) inTransaction = false;
      throw std::runtime_error("postgresql: " + message);
    }
  }

  // Statements without parameters, several at once (the migrations).
  void exec(const char* sql) {
    if (SteadyClock::now() >= deadline) throw std::runtime_error("postgresql: no time left for the call");
    Result result(nullptr, &PQclear);
    if (PQsendQuery(conn, sql)) result = awaitResult();
    const auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      throw std::runtime_error("postgresql: " + failure());
    }
  }
};

namespace {

class Transaction {
 public:
  explicit Transaction(PostgresStore::Connection& c) : c_(c) {
    c_.run("BEGIN", {});
    c_.inTransaction = true;
  }
  ~Transaction() {
    if (!done_ && !c_.broken && PQstatus(c_.conn) == CONNECTION_OK) {
      try {
        c_.exec("ROLLBACK");
      } catch (const std::exception&) {
        // The connection is dropped and made afresh before its next use.
        c_.broken = true;
      }
    }
    c_.inTransaction = false;
  }
  void commit() {
    c_.run("COMMIT", {});
    c_.inTransaction = false;
    done_ = true;
  }

 private:
  PostgresStore::Connection& c_;
  bool done_ = false;
};

std::int64_t number(const Result& r, int row, int column) {
  return PQgetisnull(r.get(), row, column) ? 0 : std::strtoll(PQgetvalue(r.get(), row, column), nullptr, 10);
}

std::string text(const Result& r, int row, int column) {
  return std::string(PQgetvalue(r.get(), row, column),
                     static_cast<std::size_t>(PQgetlength(r.get(), row, column)));
}

void migrate(PostgresStore::Connection& c) {
  Transaction transaction(c);
  c.run(kMigrationLock, {});
  c.run("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)", {});
  const Result current = c.run("SELECT MAX(version) FROM schema_version", {});
  const std::int64_t version = number(current, 0, 0);
  const auto total = static_cast<std::int64_t>(std::size(kMigrations));
  if (version > total) {
    throw std::runtime_error("postgresql: the database was made by a newer service (schema " +
                             std::to_string(version) + ")");
  }
  for (std::int64_t next = version; next < total; ++next) c.exec(kMigrations[next]);
  if (version < total) {
    c.run("DELETE FROM schema_version", {});
    c.run("INSERT INTO schema_version (version) VALUES ($1::integer)", {std::to_string(total)});
  }
  transaction.commit();
}

}  // namespace

PostgresStore::PostgresStore(const std::string& conninfo, int connections, std::chrono::milliseconds timeout,
                             std::int64_t maxBucketRows)
    : maxBucketRows_(std::max<std::int64_t>(16, maxBucketRows)),
      sweepEvery_(std::clamp<std::int64_t>(maxBucketRows_ / 16, 4, 1000)) {
  for (int i = 0; i < std::max(1, connections); ++i) {
    pool_.push_back(std::make_unique<Connection>(conninfo, timeout));
  }
  for (const auto& connection : pool_) free_.push_back(connection.get());
  // Instances starting together wait their turn for the migration lock.
  pool_.front()->deadline = Connection::SteadyClock::now() + std::max<std::chrono::milliseconds>(timeout, std::chrono::seconds(60));
  migrate(*pool_.front());
}

PostgresStore::~PostgresStore() = default;

// Each call takes a connection no other call is using, so calls never
// queue behind one another while connections are free (as they would if
// threads were mapped onto connections and two met on one).
PostgresStore::Lease::Lease(PostgresStore& owner) : owner(owner), connection(owner.checkOut()) {}

PostgresStore::Lease::~Lease() { owner.checkIn(connection); }

PostgresStore::Connection& PostgresStore::checkOut() {
  std::unique_lock lock(freeMutex_);
  connectionFreed_.wait(lock, [this] { return !free_.empty(); });
  Connection* connection = free_.back();
  free_.pop_back();
  return *connection;
}

void PostgresStore::checkIn(Connection& connection) {
  {
    std::lock_guard lock(freeMutex_);
    free_.push_back(&connection);
  }
  connectionFreed_.notify_one();
}

UploadOutcome PostgresStore::storeUpload(const NewCollection& collection, const DeviceRules& rules,
                                         std::int64_t nowMs) {
  const Lease lease(*this);
  Connection& c = lease.connection;
  c.startCall();
  Transaction transaction(c);
  // The device row is locked for the rest of the transaction, so two
  // instances serving the same device decide one after the other.
  c.run("INSERT INTO devices (device_key) VALUES ($1) ON CONFLICT DO NOTHING", {collection.deviceKey});
  const Result device =
      c.run("SELECT blocked FROM devices WHERE device_key = $1 FOR UPDATE", {collection.deviceKey});
  if (PQntuples(device.get()) > 0 && std::string(PQgetvalue(device.get(), 0, 0)) == "t") {
    return {UploadVerdict::Blocked, 0};
  }
  // Both reads walk the (device_key, created_ms) index: the newest upload,
  // and the last day's uploads up to the limit, never the whole history.
  const Result newest = c.run(
      "SELECT created_ms FROM collections WHERE device_key = $1 ORDER BY created_ms DESC LIMIT 1",
      {collection.deviceKey});
  const bool hasLast = PQntuples(newest.get()) > 0;
  const std::int64_t last = hasLast ? number(newest, 0, 0) : 0;
  std::int64_t lastDay = 0;
  if (rules.dailyLimit > 0) {
    const Result recent = c.run(
        "SELECT COUNT(*) FROM (SELECT 1 FROM collections WHERE device_key = $1 AND created_ms > $2::bigint"
        " LIMIT $3::bigint) AS day",
        {collection.deviceKey, std::to_string(nowMs - kDayMs), std::to_string(rules.dailyLimit)});
    lastDay = number(recent, 0, 0);
  }
  if (rules.dailyLimit > 0 && lastDay >= rules.dailyLimit) return {UploadVerdict::OverDailyLimit, 0};
  // Request threads read the clock before they queue for the database, so
  // the last upload may look a little newer than now; never ask for more
  // than the full wait.
  if (rules.waitMs > 0 && hasLast && nowMs - last < rules.waitMs) {
    return {UploadVerdict::TooSoon, std::min(rules.waitMs, rules.waitMs - (nowMs - last))};
  }
  const Result insert = c.run(
      "INSERT INTO collections (code, name, scales, routines, device_key, created_ms)"
      " VALUES ($1, $2, $3, $4, $5, $6::bigint) ON CONFLICT (code) DO NOTHING",
      {collection.code, collection.name, collection.scales, collection.routines,
       collection.deviceKey, std::to_string(nowMs)});
  if (std::string(PQcmdTuples(insert.get())) != "1") return {UploadVerdict::CodeTaken, 0};
  transaction.commit();
  return {UploadVerdict::Stored, 0};
}

std::optional<StoredCollection> PostgresStore::findCollection(const std::string& code) {
  const Lease lease(*this);
  Connection& c = lease.connection;
  c.startCall();
  const Result found =
      c.run("SELECT name, scales, routines, created_ms FROM collections WHERE code = $1", {code});
  if (PQntuples(found.get()) == 0) return std::nullopt;
  return StoredCollection{text(found, 0, 0), text(found, 0, 1), text(found, 0, 2), number(found, 0, 3)};
}

namespace {

// One pour inside the caller's transaction. One atomic statement: the row
// lock of the upsert orders the instances; a refused pour leaves the row
// untouched and so returns no row.
BucketOutcome pourInTransaction(PostgresStore::Connection& c, const BucketPour& bucket, const std::string& now) {
  const double amount = std::min(bucket.amount, bucket.rule.capacity);  // as the memory buckets do
  const std::string leak = std::to_string(bucket.rule.leakPerSecond);
  const std::string capacity = std::to_string(bucket.rule.capacity);
  const std::string poured = std::to_string(amount);
  const Result admitted = c.run(
      "INSERT INTO buckets AS b (bucket_key, level, updated_ms, empty_ms)"
      " VALUES ($1, $5::float8, $2::bigint, $2::bigint + CEIL($5::float8 / $3::float8 * 1000)::bigint)"
      " ON CONFLICT (bucket_key) DO UPDATE SET"
      "  level = GREATEST(b.level - GREATEST($2::bigint - b.updated_ms, 0) / 1000.0 * $3::float8, 0) + $5::float8,"
      "  updated_ms = GREATEST(b.updated_ms, $2::bigint),"
      "  empty_ms = GREATEST(b.updated_ms, $2::bigint) + CEIL((GREATEST(b.level - GREATEST($2::bigint -"
      "    b.updated_ms, 0) / 1000.0 * $3::float8, 0) + $5::float8) / $3::float8 * 1000)::bigint"
      " WHERE GREATEST(b.level - GREATEST($2::bigint - b.updated_ms, 0) / 1000.0 * $3::float8, 0) + $5::float8"
      "  <= $4::float8"
      " RETURNING level",
      {bucket.key, now, leak, capacity, poured});
  if (PQntuples(admitted.get()) > 0) return {true, 0};
  const Result level = c.run(
      "SELECT GREATEST(level - GREATEST($2::bigint - updated_ms, 0) / 1000.0 * $3::float8, 0)"
      " FROM buckets WHERE bucket_key = $1",
      {bucket.key, now, leak});
  const double drained = PQntuples(level.get()) > 0 ? std::strtod(PQgetvalue(level.get(), 0, 0), nullptr) : 0;
  const double excess = drained + amount - bucket.rule.capacity;
  return {false, bucket.rule.leakPerSecond > 0 ? std::max(0.0, excess) / bucket.rule.leakPerSecond : 86400.0};
}

}  // namespace

BucketOutcome PostgresStore::admit(const std::vector<BucketPour>& pours, std::int64_t nowMs) {
  const Lease lease(*this);
  Connection& c = lease.connection;
  c.startCall();
  const std::string now = std::to_string(nowMs);
  // All pours in one transaction. Losing the last moments of a bucket in a
  // crash is harmless, so the commit does not wait for the disk.
  Transaction transaction(c);
  c.run("SET LOCAL synchronous_commit TO OFF", {});
  BucketOutcome outcome{true, 0};
  for (const BucketPour& bucket : pours) {
    outcome = pourInTransaction(c, bucket, now);
    if (!outcome.admitted) break;
  }
  if (outcome.admitted && ++admitted_ % static_cast<std::uint64_t>(sweepEvery_) == 0) sweepBuckets(c, now);
  transaction.commit();
  return outcome;
}

void PostgresStore::sweepBuckets(Connection& c, const std::string& now) {
  // Now and then, forget buckets that have drained; and when many addresses
  // have left live ones (a day's buckets drain slowly), the ones closest
  // to empty, so the table stays within its bound. Counting stops just
  // past the bound, so the check costs the same however large the table.
  c.run("DELETE FROM buckets WHERE bucket_key IN"
        " (SELECT bucket_key FROM buckets WHERE empty_ms < $1::bigint LIMIT 10000)",
        {now});
  const std::string bound = std::to_string(maxBucketRows_);
  const std::int64_t rows =
      number(c.run("SELECT COUNT(*) FROM (SELECT 1 FROM buckets LIMIT $1::bigint + 1) AS kept", {bound}), 0, 0);
  if (rows <= maxBucketRows_) return;
  // Down to three quarters of the bound, so the next sweeps have room.
  c.run("DELETE FROM buckets WHERE bucket_key IN"
        " (SELECT bucket_key FROM buckets ORDER BY empty_ms LIMIT"
        "  (SELECT COUNT(*) FROM buckets) - $1::bigint * 3 / 4)",
        {bound});
}

bool PostgresStore::deleteCollection(const std::string& code, std::int64_t nowMs) {
  const Lease lease(*this);
  Connection& c = lease.connection;
  c.startCall();
  Transaction transaction(c);
  const Result removed = c.run("DELETE FROM collections WHERE code = $1", {code});
  if (std::string(PQcmdTuples(removed.get())) == "0") return false;
  c.run("INSERT INTO deletions (code, deleted_ms) VALUES ($1, $2::bigint)", {code, std::to_string(nowMs)});
  // A day is far longer than any instance takes to read the note.
  c.run("DELETE FROM deletions WHERE deleted_ms < $1::bigint", {std::to_string(nowMs - kDayMs)});
  transaction.commit();
  return true;
}

std::vector<std::string> PostgresStore::deletedSince(std::int64_t& cursor) {
  const Lease lease(*this);
  Connection& c = lease.connection;
  c.startCall();
  std::vector<std::string> codes;
  if (cursor < 0) {
    cursor = number(c.run("SELECT COALESCE(MAX(id), 0) FROM deletions", {}), 0, 0);
    return codes;
  }
  const Result since = c.run("SELECT id, code FROM deletions WHERE id > $1::bigint ORDER BY id", {std::to_string(cursor)});
  for (int row = 0; row < PQntuples(since.get()); ++row) {
    cursor = number(since, row, 0);
    codes.push_back(text(since, row, 1));
  }
  return codes;
}

void PostgresStore::setDeviceBlocked(const std::string& deviceKey, bool blocked) {
  const Lease lease(*this);
  Connection& c = lease.connection;
  c.startCall();
  c.run("INSERT INTO devices (device_key, blocked) VALUES ($1, $2::boolean)"
        " ON CONFLICT (device_key) DO UPDATE SET blocked = EXCLUDED.blocked",
        {deviceKey, blocked ? "true" : "false"});
}

StoreStats PostgresStore::stats(std::int64_t nowMs) {
  const Lease lease(*this);
  Connection& c = lease.connection;
  c.startCall();
  const Result r = c.run(
      "SELECT (SELECT COUNT(*) FROM collections),"
      " (SELECT COUNT(*) FROM collections WHERE created_ms > $1::bigint),"
      " (SELECT COUNT(*) FROM devices), (SELECT COUNT(*) FROM devices WHERE blocked)",
      {std::to_string(nowMs - kDayMs)});
  return {number(r, 0, 0), number(r, 0, 1), number(r, 0, 2), number(r, 0, 3)};
}

}  // namespace trillora
