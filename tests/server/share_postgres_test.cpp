// The PostgreSQL store against a real, throw-away PostgreSQL server (started
// by run_with_postgres.sh through pg_virtualenv; the connection comes from
// the PG* environment). Several service instances share one database.
#include "call_deadline.h"
#include "postgres_store.h"
#include "share_answers.h"
#include "share_roundtrip.h"
#include "share_service.h"

#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace trillora {
namespace {

// Runs the PostgreSQL store, alone or under ShareService, against a live server, to show that
// limits, blocks and deletions hold for all instances on one database. SetUp skips a test when the
// environment names no server, and open gives each caller a store with its own pool. Rows outlast
// a test, so unique puts the test's name and the process id into devices, addresses and bucket
// keys. scalar and serviceBackends look in from outside on connections of their own. The tests
// must not run in parallel on one database, as some end or count its sessions.
class PostgresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* missing = std::getenv("TRILLORA_PG_MISSING")) {
      GTEST_SKIP() << "PostgreSQL is not installed (" << missing
                   << "); install postgresql and postgresql-common to run these tests";
    }
    if (!std::getenv("PGHOST")) GTEST_SKIP() << "no PostgreSQL server given (PGHOST unset)";
  }
  static std::unique_ptr<PostgresStore> open() { return std::make_unique<PostgresStore>("postgresql://", 4); }
  std::string unique(const std::string& what) const {
    return what + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
           std::to_string(::getpid());
  }
};

TEST_F(PostgresTest, TwoHundredCollectionsRoundTrip) {
  auto store = open();
  test::expectRoundTrips(*store, 200, 20240502);
}

TEST_F(PostgresTest, SchemaIsCreatedOnceAndReopenedByLaterInstances) {
  auto first = open();
  // Opened while the first is still there: it has to accept the tables it finds, and the lookup
  // shows that it can use them.
  auto second = open();
  EXPECT_EQ(second->findCollection("NOSUCHCODE"), std::nullopt);
}

TEST_F(PostgresTest, UploadBucketsHoldAcrossInstances) {
  auto storeA = open();
  auto storeB = open();
  auto settings = test::openSettings();
  // Five uploads at once, then 0.1 of one per second, so the next would take ten seconds, longer
  // than the loop is meant to run.
  settings.uploadBucket = {5, 0.1};
  ShareService a(*storeA, settings), b(*storeB, settings);
  const std::string address = unique("198.51.100.7");
  const std::string scales = nlohmann::json::array({test::scaleRecord("up", {0})}).dump();
  int stored = 0;
  for (int i = 0; i < 20; ++i) {
    // Even uploads go to a, odd ones to b. If each instance counted for itself, five would pass in
    // each and ten in all. The device changes every time, so the shared address is the only thing
    // that can run out.
    ShareService& instance = i % 2 ? b : a;
    const auto answer =
        instance.handle({"POST", "/addroutine.php", test::uploadBody("x", scales, "", unique("d") + std::to_string(i)), false, address}).body;
    if (answer.starts_with("Success: ")) ++stored;
    else EXPECT_TRUE(answer.starts_with("Error: 0x0 ")) << answer;
  }
  EXPECT_EQ(stored, 5);
}

// What the database holds and has committed, read on a connection of its own.
std::int64_t scalar(const char* sql) {
  // An empty string leaves host, user and database to the PG* environment.
  PGconn* conn = PQconnectdb("");
  PGresult* result = PQexec(conn, sql);
  // A failed connection or query gives -1, which no COUNT returns. libpq accepts the null result
  // that a dead connection may leave.
  const std::int64_t value = PQresultStatus(result) == PGRES_TUPLES_OK ? std::atoll(PQgetvalue(result, 0, 0)) : -1;
  PQclear(result);
  PQfinish(conn);
  return value;
}

TEST_F(PostgresTest, DownloadsNeverWriteTheDatabase) {
  auto store = open();
  ShareService service(*store, test::openSettings());
  const std::string scales = nlohmann::json::array({test::scaleRecord("up", {0})}).dump();
  const auto uploaded = service.handle({"POST", "/addroutine.php", test::uploadBody("x", scales, "", unique("d")), false, "1.2.3.4"});
  ASSERT_TRUE(uploaded.body.starts_with("Success: "));
  // Counted after the upload, so that any rows it wrote are already included.
  const std::int64_t buckets = scalar("SELECT COUNT(*) FROM buckets");
  for (int i = 0; i < 200; ++i) {
    // Odd requests fetch the stored collection, even ones a code that doesn't exist, so hits and
    // misses are both covered. The number has two digits throughout, which keeps the code at ten
    // characters.
    const std::string token = i % 2 ? uploaded.body.substr(9) : "ABCDEFGH" + std::to_string(10 + i % 90);
    const auto answer = service.handle({"GET", "/extractroutine.php?Token=" + token, "", false, unique("10.9.") + std::to_string(i)});
    EXPECT_TRUE(answer.body.starts_with(i % 2 ? "Success: " : "Error: ***0xe***")) << answer.body;
  }
  // 200 addresses downloaded: not one bucket row more.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM buckets"), buckets);
}

