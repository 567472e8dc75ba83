// The service on loopback, spoken to over HTTP as the app speaks to it.
#include "share_answers.h"
#include "share_roundtrip.h"
#include "share_test_support.h"
#include "sqlite_store.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace trillora {
namespace {

std::filesystem::path freshDatabase(const std::string& name) {
  const auto path = std::filesystem::temp_directory_path() / ("trillora-" + name + "-" + std::to_string(::getpid()) + ".db");
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
  return path;
}

TEST(ShareHttp, TwoHundredCollectionsRoundTripOnSqlite) {
  SqliteStore store(freshDatabase("roundtrip").string(), 4);
  test::expectRoundTrips(store, 200, 20240501);
}

TEST(ShareHttp, BadInputGetsAClearAnswerAndTheServiceKeepsServing) {
  SqliteStore store(":memory:", 1);
  test::RunningService service(store, test::openSettings());
  const std::string scales = nlohmann::json::array({test::scaleRecord("up", {0, 2})}).dump();
  std::string manyFields = "CollectionName=a";
  for (int i = 0; i < 100000; ++i) manyFields += "&f=1";
  std::string wrongHash = test::uploadBody("Mine", scales, "", "d");
  wrongHash[wrongHash.find("&Hash=") + 6] ^= 1;

  const struct {
    std::string what;
    std::string body;
    std::string answer;
  } cases[] = {
      {"10 MB body", std::string(10'000'000, 'a'), refusalAnswer(Refusal::TooLarge)},
      {"100 000 fields", manyFields, refusalAnswer(Refusal::MalformedForm)},
      {"invalid escape", "CollectionName=%G1&Scales=&Routines=&Hash=0&Gash=d", refusalAnswer(Refusal::BadEncoding)},
      {"NUL byte", std::string("CollectionName=a\0b&Scales=&Routines=&Hash=0&Gash=d", 50), refusalAnswer(Refusal::BadEncoding)},
      {"wrong Hash", wrongHash, refusalAnswer(Refusal::HashMismatch)},
      {"asterisk", test::uploadBody("Mine", "[{\"name\":\"a*\"}]", "", "d"), refusalAnswer(Refusal::AsteriskFound)},
      {"JSON bomb", test::uploadBody("Mine", std::string(100000, '[') + std::string(100000, ']'), "", "d"),
       refusalAnswer(Refusal::BadScales)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(service.upload(c.body), c.answer) << c.what;
    EXPECT_EQ(service.client().Get("/healthz")->body, "ok") << "after " << c.what;
  }
  // Past 16 MiB the service answers at once and closes the connection, so
  // the sender may see its write cut off instead; either way it goes on.
  const std::string huge = service.upload(std::string(40'000'000, 'a'));
  EXPECT_TRUE(huge == refusalAnswer(Refusal::TooLarge) || huge == "transport failure") << huge;
  EXPECT_TRUE(service.upload(test::uploadBody("Mine", scales, "", "d")).starts_with("Success: "));
}

TEST(ShareHttp, AppHeadersAndOtherMethodsAreAnsweredPlainly) {
  SqliteStore store(":memory:", 1);
  test::RunningService service(store, test::openSettings());
  auto client = service.client();
  auto put = client.Put("/addroutine.php", "x", "text/plain");
  ASSERT_TRUE(put);
  EXPECT_EQ(put->body, refusalAnswer(Refusal::WrongMethod));
  auto page = client.Get("/mysharecode.php?code=ABCD2345EF&collection=Mine");
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->has_header("Content-Security-Policy"));
  EXPECT_EQ(client.Get("/healthz")->body, "ok");
}

TEST(ShareHttp, TrustsTheClientAddressOnlyFromTheConfiguredProxy) {
  SqliteStore store(":memory:", 1);
  auto settings = test::openSettings();
  settings.downloadBucket = {2, 0.001};
  settings.trustedProxies = {"127.0.0.1"};
  test::RunningService service(store, settings);
  auto client = service.client();
  auto ask = [&](const std::string& address) {
    return client.Get("/extractroutine.php?Token=ABCDEFGHJK", {{"X-Real-IP", address}})->body;
  };
  EXPECT_EQ(ask("203.0.113.1"), refusalAnswer(Refusal::UnknownCode));
  EXPECT_EQ(ask("203.0.113.1"), refusalAnswer(Refusal::UnknownCode));
  EXPECT_EQ(ask("203.0.113.1"), refusalAnswer(Refusal::TooManyRequests));
  EXPECT_EQ(ask("203.0.113.2"), refusalAnswer(Refusal::UnknownCode));

  // Without the setting the header is ignored: all share the peer's bucket.
  settings.trustedProxies.clear();
  SqliteStore other(":memory:", 1);
  test::RunningService direct(other, settings);
  auto c = direct.client();
  for (const char* address : {"a", "b"}) {
    EXPECT_EQ(c.Get("/extractroutine.php?Token=ABCDEFGHJK", {{"X-Real-IP", address}})->body,
              refusalAnswer(Refusal::UnknownCode));
  }
  EXPECT_EQ(c.Get("/extractroutine.php?Token=ABCDEFGHJK", {{"X-Real-IP", "c"}})->body,
            refusalAnswer(Refusal::TooManyRequests));
}

}  // namespace
}  // namespace trillora
