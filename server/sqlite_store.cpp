#include "sqlite_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

namespace trillora {
namespace {

constexpr std::int64_t kDayMs = 86'400'000;

// Schema steps, applied in order; the database remembers how many it has had.
const char* const kMigrations[] = {
    "CREATE TABLE collections ("
    "  code TEXT PRIMARY KEY, name TEXT NOT NULL, scales TEXT NOT NULL,"
    "  routines TEXT NOT NULL, device_key TEXT NOT NULL, created_ms INTEGER NOT NULL);"
    "CREATE INDEX collections_by_device ON collections (device_key, created_ms);"
    "CREATE TABLE devices (device_key TEXT PRIMARY KEY, blocked INTEGER NOT NULL DEFAULT 0);",
    // Deletions are noted so that every answer cache can forget the code.
    "CREATE TABLE deletions (id INTEGER PRIMARY KEY AUTOINCREMENT, code TEXT NOT NULL,"
    "  deleted_ms INTEGER NOT NULL);",
};

// Reads the connection's latest error, so it must be called before another SQLite call on db
// replaces that message.
[[noreturn]] void fail(sqlite3* db, const std::string& what) {
  throw std::runtime_error("sqlite: " + what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

}  // namespace

// One database handle with its lock and its statements. The methods do not lock: the caller holds
// mutex for as long as it uses the handle or a statement from it.
struct SqliteStore::Connection {
  sqlite3* db = nullptr;
  std::mutex mutex;
  // Keyed by the pointer, not the text, so statement() must be given string literals or other
  // storage that lives as long as the connection. A temporary buffer reused at the same address
  // would fetch the wrong statement.
  std::unordered_map<const char*, sqlite3_stmt*> statements;

  explicit Connection(const std::string& path) {
    // NOMUTEX turns off SQLite's own per-connection locking; the mutex above takes its place.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
      // Copied into a string before the close, which frees the handle that owns the message. A
      // failed open can still leave a handle, so it has to be closed here: the destructor does not
      // run when the constructor throws.
      const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
      sqlite3_close(db);
      throw std::runtime_error("sqlite: cannot open " + path + ": " + message);
    }
    // Waits up to 5 seconds for a lock held by another connection before the call fails as busy.
    sqlite3_busy_timeout(db, 5000);
    // WAL lets the readers go on while the writer commits. FULL syncs the log at each commit,
    // which the promise that a stored collection is durable depends on.
    exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
  }
  ~Connection() {
    // Statements go first: sqlite3_close refuses to close a handle that still has unfinalized
    // ones.
    for (auto& [_, statement] : statements) sqlite3_finalize(statement);
    sqlite3_close(db);
  }

  void exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string message = error ? error : "unknown error";
      sqlite3_free(error);
      throw std::runtime_error(std::string("sqlite: ") + message);
    }
  }

  // A prepared statement, kept for reuse, reset and with its bindings cleared.
  sqlite3_stmt* statement(const char* sql) {
    auto& slot = statements[sql];
    if (!slot && sqlite3_prepare_v2(db, sql, -1, &slot, nullptr) != SQLITE_OK) fail(db, sql);
    // The return code is ignored on purpose: sqlite3_reset repeats the error of the last run,
    // which was already reported by step().
    sqlite3_reset(slot);
    sqlite3_clear_bindings(slot);
    return slot;
  }

  void bind(sqlite3_stmt* s, int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string need not live until the
    // step. Passing the length keeps any embedded zero bytes.
    if (sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK) {
      fail(db, "bind");
    }
  }
  void bind(sqlite3_stmt* s, int index, std::int64_t value) { sqlite3_bind_int64(s, index, value); }

  // Ends every statement's read so a transaction can close cleanly.
  void resetAll() {
    for (auto& [_, statement] : statements) sqlite3_reset(statement);
  }

  // True means a row is ready to read, false that the statement has finished, which is also the
  // normal result of a write. Any other result throws.
  bool step(sqlite3_stmt* s) {
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(db, "step");
  }
};