TEST_F(PostgresTest, PooledConnectionsDroppedByTheServerAreRetried) {
  auto store = open();
  ShareService service(*store, test::openSettings());
  const std::string scales = nlohmann::json::array({test::scaleRecord("up", {0})}).dump();
  // A restart of the server ends every session, as this does.
  auto dropAllSessions = [] {
    // Its own session is left out, or the query would cut itself off before answering. At least
    // one other must have been ended, or there was nothing to retry.
    EXPECT_GE(scalar("SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity"
                     " WHERE pid <> pg_backend_pid() AND datname = current_database()"), 1);
    // pg_terminate_backend only sends a signal; the sessions end a little later.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  };
  dropAllSessions();
  EXPECT_EQ(service.handle({"GET", "/healthz", "", false, "1.2.3.4"}).body, "ok");
  // Dropped again before each kind of call, because the one before has just put a working
  // connection back in the pool.
  dropAllSessions();
  const auto uploaded = service.handle({"POST", "/addroutine.php", test::uploadBody("x", scales, "", unique("d")), false, "1.2.3.4"});
  EXPECT_TRUE(uploaded.body.starts_with("Success: ")) << uploaded.body;
  dropAllSessions();
  EXPECT_EQ(store->findCollection("NOSUCHCODE"), std::nullopt);
  dropAllSessions();
  EXPECT_GE(store->stats(systemClockMs()).collections, 1);
}

// The server process behind each of the service's sessions.
std::vector<pid_t> serviceBackends() {
  PGconn* conn = PQconnectdb("");
  // The name filter leaves out this helper's own session, so only those of the stores are listed.
  PGresult* result = PQexec(conn, "SELECT pid FROM pg_stat_activity WHERE application_name = 'trillora-server'"
                                  " AND datname = current_database()");
  std::vector<pid_t> pids;
  // The status is part of the loop condition, so a failed query gives an empty list.
  for (int row = 0; PQresultStatus(result) == PGRES_TUPLES_OK && row < PQntuples(result); ++row) {
    pids.push_back(static_cast<pid_t>(std::atoll(PQgetvalue(result, row, 0))));
  }
  PQclear(result);
  PQfinish(conn);
  return pids;
}

TEST_F(PostgresTest, AServerThatStopsAnsweringFailsTheCallAtTheClientsDeadline) {
  // One connection, a deadline of one second: the server's own
  // statement_timeout cannot fire while its process is stopped.
  PostgresStore store("postgresql://", 1, std::chrono::seconds(1));
  // Makes sure that the store's session exists and answers before it is stopped.
  ASSERT_EQ(store.findCollection("NOSUCHCODE"), std::nullopt);
  const auto backends = serviceBackends();
  // With more than one it wouldn't be known which process serves the store, so nothing is stopped.
  ASSERT_EQ(backends.size(), 1u);
  // SIGSTOP freezes the process but leaves its socket open, so the client meets silence and not an
  // error. It needs a server on this machine and the right to signal it.
  ASSERT_EQ(::kill(backends[0], SIGSTOP), 0) << "cannot stop the session's server process";
  try {
    store.findCollection("NOSUCHCODE");
    // Records a failure without throwing, so the catch below doesn't swallow it.
    ADD_FAILURE() << "a stopped server answered";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("no answer within 1000 ms"), std::string::npos) << error.what();
  }
  ::kill(backends[0], SIGCONT);
  // The connection left mid-statement is not used again: the next call
  // connects afresh and is answered.
  EXPECT_EQ(store.findCollection("NOSUCHCODE"), std::nullopt);
  EXPECT_GE(store.stats(systemClockMs()).collections, 0);
  const auto fresh = serviceBackends();
  ASSERT_EQ(fresh.size(), 1u);
  // Another process id proves that the old connection was replaced and not merely resumed.
  EXPECT_NE(fresh[0], backends[0]);

  // A request whose answer is already overdue sends nothing, and the
  // connection stays as it was.
  {
    // Applies to calls made while it is in scope, hence the braces: the lookup after them works
    // again.
    const CallDeadline overdue(CallDeadline::Clock::now() - std::chrono::milliseconds(1));
    EXPECT_THROW(store.findCollection("NOSUCHCODE"), std::runtime_error);
  }
  EXPECT_EQ(store.findCollection("NOSUCHCODE"), std::nullopt);
  // The same process as before, so failing early didn't cost the connection.
  EXPECT_EQ(serviceBackends(), fresh);
}

