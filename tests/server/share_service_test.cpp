// The request handler on its own, with a clock the test moves: the answers,
// the per-device rules and the per-address buckets.
#include "digest.h"

// The service keeps its own digests: it is a program apart from the app.
using namespace trillora::share;
#include "access_log.h"
#include "answer_cache.h"
#include "share_answers.h"
#include "share_service.h"
#include "share_test_support.h"
#include "sqlite_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace trillora {
namespace {

using test::uploadBody;

// Shared fixture: one in-memory store, one set of settings and one clock per test. The service is
// built only on the first request, so a test can change settings_ first. A test that changes them
// after a request calls service_.reset(), which makes the next request build a new service while
// store_ keeps its rows.
class ShareServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { settings_ = test::openSettings(); }

  // The lambda captures this and reads now_ on each call, so adding to now_ moves the service's
  // time without rebuilding it.
  ShareService& service() {
    if (!service_) service_ = std::make_unique<ShareService>(store_, settings_, [this] { return now_; });
    return *service_;
  }

  // Returns only the body, because the upload protocol puts both success and refusal there. Tests
  // that need the status or headers call handle() directly.
  std::string post(const std::string& body, const std::string& address = "10.0.0.1") {
    return service().handle({"POST", "/addroutine.php", body, false, address}).body;
  }
  std::string get(const std::string& target, const std::string& address = "10.0.0.1") {
    return service().handle({"GET", target, "", false, address}).body;
  }
  // The content is the same each time; only device and address vary. Repeated calls therefore
  // exercise the limits, not the content checks.
  std::string uploadOne(const std::string& device = "device-1", const std::string& address = "10.0.0.1") {
    return post(uploadBody("My Collection", scales_, "", device), address);
  }

  // Declared before service_, so it is destroyed after the service that uses it, and it survives
  // service_.reset().
  SqliteStore store_{":memory:", 1};
  ServiceSettings settings_;
  std::unique_ptr<ShareService> service_;
  // Milliseconds since the Unix epoch. The upload day expected in the first test's download answer
  // follows from this value, so changing one means changing the other.
  std::int64_t now_ = 1'700'000'000'000;
  // Kept as dumped JSON text rather than a JSON value, because the download must return exactly
  // the bytes that were uploaded.
  std::string scales_ = nlohmann::json::array({test::scaleRecord("up", {0, 2, 4})}).dump();
};

// Round trip through both endpoints. The name and the routine contain &, # and spaces, which have
// a meaning in a form body, so the test also covers encoding on the way in and decoding before
// storage.
TEST_F(ShareServiceTest, UploadedCollectionComesBackInTheDownloadForm) {
  const std::string routines = nlohmann::json::array({test::routineRecord("Warm & up", 3)}).dump();
  const std::string answer = post(uploadBody("Rock & Roll #1", scales_, routines, "d"));
  ASSERT_TRUE(answer.starts_with("Success: ")) << answer;
  // "Success: " is 9 characters long, so substr(9) leaves the code. The assertion above must come
  // first: substr throws if the answer is shorter than 9.
  const std::string code = answer.substr(9);
  EXPECT_EQ(code.size(), 10u);

  // Each field is wrapped in three asterisks, so two neighbours are six apart. This is why an
  // asterisk inside an uploaded value would make the answer ambiguous.
  const std::string expected =
      "Success: ***Rock & Roll #1******" + scales_ + "******" + routines + "******2023-11-14***";
  EXPECT_EQ(get("/extractroutine.php?Token=" + code), expected);
  // A code typed in lower case must find the same collection. The cast to unsigned char is needed
  // because tolower is undefined for negative char values.
  std::string lower = code;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(get("/extractroutine.php?Token=" + lower), expected);
}

// A missing part must stay as an empty field instead of vanishing, or the later fields would
// shift. The order is name, scales, routines, day, so index 1 is empty for routines only and index
// 2 for scales only.
TEST_F(ShareServiceTest, ScalesOnlyAndRoutinesOnlyKeepTheEmptyField) {
  const std::string routines = nlohmann::json::array({test::routineRecord("r", 1)}).dump();
  const std::string scalesOnly = post(uploadBody("S", scales_, "", "a"));
  const std::string routinesOnly = post(uploadBody("R", "", routines, "b"));
  EXPECT_EQ(test::shareFields(get("/extractroutine.php?Token=" + scalesOnly.substr(9)))[2], "");
  const auto fields = test::shareFields(get("/extractroutine.php?Token=" + routinesOnly.substr(9)));
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[1], "");
  EXPECT_EQ(fields[2], routines);
}