namespace {

// Copies the text, because SQLite's pointer is valid only until the statement is stepped or reset.
// NULL becomes an empty string.
std::string columnText(sqlite3_stmt* s, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
  return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, column))) : "";
}

// Rolls back unless committed, so an exception leaves no transaction open.
class Transaction {
 public:
  // IMMEDIATE takes the write lock at the start, so what the transaction reads cannot be changed
  // by another writer before it writes. Declare it after the lock_guard, so that it ends before
  // the mutex is released.
  explicit Transaction(SqliteStore::Connection& c) : c_(c) { c_.exec("BEGIN IMMEDIATE"); }
  ~Transaction() {
    if (done_) return;
    c_.resetAll();
    // Uses the raw call and ignores its result, because throwing from a destructor during another
    // exception would end the program.
    sqlite3_exec(c_.db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void commit() {
    c_.resetAll();
    c_.exec("COMMIT");
    // Set only after COMMIT succeeds; if that throws, the destructor still rolls back.
    done_ = true;
  }

 private:
  SqliteStore::Connection& c_;
  bool done_ = false;
};

void migrate(SqliteStore::Connection& c) {
  c.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
  // The version is read inside the write transaction, so two processes opening a new database
  // cannot both apply the same step.
  Transaction transaction(c);
  sqlite3_stmt* read = c.statement("SELECT MAX(version) FROM schema_version");
  std::int64_t version = 0;
  // MAX over an empty table still returns one row, holding NULL, which reads as 0: a new database
  // starts at the first step.
  if (c.step(read)) version = sqlite3_column_int64(read, 0);
  sqlite3_reset(read);
  const auto total = static_cast<std::int64_t>(std::size(kMigrations));
  if (version > total) {
    throw std::runtime_error("sqlite: the database was made by a newer service (schema " +
                             std::to_string(version) + ")");
  }
  // The version is the index of the next step: with two steps, version 0 runs both and version 1
  // only the second. Steps may therefore be appended, but not reordered or removed. They commit
  // together with the new version or not at all.
  for (std::int64_t next = version; next < total; ++next) c.exec(kMigrations[next]);
  if (version < total) {
    c.exec("DELETE FROM schema_version");
    sqlite3_stmt* write = c.statement("INSERT INTO schema_version (version) VALUES (?)");
    c.bind(write, 1, total);
    c.step(write);
  }
  transaction.commit();
}

}  // namespace

SqliteStore::SqliteStore(const std::string& path, int readers)
    : writer_(std::make_unique<Connection>(path)) {
  migrate(*writer_);
  // An in-memory database is private to its connection: the writer serves all.
  if (path != ":memory:") {
    for (int i = 0; i < std::max(1, readers); ++i) {
      readers_.push_back(std::make_unique<Connection>(path));
    }
  }
}

SqliteStore::~SqliteStore() = default;

SqliteStore::Reader SqliteStore::takeReader() {
  // A reader no other call holds, when there is one, else the next in turn:
  // calls never queue behind one another while a reader is free.
  if (readers_.empty()) return {*writer_, std::unique_lock(writer_->mutex)};
  const std::size_t start = nextReader_.fetch_add(1, std::memory_order_relaxed);
  for (std::size_t i = 0; i < readers_.size(); ++i) {
    Connection& c = *readers_[(start + i) % readers_.size()];
    std::unique_lock lock(c.mutex, std::try_to_lock);
    if (lock.owns_lock()) return {c, std::move(lock)};
  }
  Connection& c = *readers_[start % readers_.size()];
  return {c, std::unique_lock(c.mutex)};
}

UploadOutcome SqliteStore::storeUpload(const NewCollection& collection, const DeviceRules& rules,
                                       std::int64_t nowMs) {
  // Group commit: uploads that arrive while a commit is under way wait for
  // it, then the first of them commits them all in one transaction, so a
  // whole batch costs one sync of the disk. Each is still checked on its
  // own, in order, and none is answered before its batch is durable.
  PendingUpload mine{&collection, &rules, nowMs};
  std::unique_lock lock(pendingMutex_);
  pending_.push_back(&mine);
  while (!mine.done) {
    if (committing_) {
      batchDone_.wait(lock);
      continue;
    }
    committing_ = true;
    std::vector<PendingUpload*> batch;
    batch.swap(pending_);
    lock.unlock();
    commitBatch(batch);
    lock.lock();
    for (PendingUpload* upload : batch) upload->done = true;
    committing_ = false;
    batchDone_.notify_all();
  }
  if (mine.error) std::rethrow_exception(mine.error);
  return mine.outcome;
}

void SqliteStore::commitBatch(const std::vector<PendingUpload*>& batch) {
  Connection& c = *writer_;
  std::lock_guard lock(c.mutex);
  try {
    Transaction transaction(c);
    for (PendingUpload* upload : batch) upload->outcome = storeOne(*upload->collection, *upload->rules, upload->nowMs);
    transaction.commit();
  } catch (...) {
    // Nothing of the batch is kept: every upload in it hears the failure.
    for (PendingUpload* upload : batch) upload->error = std::current_exception();
  }
}

UploadOutcome SqliteStore::storeOne(const NewCollection& collection, const DeviceRules& rules, std::int64_t nowMs) {
  Connection& c = *writer_;

  sqlite3_stmt* blocked = c.statement("SELECT blocked FROM devices WHERE device_key = ?");
  c.bind(blocked, 1, collection.deviceKey);
  if (c.step(blocked) && sqlite3_column_int64(blocked, 0) != 0) return {UploadVerdict::Blocked, 0};

  // Both reads walk the (device_key, created_ms) index: the newest upload,
  // and the last day's uploads up to the limit, never the whole history.
  sqlite3_stmt* newest = c.statement(
      "SELECT created_ms FROM collections WHERE device_key = ? ORDER BY created_ms DESC LIMIT 1");
  c.bind(newest, 1, collection.deviceKey);
  const bool hasLast = c.step(newest);
  const std::int64_t last = hasLast ? sqlite3_column_int64(newest, 0) : 0;
  sqlite3_reset(newest);
  std::int64_t lastDay = 0;
  if (rules.dailyLimit > 0) {
    sqlite3_stmt* recent = c.statement(
        "SELECT COUNT(*) FROM (SELECT 1 FROM collections WHERE device_key = ? AND created_ms > ? LIMIT ?)");
    c.bind(recent, 1, collection.deviceKey);
    c.bind(recent, 2, nowMs - kDayMs);
    c.bind(recent, 3, rules.dailyLimit);
    c.step(recent);
    lastDay = sqlite3_column_int64(recent, 0);
    sqlite3_reset(recent);
  }

  if (rules.dailyLimit > 0 && lastDay >= rules.dailyLimit) return {UploadVerdict::OverDailyLimit, 0};
  // Request threads read the clock before they queue for the database, so
  // the last upload may look a little newer than now; never ask for more
  // than the full wait.
  if (rules.waitMs > 0 && hasLast && nowMs - last < rules.waitMs) {
    return {UploadVerdict::TooSoon, std::min(rules.waitMs, rules.waitMs - (nowMs - last))};
  }

  sqlite3_stmt* insert = c.statement(
      "INSERT OR IGNORE INTO collections (code, name, scales, routines, device_key, created_ms)"
      " VALUES (?, ?, ?, ?, ?, ?)");
  c.bind(insert, 1, collection.code);
  c.bind(insert, 2, collection.name);
  c.bind(insert, 3, collection.scales);
  c.bind(insert, 4, collection.routines);
  c.bind(insert, 5, collection.deviceKey);
  c.bind(insert, 6, nowMs);
  c.step(insert);
  if (sqlite3_changes(c.db) == 0) return {UploadVerdict::CodeTaken, 0};

  sqlite3_stmt* device = c.statement("INSERT OR IGNORE INTO devices (device_key) VALUES (?)");
  c.bind(device, 1, collection.deviceKey);
  c.step(device);
  return {UploadVerdict::Stored, 0};
}

std::optional<StoredCollection> SqliteStore::findCollection(const std::string& code) {
  const Reader reader = takeReader();
  Connection& c = reader.connection;
  sqlite3_stmt* find =
      c.statement("SELECT name, scales, routines, created_ms FROM collections WHERE code = ?");
  c.bind(find, 1, code);
  if (!c.step(find)) return std::nullopt;
  StoredCollection found{columnText(find, 0), columnText(find, 1), columnText(find, 2),
                         sqlite3_column_int64(find, 3)};
  sqlite3_reset(find);
  return found;
}

bool SqliteStore::deleteCollection(const std::string& code, std::int64_t nowMs) {
  Connection& c = *writer_;
  std::lock_guard lock(c.mutex);
  Transaction transaction(c);
  sqlite3_stmt* remove = c.statement("DELETE FROM collections WHERE code = ?");
  c.bind(remove, 1, code);
  c.step(remove);
  // Nothing was deleted, so the transaction rolls back and no note is written.
  if (sqlite3_changes(c.db) == 0) return false;
  // The note shares the transaction with the delete, so a deletion cannot be committed without the
  // caches being able to learn of it.
  sqlite3_stmt* note = c.statement("INSERT INTO deletions (code, deleted_ms) VALUES (?, ?)");
  c.bind(note, 1, code);
  c.bind(note, 2, nowMs);
  c.step(note);
  // A day is far longer than any instance takes to read the note.
  sqlite3_stmt* prune = c.statement("DELETE FROM deletions WHERE deleted_ms < ?");
  c.bind(prune, 1, nowMs - kDayMs);
  c.step(prune);
  transaction.commit();
  return true;
}

std::vector<std::string> SqliteStore::deletedSince(std::int64_t& cursor) {
  const Reader reader = takeReader();
  Connection& c = reader.connection;
  std::vector<std::string> codes;
  if (cursor < 0) {
    sqlite3_stmt* latest = c.statement("SELECT COALESCE(MAX(id), 0) FROM deletions");
    c.step(latest);
    cursor = sqlite3_column_int64(latest, 0);
    sqlite3_reset(latest);
    return codes;
  }
  sqlite3_stmt* since = c.statement("SELECT id, code FROM deletions WHERE id > ? ORDER BY id");
  c.bind(since, 1, cursor);
  while (c.step(since)) {
    cursor = sqlite3_column_int64(since, 0);
    codes.push_back(columnText(since, 1));
  }
  return codes;
}

void SqliteStore::setDeviceBlocked(const std::string& deviceKey, bool blocked) {
  Connection& c = *writer_;
  std::lock_guard lock(c.mutex);
  // Creates the row if the device has not uploaded yet, so a device can be blocked in advance. The
  // numbered ?2 is used twice but bound once.
  sqlite3_stmt* upsert = c.statement(
      "INSERT INTO devices (device_key, blocked) VALUES (?1, ?2)"
      " ON CONFLICT (device_key) DO UPDATE SET blocked = ?2");
  c.bind(upsert, 1, deviceKey);
  c.bind(upsert, 2, std::int64_t{blocked ? 1 : 0});
  c.step(upsert);
}

StoreStats SqliteStore::stats(std::int64_t nowMs) {
  Connection& c = *writer_;
  std::lock_guard lock(c.mutex);
  // One statement gathers all four counts, so they describe the same moment.
  sqlite3_stmt* query = c.statement(
      "SELECT (SELECT COUNT(*) FROM collections),"
      " (SELECT COUNT(*) FROM collections WHERE created_ms > ?),"
      " (SELECT COUNT(*) FROM devices), (SELECT COUNT(*) FROM devices WHERE blocked <> 0)");
  c.bind(query, 1, nowMs - kDayMs);
  c.step(query);
  StoreStats stats{sqlite3_column_int64(query, 0), sqlite3_column_int64(query, 1),
                   sqlite3_column_int64(query, 2), sqlite3_column_int64(query, 3)};
  sqlite3_reset(query);
  return stats;
}

}  // namespace trillora