TEST_F(PostgresTest, BucketRowsStayWithinTheirBoundAndTheBusiestAreKept) {
  PostgresStore store("postgresql://", 1, std::chrono::seconds(5), /*maxBucketRows=*/64);
  const std::int64_t now = systemClockMs();
  // Five a day: one comes back every 17 280 seconds, so nothing refills during the test.
  const BucketRule daily{5, 5.0 / 86400};
  const std::string busy = unique("busy");
  // Uses up all five, which makes this the row that must not be lost.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(store.admit({{busy, daily, 1}}, now).admitted);
  // The 300 single keys far exceed the 64 rows and are dated no earlier than the busy one, so a
  // sweep that simply dropped the oldest would lose it.
  for (int i = 0; i < 300; ++i) store.admit({{unique("one-off:") + std::to_string(i), daily, 1}}, now + i);
  EXPECT_LE(scalar("SELECT COUNT(*) FROM buckets"), 64 + 4) << "the bound, and what came since the last sweep";
  // One second returns about 0.00006 of an upload, so a remembered bucket still refuses. A
  // forgotten one would begin anew with five and admit.
  EXPECT_FALSE(store.admit({{busy, daily, 1}}, now + 1000).admitted) << "the full bucket was forgotten";
}

TEST_F(PostgresTest, DeletionsReachEveryInstancesCache) {
  auto storeA = open();
  auto storeB = open();
  auto settings = test::openSettings();
  ShareService a(*storeA, settings), b(*storeB, settings);
  const std::string scales = nlohmann::json::array({test::scaleRecord("up", {0})}).dump();
  const auto uploaded = a.handle({"POST", "/addroutine.php", test::uploadBody("x", scales, "", unique("d")), false, "1.2.3.4"});
  ASSERT_TRUE(uploaded.body.starts_with("Success: "));
  const std::string code = uploaded.body.substr(9);
  const HttpExchangeRequest fetch{"GET", "/extractroutine.php?Token=" + code, "", false, "5.6.7.8"};
  // Brings the collection into b's cache, without which the stale answer below couldn't occur.
  ASSERT_TRUE(b.handle(fetch).body.starts_with("Success: "));
  // Deleted through the store of a, so b isn't told: the database is all that the two have in
  // common.
  EXPECT_TRUE(storeA->deleteCollection(code, systemClockMs()));
  EXPECT_TRUE(b.handle(fetch).body.starts_with("Success: ")) << "still cached until b hears of it";
  b.forgetDeletedCodes();
  EXPECT_EQ(b.handle(fetch).body, refusalAnswer(Refusal::UnknownCode));
}

TEST_F(PostgresTest, OneDeviceGetsOneUploadThroughManyInstancesAtOnce) {
  auto settings = test::openSettings();
  settings.device = {30'000, 0};
  // Declared before the services, which refer to them, and therefore destroyed after them.
  std::vector<std::unique_ptr<PostgresStore>> stores;
  std::vector<std::unique_ptr<ShareService>> services;
  for (int i = 0; i < 4; ++i) {
    stores.push_back(open());
    services.push_back(std::make_unique<ShareService>(*stores.back(), settings));
  }
  const std::string scales = nlohmann::json::array({test::scaleRecord("up", {0})}).dump();
  const std::string body = test::uploadBody("Race", scales, "", unique("device"));
  std::atomic<int> successes{0}, waits{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i) {
    threads.emplace_back([&, i] {
      // Four threads for each of the four instances, all with the same device but each with its
      // own address, so that only the device rule can turn them away.
      const auto answer = services[i % 4]->handle({"POST", "/addroutine.php", body, false, "10.1.1." + std::to_string(i)}).body;
      if (answer.starts_with("Success: ")) ++successes;
      else if (answer.starts_with("Error: 0x0 ")) ++waits;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(successes, 1);
  // Together with the one success this accounts for all 16: the losers are told to wait and none
  // fails with another error.
  EXPECT_EQ(waits, 15);
}

TEST_F(PostgresTest, BlockingReachesEveryInstance) {
  auto storeA = open();
  auto storeB = open();
  auto settings = test::openSettings();
  ShareService b(*storeB, settings);
  const std::string device = unique("pest");
  // Blocked under the key that ShareService derives from the device, not under the name that the
  // upload carries.
  storeA->setDeviceBlocked(ShareService::deviceKey(device), true);
  const std::string scales = nlohmann::json::array({test::scaleRecord("up", {0})}).dump();
  EXPECT_EQ(b.handle({"POST", "/addroutine.php", test::uploadBody("x", scales, "", device), false, "1.1.1.1"}).body,
            "Error: 0xb");
  // At least one, since blocks set by earlier runs may still be in the database.
  EXPECT_GE(storeB->stats(systemClockMs()).blockedDevices, 1);
}

}  // namespace
}  // namespace trillora