// Each row is meant to break one rule, and the rows also pin the order of checks: the %ZZ row
// carries a useless hash too, yet must be answered as bad encoding.
TEST_F(ShareServiceTest, RefusesEachBadUploadWithItsOwnCode) {
  const std::string good = uploadBody("Mine", scales_, "", "d");
  std::string wrongHash = good;
  // "&Hash=" is 6 characters, so this is the first digit of the digest. Flipping its lowest bit
  // changes it whatever it was, for example '4' becomes '5'.
  wrongHash[good.find("&Hash=") + 6] ^= 1;
  // The digest covers the encoded text: a digest of the raw text is wrong.
  const std::string rawDigest = "CollectionName=Mine&Scales=" + scales_ + "&Routines=";
  // Keeps the encoded fields of the good body and swaps only the digest, so nothing but the hash
  // can cause the refusal.
  const std::string hashOfRaw = good.substr(0, good.find("&Hash=") + 6) + md5Hex(rawDigest) + "&Gash=d";
  const std::string asteriskScales = nlohmann::json::array({test::scaleRecord("up", {0})}).dump();
  std::string withAsterisk = asteriskScales;
  // The replacement has the same length and leaves the JSON valid. uploadBody then computes the
  // digest over the changed text, so the hash passes and the asterisk itself is what gets refused.
  withAsterisk.replace(withAsterisk.find("up"), 2, "u*");
  // 100 000 empty objects: a 900 KB body, refused by its record count.
  std::string empties = "[{}";
  // Starts from one object and adds 99,999 more. That is 3 + 299,997 + 1 = 300,001 raw bytes, and
  // about three times as many once each is percent-encoded.
  for (int i = 1; i < 100'000; ++i) empties += ",{}";
  empties += "]";
  // Empty text and an empty array both count as no content, so "[]" twice is an empty collection
  // and not bad scales. The 5000 nested brackets check that deep nesting ends in a refusal rather
  // than exhausting the parser.
  const struct {
    std::string body;
    Refusal refusal;
  } cases[] = {
      {wrongHash, Refusal::HashMismatch},
      {hashOfRaw, Refusal::HashMismatch},
      {uploadBody("Mine", withAsterisk, "", "d"), Refusal::AsteriskFound},
      {uploadBody("Mine*", scales_, "", "d"), Refusal::AsteriskFound},
      {uploadBody("<script>", scales_, "", "d"), Refusal::BadCollectionName},
      {uploadBody("", scales_, "", "d"), Refusal::BadCollectionName},
      {uploadBody("Mine", "[{\"name\":\"x\"}]", "", "d"), Refusal::BadScales},
      {uploadBody("Mine", "", "[{}]", "d"), Refusal::BadRoutines},
      {uploadBody("Mine", "", "", "d"), Refusal::EmptyCollection},
      {uploadBody("Mine", "[]", "[]", "d"), Refusal::EmptyCollection},
      {uploadBody("Mine", std::string(5000, '[') + std::string(5000, ']'), "", "d"), Refusal::BadScales},
      {uploadBody("Mine", "", empties, "d"), Refusal::TooLarge},
      {"CollectionName=Mine", Refusal::MalformedForm},
      {"CollectionName=%ZZ&Scales=&Routines=&Hash=0&Gash=d", Refusal::BadEncoding},
      {std::string(settings_.maxBodyBytes + 1, 'a'), Refusal::TooLarge},
  };
  // The message shows only the first 100 characters, since some of these bodies are very large.
  for (const auto& c : cases) {
    EXPECT_EQ(post(c.body), refusalAnswer(c.refusal)) << c.body.substr(0, 100);
  }
  // Called directly because post() drops the status. An oversized body is also refused at the HTTP
  // level, not just in the text.
  EXPECT_EQ(service().handle({"POST", "/addroutine.php", std::string(settings_.maxBodyBytes + 1, 'a'), false, "1.2.3.4"}).status,
            413);
  // None of those was stored, so the device may still upload at once.
  settings_.device.waitMs = 30'000;
  // The new service picks up the 30-second wait, while store_ still holds anything recorded for
  // device "d". Since now_ has not moved, a stored refusal would show up here as a wait.
  service_.reset();
  EXPECT_TRUE(post(good).starts_with("Success: "));
}

// Code 0x0 is left out because its answer carries a number of seconds, and 0xb because it is sent
// without asterisks. The remaining answers must keep the asterisk form and stay within 64 bytes.
TEST_F(ShareServiceTest, RefusalsFitWhatTheAppShows) {
  for (int code = 0x1; code <= 0x14; ++code) {
    if (code == 0xb) continue;
    const std::string answer = refusalAnswer(static_cast<Refusal>(code));
    EXPECT_TRUE(answer.starts_with("Error: ***0x")) << answer;
    EXPECT_LE(answer.size(), 64u) << answer;
    EXPECT_FALSE(answer.starts_with("Error: 0x0")) << answer;
  }
}

// Refused attempts must not restart the wait: it is measured from the stored upload throughout,
// however often the device tries.
TEST_F(ShareServiceTest, OneDeviceWaitsBetweenUploadsWithTheRightSeconds) {
  settings_.device.waitMs = 30'000;
  ASSERT_TRUE(uploadOne().starts_with("Success: "));
  const std::int64_t start = now_;
  // 1000 attempts spread over the next minute.
  for (int i = 1; i < 1000; ++i) {
    now_ = start + i * 60;
    // The seconds are rounded up, so the answer never says 0 while a wait remains. At i = 1,
    // 29,940 ms are left and the answer is 30; at i = 484, 960 ms are left and it is 1; at i = 500
    // nothing is left and the upload succeeds.
    const std::int64_t left = 30'000 - (now_ - start);
    const std::string answer = uploadOne();
    if (left > 0) {
      EXPECT_EQ(answer, "Error: 0x0 " + std::to_string((left + 999) / 1000)) << i;
    } else {
      // The loop must stop at the first success, because that upload starts a new wait and start
      // no longer describes it.
      EXPECT_TRUE(answer.starts_with("Success: ")) << i;
      break;
    }
  }
  // A single-digit wait ends the body.
  now_ = start + 100'000;
  ASSERT_TRUE(uploadOne("device-2").starts_with("Success: "));
  // 30,000 - 23,000 leaves 7,000 ms, hence the 7 below.
  now_ += 23'000;
  EXPECT_EQ(uploadOne("device-2"), "Error: 0x0 7");
}

TEST_F(ShareServiceTest, DailyLimitAndBlockedDevicesAnswer0xb) {
  // A wait of 0 leaves only the limit of 3 uploads a day in force, so the clock can stand still
  // for the first four uploads.
  settings_.device = {0, 3};
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(uploadOne().starts_with("Success: ")) << i;
  EXPECT_EQ(uploadOne(), "Error: 0xb");
  // One millisecond more than the 86,400,000 in a day, so the three earlier uploads fall just
  // outside the window.
  now_ += 86'400'001;  // a day later the oldest uploads no longer count
  EXPECT_TRUE(uploadOne().starts_with("Success: "));

  // The store knows devices by deviceKey, not by the identifier the client sends. The block works
  // before the device has uploaded anything, and lifting it takes effect without a new service.
  // The three refused attempts do not use up the daily limit of 3.
  store_.setDeviceBlocked(ShareService::deviceKey("pest"), true);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(uploadOne("pest"), "Error: 0xb");
  store_.setDeviceBlocked(ShareService::deviceKey("pest"), false);
  EXPECT_TRUE(uploadOne("pest").starts_with("Success: "));
}

TEST_F(ShareServiceTest, DownloadGuessesAreCutDownPerAddress) {
  // A burst of 30 and a refill of one per second. The clock advances 10,000 times 1 ms, so at most
  // 30 + 10 requests pass, plus one for rounding.
  settings_.downloadBucket = {30, 1};
  const std::string code = uploadOne().substr(9);
  int served = 0;
  int limited = 0;
  for (int i = 0; i < 10000; ++i) {
    now_ += 1;  // 10 000 guesses in ten seconds
    // Adding i to 10000 keeps five digits, so each guess has the full length of ten. A malformed
    // guess would get another answer and would not test the lookup.
    const std::string answer = get("/extractroutine.php?Token=GUESS" + std::to_string(10000 + i), "10.6.6.6");
    if (answer == refusalAnswer(Refusal::TooManyRequests)) ++limited;
    else if (answer == refusalAnswer(Refusal::UnknownCode)) ++served;
  }
  // Proves that each guess got one of the two expected answers; anything else would be counted in
  // neither.
  EXPECT_EQ(served + limited, 10000);
  EXPECT_LE(served, 30 + 10 + 1);  // the burst, then one a second
  EXPECT_TRUE(get("/extractroutine.php?Token=" + code, "10.7.7.7").starts_with("Success: "));
}

TEST_F(ShareServiceTest, UploadFloodFromOneAddressIsToldToWait) {
  // Two uploads at once, then one every ten seconds. The clock does not move, so the third needs a
  // whole token at 0.1 a second: 1 / 0.1 = 10 seconds. Different devices are used so that the
  // per-device wait cannot be the cause.
  settings_.uploadBucket = {2, 0.1};
  EXPECT_TRUE(uploadOne("a").starts_with("Success: "));
  EXPECT_TRUE(uploadOne("b").starts_with("Success: "));
  EXPECT_EQ(uploadOne("c"), "Error: 0x0 10");
  // The same device succeeds from another address, so the refusal above was charged to the address
  // and left nothing against the device.
  EXPECT_TRUE(uploadOne("c", "10.0.0.2").starts_with("Success: "));
}

TEST_F(ShareServiceTest, AnAddressIsLimitedHoweverManyDevicesItNames) {
  // The device identifier is the client's to choose: each upload below names
  // a new one, and the address's daily allowance still runs out.
  settings_.device = {30'000, 20};
  // Five at once, refilled at five per day. The few seconds that pass in the loop add almost
  // nothing, and a whole token takes 86,400 / 5 = 17,280 seconds, nearly five hours.
  settings_.uploadsPerDay = {5, 5.0 / 86400};
  int stored = 0;
  std::string refusal;
  for (int i = 0; i < 50 && refusal.empty(); ++i) {
    now_ += 1000;
    const std::string answer = uploadOne("fresh-device-" + std::to_string(i), "198.51.100.4");
    if (answer.starts_with("Success: ")) ++stored;
    else refusal = answer;
  }
  EXPECT_EQ(stored, 5);
  EXPECT_EQ(refusal, "Error: 0xb");  // hours to wait: more than the app can show
  EXPECT_TRUE(uploadOne("fresh-device-x", "198.51.100.5").starts_with("Success: "));

  // A day's bytes: big bodies spend it sooner than the count.
  settings_.uploadsPerDay = {0, 0};
  // The refill is about 0.46 bytes a second, under 5 bytes over the ten seconds of the loop, so in
  // effect only the initial 40,000 count.
  settings_.uploadBytesPerDay = {40'000, 40'000.0 / 86400};
  service_.reset();
  const std::string big = nlohmann::json::array({test::scaleRecord(std::string(20, 'b'), std::vector<int>(50, 87))}).dump();
  nlohmann::json many = nlohmann::json::array();
  for (int i = 0; i < 20; ++i) many.push_back(test::scaleRecord("s" + std::to_string(i), std::vector<int>(50, 87)));
  const std::string body = uploadBody("Big", many.dump(), "", "d");
  // Above 5,000 bytes at most seven bodies fit into 40,000, so the ten attempts are sure to reach
  // the limit.
  ASSERT_GT(body.size(), 5'000u);
  int bigStored = 0;
  for (int i = 0; i < 10; ++i) {
    now_ += 1000;
    if (post(uploadBody("Big", many.dump(), "", "big-" + std::to_string(i)), "198.51.100.6").starts_with("Success: ")) ++bigStored;
  }
  EXPECT_EQ(bigStored, static_cast<int>(40'000 / body.size()));
}

// A client usually controls a whole /64 and can change the lower half at will, so the buckets must
// be keyed by the first four groups. The third upload differs only below them and is refused; the
// fourth differs in the fourth group and has a bucket of its own.
TEST_F(ShareServiceTest, AnIpv6Slash64CountsAsOneAddress) {
  settings_.uploadBucket = {2, 0.1};
  settings_.downloadBucket = {3, 0.001};
  EXPECT_TRUE(uploadOne("a", "2001:db8:7:7::1").starts_with("Success: "));
  EXPECT_TRUE(uploadOne("b", "2001:db8:7:7::2").starts_with("Success: "));
  EXPECT_EQ(uploadOne("c", "2001:db8:7:7:ffff::3"), "Error: 0x0 10");
  EXPECT_TRUE(uploadOne("c", "2001:db8:7:8::1").starts_with("Success: "));
  // Three neighbouring addresses empty one download bucket between them, so a fourth one is
  // refused on its first request. Asking for the same unknown code again still costs a token.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(get("/extractroutine.php?Token=ABCDEFGHJK", "2001:db8:9:9::" + std::to_string(i + 1)),
              refusalAnswer(Refusal::UnknownCode));
  }
  EXPECT_EQ(get("/extractroutine.php?Token=ABCDEFGHJK", "2001:db8:9:9::99"), refusalAnswer(Refusal::TooManyRequests));
}

// A store whose database can be taken away, as a PostgreSQL server can.
class UnplugableStore final : public ShareStore {
 public:
  // While set, every store call throws before it reaches inner_. The data stays, so clearing it
  // brings the same collections back.
  bool down = false;
  int admissions = 0;  // calls that would pour into the shared buckets
  // Each override calls check() first and then forwards, so an outage can never leave a half-done
  // change in inner_.
  UploadOutcome storeUpload(const NewCollection& c, const DeviceRules& r, std::int64_t now) override {
    check();
    return inner_.storeUpload(c, r, now);
  }
  std::optional<StoredCollection> findCollection(const std::string& code) override {
    check();
    return inner_.findCollection(code);
  }
  BucketOutcome admit(const std::vector<BucketPour>& pours, std::int64_t now) override {
    check();
    // Counted after check(), so calls that fail because the database is away are not included.
    ++admissions;
    return inner_.admit(pours, now);
  }
  void setDeviceBlocked(const std::string& key, bool blocked) override {
    check();
    inner_.setDeviceBlocked(key, blocked);
  }
  bool deleteCollection(const std::string& code, std::int64_t now) override {
    check();
    return inner_.deleteCollection(code, now);
  }
  // The cursor is passed on by reference for the inner store to advance. When check() throws, it
  // keeps its old value and the next call can start from the same place.
  std::vector<std::string> deletedSince(std::int64_t& cursor) override {
    check();
    return inner_.deletedSince(cursor);
  }
  StoreStats stats(std::int64_t now) override {
    check();
    return inner_.stats(now);
  }

 private:
  void check() const {
    if (down) throw std::runtime_error("database away");
  }
  SqliteStore inner_{":memory:", 1};
};

// The first fetch fills the service's cache; after that the same request must be answered without
// the store. Anything that needs a lookup reports the failure instead of claiming that the code is
// unknown.
TEST(ShareServiceStorage, CachedAnswersAreServedWhileTheDatabaseIsAway) {
  UnplugableStore store;
  ShareService service(store, test::openSettings());
  const std::string scales = nlohmann::json::array({test::scaleRecord("up", {0, 2})}).dump();
  const auto uploaded = service.handle({"POST", "/addroutine.php", uploadBody("Kept", scales, "", "d"), false, "1.1.1.1"});
  ASSERT_TRUE(uploaded.body.starts_with("Success: "));
  const std::string code = uploaded.body.substr(9);
  const HttpExchangeRequest fetch{"GET", "/extractroutine.php?Token=" + code, "", false, "2.2.2.2"};
  const std::string answer = service.handle(fetch).body;
  ASSERT_TRUE(answer.starts_with("Success: "));

  store.down = true;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(service.handle(fetch).body, answer);
  // A well-formed code, because a malformed one would be refused before the store is asked.
  const auto unknown = service.handle({"GET", "/extractroutine.php?Token=ABCDEFGHJK", "", false, "2.2.2.2"});
  EXPECT_EQ(unknown.body, refusalAnswer(Refusal::StorageFailure));
  EXPECT_EQ(unknown.status, 503);
  EXPECT_EQ(service.handle({"GET", "/healthz", "", false, "3.3.3.3"}).status, 503);
  // The exception reaches the caller, so whoever runs this periodically has to expect it and try
  // again later.
  EXPECT_THROW(service.forgetDeletedCodes(), std::runtime_error);
  // The service recovers by itself: the next request uses the store again, with no restart.
  store.down = false;
  EXPECT_EQ(service.handle({"GET", "/healthz", "", false, "3.3.3.3"}).body, "ok");
}

TEST(ShareServiceStorage, OnlyValidUploadsWithinTheMemoryBucketsReachTheDatabase) {
  UnplugableStore store;
  ServiceSettings settings = test::openSettings();
  // This service runs on its default clock, so the refill is made tiny: at a millionth of a token
  // a second none comes back during the test, and exactly two uploads pass.
  settings.uploadBucket = {2, 1e-6};
  ShareService service(store, settings);
  const std::string scales = nlohmann::json::array({test::scaleRecord("up", {0, 2})}).dump();
  int stored = 0;
  for (int i = 0; i < 10; ++i) {
    const auto answer = service.handle({"POST", "/addroutine.php", uploadBody("A", scales, "", "d" + std::to_string(i)), false, "5.5.5.5"});
    stored += answer.body.starts_with("Success: ");
  }
  // Sent from a fresh address and only twice, which its bucket of two allows. The hash check
  // therefore gives the answer, not the rate limit.
  std::string badHash = uploadBody("B", scales, "", "e");
  badHash[badHash.find("&Hash=") + 6] ^= 1;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(service.handle({"POST", "/addroutine.php", badHash, false, "6.6.6.6"}).body, refusalAnswer(Refusal::HashMismatch));
  }
  EXPECT_EQ(stored, 2);
  // Of twelve uploads, eight stop at the memory bucket and two at the hash check. Only the two
  // that are stored may call admit().
  EXPECT_EQ(store.admissions, 2) << "a refusal the memory buckets or the checks give needs no database";

  // The database failing an upload is a protocol answer: status 200, as the app reads only the body.
  store.down = true;
  // Uses an address with a full bucket, so that the request gets as far as the store.
  const auto failed = service.handle({"POST", "/addroutine.php", uploadBody("C", scales, "", "f"), false, "7.7.7.7"});
  EXPECT_EQ(failed.body, refusalAnswer(Refusal::StorageFailure));
  EXPECT_EQ(failed.status, 200);
}

TEST_F(ShareServiceTest, ADeletedCodeIsForgottenByTheAnswerCache) {
  const std::string code = uploadOne().substr(9);
  const std::string target = "/extractroutine.php?Token=" + code;
  // This fetch matters: without a cached answer, the test would pass even if forgetDeletedCodes()
  // did nothing.
  ASSERT_TRUE(get(target).starts_with("Success: "));  // now cached
  EXPECT_TRUE(store_.deleteCollection(code, now_));
  // The second deletion returns false because the collection is already gone.
  EXPECT_FALSE(store_.deleteCollection(code, now_));
  // Deleting in the store alone does not touch the cache. This call asks the store which codes
  // were deleted and drops their answers.
  service().forgetDeletedCodes();
  EXPECT_EQ(get(target), refusalAnswer(Refusal::UnknownCode));
  // Another instance on the same store hears of it as well.
  const std::string other = uploadOne("device-2").substr(9);
  // It has a cache of its own and is never told directly; the deletion goes to the store, and the
  // instance learns of it there. The fetch must precede the deletion so that there is something to
  // forget.
  ShareService second(store_, settings_, [this] { return now_; });
  ASSERT_TRUE(second.handle({"GET", "/extractroutine.php?Token=" + other, "", false, "9.9.9.9"}).body.starts_with("Success: "));
  EXPECT_TRUE(store_.deleteCollection(other, now_));
  second.forgetDeletedCodes();
  EXPECT_EQ(second.handle({"GET", "/extractroutine.php?Token=" + other, "", false, "9.9.9.9"}).body,
            refusalAnswer(Refusal::UnknownCode));
}

TEST_F(ShareServiceTest, DownloadRefusesMalformedAndUnknownCodes) {
  // A broken escape or a repeated Token counts as a malformed code, whereas the upload form has
  // its own refusal for bad encoding. Only the well-formed code in the last row reaches the
  // lookup.
  const struct {
    std::string target;
    Refusal refusal;
  } cases[] = {
      {"/extractroutine.php", Refusal::MalformedCode},
      {"/extractroutine.php?Token=", Refusal::MalformedCode},
      {"/extractroutine.php?Token=SHORT", Refusal::MalformedCode},
      {"/extractroutine.php?Token=ABCD*EFGH", Refusal::MalformedCode},
      {"/extractroutine.php?Token=%ZZ", Refusal::MalformedCode},
      {"/extractroutine.php?Token=ABCDEFGH&Token=ABCDEFGH", Refusal::MalformedCode},
      {"/extractroutine.php?Token=ABCDEFGHJK", Refusal::UnknownCode},
  };
  for (const auto& c : cases) EXPECT_EQ(get(c.target), refusalAnswer(c.refusal)) << c.target;
}

TEST_F(ShareServiceTest, SharePageEscapesEveryValueUnderAStrictPolicy) {
  // The collection name arrives percent-encoded, so the page has to decode it first and escape the
  // result for HTML. The code is given in lower case and must be shown in upper case.
  const auto page = service().handle(
      {"GET", "/mysharecode.php?code=abcd2345ef&collection=%3Cscript%3Ealert(1)%3C%2Fscript%3E", "", false, "1.2.3.4"});
  EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
  EXPECT_NE(page.body.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_EQ(page.body.find("<script>alert"), std::string::npos);
  EXPECT_NE(page.body.find(">ABCD2345EF</p>"), std::string::npos);
  // Stays empty when the header is missing, which makes the starts_with check below fail.
  std::string policy;
  for (const auto& [name, value] : page.headers) {
    if (name == "Content-Security-Policy") policy = value;
  }
  EXPECT_TRUE(policy.starts_with("default-src 'none'"));
  // Without that keyword the browser refuses inline scripts and styles that the policy does not
  // list by hash or nonce.
  EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos);
  EXPECT_EQ(page.body.find("http"), std::string::npos);  // no external requests

  EXPECT_NE(get("/terms/").find("Terms of use"), std::string::npos);
  EXPECT_NE(get("/terms").find("Terms of use"), std::string::npos);
  EXPECT_EQ(get("/healthz"), "ok");
  EXPECT_EQ(get("/nothing"), refusalAnswer(Refusal::NotFound));
  // The path exists but takes only POST, so the answer differs from that for an unknown path.
  EXPECT_EQ(get("/addroutine.php"), refusalAnswer(Refusal::WrongMethod));
}

TEST_F(ShareServiceTest, SharePageShowsOnlyAShareCodeAndWholeCharacters) {
  // Any other text in the code's place gets the incomplete-link page.
  for (const char* code : {"CALL%20555-0100%20NOW", "ABCD2345EF%26collection%3D", "CALLMENOW1", "%3Cb%3E", ""}) {
    // The values are percent-decoded before the check, so a real-looking code followed by an
    // encoded & must fail as a whole. CALLMENOW1 has ten letters and digits and still fails: the
    // right length and plain characters are not enough here.
    const std::string body = get(std::string("/mysharecode.php?code=") + code + "&collection=Mine");
    EXPECT_NE(body.find("This share link is incomplete"), std::string::npos) << code;
    EXPECT_EQ(body.find("id=\"code\""), std::string::npos) << code;
  }
  // A name cut at its limit keeps whole characters; broken bytes show as U+FFFD.
  const std::string name = std::string(63, 'a') + "%C3%A9";
  // Decoded, the name is 63 + 2 = 65 bytes, as é takes two. The limit has no room for both, so the
  // character goes entirely instead of leaving half of it behind.
  std::string body = get("/mysharecode.php?code=ABCD2345EF&collection=" + name);
  EXPECT_NE(body.find("<p class=\"name\">" + std::string(63, 'a') + "</p>"), std::string::npos);
  // FF can never occur in UTF-8, and C3 announces a second byte that does not follow. Each becomes
  // one replacement character. The expected literal is split before the b, which would otherwise
  // be read as another hex digit of \xbd.
  body = get("/mysharecode.php?code=ABCD2345EF&collection=a%FFb%C3");
  EXPECT_NE(body.find("<p class=\"name\">a\xef\xbf\xbd" "b\xef\xbf\xbd</p>"), std::string::npos);
}

TEST(AnswerCache, LargeCollectionsCannotFillTheMemory) {
  // 32 shards of 1 KiB: at most one 600-byte answer per shard, none of 2 KiB.
  AnswerCache cache(10000, 32 * 1024);
  // The 2 KiB answer would fit the total of 32 KiB but not one shard, and the shard's share is
  // what counts. It is not stored at all.
  cache.keep("HUGE000000", std::make_shared<const std::string>(2048, 'x'));
  EXPECT_EQ(cache.find("HUGE000000"), nullptr);
  std::vector<std::string> codes;
  for (int i = 0; i < 1000; ++i) {
    codes.push_back("CODE" + std::to_string(100000 + i));
    // Two answers of 600 bytes exceed the 1,024 of a shard, so each new one pushes out the one
    // before it in the same shard.
    cache.keep(codes.back(), std::make_shared<const std::string>(600, 'x'));
  }
  int kept = 0;
  for (const auto& code : codes) kept += cache.find(code) != nullptr;
  // An upper bound rather than an exact count, since the test does not control which shard a code
  // falls into.
  EXPECT_LE(kept, 32);
  ASSERT_NE(cache.find(codes.back()), nullptr) << "the newest answer is kept";
  EXPECT_EQ(*cache.find(codes.back()), std::string(600, 'x'));
}

TEST(AccessLog, SamplesRoutineAnswersButKeepsEveryUploadAndRefusal) {
  // The process number keeps parallel test runs apart. A file left over from an earlier run is
  // removed first, because its lines would spoil the counts.
  const auto path = std::filesystem::temp_directory_path() / ("trillora-sampled-" + std::to_string(::getpid()) + ".log");
  std::filesystem::remove(path);
  {
    // With a rate of 10, the 100 successful downloads leave 10 lines. The inner block ends the
    // log's life before the file is read, so that no line is still waiting to be written.
    AccessLog log(path.string(), 10);
    for (int i = 0; i < 100; ++i) log.write({"1.2.3.4", "GET", "/extractroutine.php", 200, "success", "", 0, 10, 0.1});
    // These have status 200 like the successes, so the sampling must go by the outcome. Seven is
    // below the rate of 10, so sampling them would lose lines.
    for (int i = 0; i < 7; ++i) log.write({"1.2.3.4", "GET", "/extractroutine.php", 200, "0xe", "", 0, 10, 0.1});
    for (int i = 0; i < 5; ++i) log.write({"1.2.3.4", "POST", "/addroutine.php", 200, "success", "ab", 10, 10, 0.1});
  }
  std::ifstream file(path);
  int downloads = 0, refusals = 0, uploads = 0;
  for (std::string line; std::getline(file, line);) {
    const auto entry = nlohmann::json::parse(line);
    // Uploads are recognised by method first, because their outcome is "success" as well.
    if (entry["method"] == "POST") ++uploads;
    else if (entry["outcome"] == "success") ++downloads;
    else ++refusals;
  }
  EXPECT_EQ(downloads, 10);
  EXPECT_EQ(refusals, 7);
  EXPECT_EQ(uploads, 5);
  std::filesystem::remove(path);
}

TEST(AccessLog, LinesFromManyThreadsAllArriveWholeAndValid) {
  const auto path = std::filesystem::temp_directory_path() / ("trillora-batched-" + std::to_string(::getpid()) + ".log");
  std::filesystem::remove(path);
  // Paths come from the network: quotes, control bytes and broken UTF-8.
  const std::string paths[] = {"/terms", "/a\"b\\c", std::string("/nul\0x", 6), "/\x01\x1f", "/caf\xc3\xa9", "/\xff\xc3",
                               "/\xed\xa0\x80"};
  {
    AccessLog log(path.string());
    // Four threads share one log and cycle through the seven paths, 4 * 5,000 = 20,000 lines in
    // all. One path holds a NUL byte and is built with an explicit length of 6, since the literal
    // would otherwise end at the NUL.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < 5000; ++i) log.write({"::1", "GET", paths[i % std::size(paths)], 404, "0x10", "", 0, 31, 0.125});
      });
    }
    // The threads hold references to log and paths, so they must be joined before the block ends
    // and the log is destroyed.
    for (auto& thread : threads) thread.join();
  }
  std::ifstream file(path);
  int lines = 0;
  for (std::string line; std::getline(file, line); ++lines) {
    const auto entry = nlohmann::json::parse(line);  // throws on a broken or half line
    ASSERT_EQ(entry["status"], 404);
    // The time is rounded to two decimals, so 0.125 becomes 0.13.
    ASSERT_EQ(entry["ms"], 0.13);
  }
  EXPECT_EQ(lines, 20000);
  // Pins the line byte for byte: keys in alphabetical order, one newline at the end, and a time
  // passed in whole seconds, unlike the service's clock in milliseconds.
  const std::string first = accessLogLine({"::1", "GET", paths[1], 404, "0x10", "ab", 3, 31, 3.1}, 1'700'000'000);
  EXPECT_EQ(first, "{\"bytes_in\":3,\"bytes_out\":31,\"client\":\"::1\",\"device\":\"ab\",\"method\":\"GET\",\"ms\":3.1,"
                   "\"outcome\":\"0x10\",\"path\":\"/a\\\"b\\\\c\",\"status\":404,\"time\":\"2023-11-14T22:13:20Z\"}\n");
  // The two broken bytes FF and C3 each become a replacement character, so the line stays valid
  // JSON. Empty fields and a time of 0 are accepted.
  EXPECT_EQ(nlohmann::json::parse(accessLogLine({"", "", paths[5], 0, "", "", 0, 0, 0}, 0))["path"], "/\xef\xbf\xbd\xef\xbf\xbd");
  std::filesystem::remove(path);
}

TEST_F(ShareServiceTest, LogNotesNeverHoldTheDeviceIdentifier) {
  const auto response = service().handle(
      {"POST", "/addroutine.php", uploadBody("Mine", scales_, "", "secret-device-id"), false, "1.2.3.4"});
  EXPECT_EQ(response.outcome, "success");
  // The tag is the first 16 characters of the same key that setDeviceBlocked takes, so a log line
  // can be matched to a device without the log holding its identifier.
  EXPECT_EQ(response.deviceTag, ShareService::deviceKey("secret-device-id").substr(0, 16));
  EXPECT_EQ(response.deviceTag.find("secret"), std::string::npos);
}

}  // namespace
}  // namespace trillora
