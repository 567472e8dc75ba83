// The PostgreSQL store against a real, throw-away PostgreSQL server (started
// by run_with_postgres.sh through pg_virtualenv; the connection comes from
// the PG* environment). Several service instances share one database.
#include "postgres_store.h"
#include "share_answers.h"
#include "share_roundtrip.h"
#include "share_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

namespace trillora {
namespace {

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
  auto second = open();
  EXPECT_EQ(second->findCollection("NOSUCHCODE"), std::nullopt);
}

TEST_F(PostgresTest, BucketsHoldAcrossInstances) {
  auto storeA = open();
  auto storeB = open();
  auto settings = test::openSettings();
  settings.downloadBucket = {5, 0.001};
  ShareService a(*storeA, settings), b(*storeB, settings);
  const std::string address = unique("198.51.100.7");
  int served = 0;
  for (int i = 0; i < 20; ++i) {
    ShareService& instance = i % 2 ? b : a;
    const auto answer = instance.handle({"GET", "/extractroutine.php?Token=ABCDEFGHJK", "", false, address}).body;
    if (answer == refusalAnswer(Refusal::UnknownCode)) ++served;
    else EXPECT_EQ(answer, refusalAnswer(Refusal::TooManyRequests));
  }
  EXPECT_EQ(served, 5);
}

TEST_F(PostgresTest, OneDeviceGetsOneUploadThroughManyInstancesAtOnce) {
  auto settings = test::openSettings();
  settings.device = {30'000, 0};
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
      const auto answer = services[i % 4]->handle({"POST", "/addroutine.php", body, false, "10.1.1." + std::to_string(i)}).body;
      if (answer.starts_with("Success: ")) ++successes;
      else if (answer.starts_with("Error: 0x0 ")) ++waits;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(successes, 1);
  EXPECT_EQ(waits, 15);
}

TEST_F(PostgresTest, BlockingReachesEveryInstance) {
  auto storeA = open();
  auto storeB = open();
  auto settings = test::openSettings();
  ShareService b(*storeB, settings);
  const std::string device = unique("pest");
  storeA->setDeviceBlocked(ShareService::deviceKey(device), true);
  const std::string scales = nlohmann::json::array({test::scaleRecord("up", {0})}).dump();
  EXPECT_EQ(b.handle({"POST", "/addroutine.php", test::uploadBody("x", scales, "", device), false, "1.1.1.1"}).body,
            "Error: 0xb");
  EXPECT_GE(storeB->stats(systemClockMs()).blockedDevices, 1);
}

}  // namespace
}  // namespace trillora
