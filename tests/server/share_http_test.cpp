// The service on loopback, spoken to over HTTP as the app speaks to it.
#include "share_answers.h"
#include "share_roundtrip.h"
#include "share_test_support.h"
#include "sqlite_store.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

namespace trillora {
namespace {

using namespace std::string_literals;

// Drives the collection sharing service over loopback sockets, and its SQLite store directly,
// checking exact answers, status lines and when connections close. Tests that need the service
// build a store, then settings, then a RunningService on both; the store is declared first, so it
// outlives the service using it. Ordinary requests go through the HTTP client, while malformed,
// pipelined or half-sent ones go over raw sockets and are mostly split by statusAndBody. Limits
// are set small so that a few connections or seconds reach them. HangingStore stands in for a
// database that goes silent. Tests on disk take a path with the process id in it, so parallel runs
// don't meet.
std::filesystem::path freshDatabase(const std::string& name) {
  const auto path = std::filesystem::temp_directory_path() / ("trillora-" + name + "-" + std::to_string(::getpid()) + ".db");
  // SQLite in WAL mode keeps its log and its shared index beside the database under these
  // suffixes, and a log left by an earlier process could be read into the new database. Removing a
  // file that isn't there is no error.
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
  return path;
}

TEST(ShareHttp, TwoHundredCollectionsRoundTripOnSqlite) {
  SqliteStore store(freshDatabase("roundtrip").string(), 4);
  test::expectRoundTrips(store, 200, 20240501);
}

TEST(ShareHttp, UploadsCommittedTogetherAreEachCheckedAndKept) {
  SqliteStore store(freshDatabase("batched").string(), 2);
  const DeviceRules rules{30'000, 0};
  // All threads pass this same time, so two uploads of one device are zero milliseconds apart and
  // the later one is too soon, whichever thread wins.
  const std::int64_t now = 1'700'000'000'000;
  // Sixteen uploads at once, two from each of eight devices: those of one
  // device may share a commit, and still only the first is let in.
  std::vector<std::thread> uploaders;
  // Sized before the threads start: each writes its own element, so no lock is needed, and the
  // join makes the results visible here.
  std::vector<UploadOutcome> outcomes(16);
  for (int i = 0; i < 16; ++i) {
    uploaders.emplace_back([&, i] {
      // Uploads 0 and 8 both come from device-0, 1 and 9 from device-1, and so on. Counting from
      // 100000 keeps the codes distinct and of one length.
      const NewCollection collection{"CODE" + std::to_string(100000 + i), "n", "[]", "", "device-" + std::to_string(i % 8)};
      outcomes[i] = store.storeUpload(collection, rules, now);
    });
  }
  for (auto& thread : uploaders) thread.join();
  int stored = 0;
  for (int i = 0; i < 16; ++i) {
    const bool kept = outcomes[i].verdict == UploadVerdict::Stored;
    stored += kept;
    // The verdict and the stored rows must agree: a refused upload must leave nothing behind, even
    // if it shared a commit with one that was kept.
    EXPECT_EQ(store.findCollection("CODE" + std::to_string(100000 + i)).has_value(), kept) << i;
    if (!kept) EXPECT_EQ(outcomes[i].verdict, UploadVerdict::TooSoon) << i;
  }
  EXPECT_EQ(stored, 8);
}

TEST(ShareHttp, BadInputGetsAClearAnswerAndTheServiceKeepsServing) {
  SqliteStore store(":memory:", 1);
  test::RunningService service(store, test::openSettings());
  const std::string scales = nlohmann::json::array({test::scaleRecord("up", {0, 2})}).dump();
  std::string manyFields = "CollectionName=a";
  // Adds 400 000 bytes to the first 16, still a body of acceptable size, so the refusal has to
  // come from the number of fields.
  for (int i = 0; i < 100000; ++i) manyFields += "&f=1";
  std::string wrongHash = test::uploadBody("Mine", scales, "", "d");
  // Skips the six characters of "&Hash=" to reach the first one of the value, and flips its lowest
  // bit: a '4' becomes a '5'. The field stays present and filled, and just its value is wrong.
  wrongHash[wrongHash.find("&Hash=") + 6] ^= 1;

  // The NUL case gives its length of 50, because a std::string built from a bare literal would end
  // at the NUL and the test would send a harmless short body.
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
    // Asked after each case, so that a body that stops the service is named by the failure
    // message.
    EXPECT_EQ(service.client().Get("/healthz")->body, "ok") << "after " << c.what;
  }
  // However large, the body gets its answer before the connection closes.
  EXPECT_EQ(service.upload(std::string(40'000'000, 'a')), refusalAnswer(Refusal::TooLarge));
  EXPECT_TRUE(service.upload(test::uploadBody("Mine", scales, "", "d")).starts_with("Success: "));
}

TEST(ShareHttp, AppHeadersAndOtherMethodsAreAnsweredPlainly) {
  SqliteStore store(":memory:", 1);
  test::RunningService service(store, test::openSettings());
  auto client = service.client();
  auto put = client.Put("/addroutine.php", "x", "text/plain");
  // The result holds no response if the exchange failed, so the test must stop here before it is
  // dereferenced.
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
  // Two requests pass and a third is refused; the refill of 0.001 is too slow to give one back
  // while the test runs.
  settings.downloadBucket = {2, 0.001};
  // The client connects over loopback, so the service sees this peer and takes the address from
  // the header.
  settings.trustedProxies = {"127.0.0.1"};
  test::RunningService service(store, settings);
  auto client = service.client();
  // The code is unknown on purpose: UnknownCode means the request got past the bucket,
  // TooManyRequests that it was stopped there.
  auto ask = [&](const std::string& address) {
    return client.Get("/extractroutine.php?Token=ABCDEFGHJK", {{"X-Real-IP", address}})->body;
  };
  EXPECT_EQ(ask("203.0.113.1"), refusalAnswer(Refusal::UnknownCode));
  EXPECT_EQ(ask("203.0.113.1"), refusalAnswer(Refusal::UnknownCode));
  EXPECT_EQ(ask("203.0.113.1"), refusalAnswer(Refusal::TooManyRequests));
  // Same peer, other header: a bucket of its own, still full.
  EXPECT_EQ(ask("203.0.113.2"), refusalAnswer(Refusal::UnknownCode));

  // Without the setting the header is ignored: all share the peer's bucket.
  settings.trustedProxies.clear();
  // A second store and service, so that the count starts again with an unspent bucket.
  SqliteStore other(":memory:", 1);
  test::RunningService direct(other, settings);
  auto c = direct.client();
  // Three different header values follow. Were they believed, each would have its own bucket and
  // "c" would be let in too; the refusal shows that they share one.
  for (const char* address : {"a", "b"}) {
    EXPECT_EQ(c.Get("/extractroutine.php?Token=ABCDEFGHJK", {{"X-Real-IP", address}})->body,
              refusalAnswer(Refusal::UnknownCode));
  }
  EXPECT_EQ(c.Get("/extractroutine.php?Token=ABCDEFGHJK", {{"X-Real-IP", "c"}})->body,
            refusalAnswer(Refusal::TooManyRequests));
}

// The status line and the body of a raw answer.
std::pair<std::string, std::string> statusAndBody(const std::string& answer) {
  const std::size_t lineEnd = answer.find("\r\n");
  const std::size_t headEnd = answer.find("\r\n\r\n");
  // An answer without a complete head is returned whole as the status, so that a failed comparison
  // prints what did arrive. A connection closed without a byte gives two empty strings.
  if (lineEnd == std::string::npos || headEnd == std::string::npos) return {answer, ""};
  // Everything after the first blank line counts as body, so this suits connections that carry a
  // single answer.
  return {answer.substr(0, lineEnd), answer.substr(headEnd + 4)};
}

TEST(ShareHttp, RequestsNoReaderCouldTrustGetPlainErrorAnswers) {
  SqliteStore store(":memory:", 1);
  test::RunningService service(store, test::openSettings());
  // The s suffix keeps the NUL inside the first request. Status and text are checked apart, since
  // they don't go in pairs: the chunked body gets 411 with the text of BadRequest.
  const struct {
    std::string what;
    std::string request;
    std::string status;
    Refusal refusal;
  } cases[] = {
      {"NUL in the target", "GET /healthz\0.php HTTP/1.1\r\nHost: x\r\n\r\n"s, "HTTP/1.1 400 Bad Request",
       Refusal::BadRequest},
      {"two lengths", "POST /addroutine.php HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\nabc",
       "HTTP/1.1 400 Bad Request", Refusal::BadRequest},
      {"HTTP/1.1 without Host", "GET /healthz HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request", Refusal::BadRequest},
      {"chunked body", "POST /addroutine.php HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       "HTTP/1.1 411 Length Required", Refusal::BadRequest},
      {"long target", "GET /extractroutine.php?Token=" + std::string(10000, 'A') + " HTTP/1.1\r\nHost: x\r\n\r\n",
       "HTTP/1.1 414 URI Too Long", Refusal::TargetTooLong},
      {"large headers", "GET /healthz HTTP/1.1\r\nHost: x\r\nCookie: " + std::string(40000, 'c') + "\r\n\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large", Refusal::HeadersTooLarge},
      {"body over the limit", "POST /addroutine.php HTTP/1.1\r\nHost: x\r\nContent-Length: 2000000\r\n\r\n" +
       std::string(2'000'000, 'a'), "HTTP/1.1 413 Content Too Large", Refusal::TooLarge},
  };
  for (const auto& c : cases) {
    // Each request has a connection of its own, so what one leaves unread can't be taken for the
    // start of the next.
    const auto [status, body] = statusAndBody(test::rawExchange(service.port(), c.request));
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_EQ(body, refusalAnswer(c.refusal)) << c.what;
  }
  // HTTP/1.0 needs no Host; the service goes on serving.
  EXPECT_EQ(statusAndBody(test::rawExchange(service.port(), "GET /healthz HTTP/1.0\r\n\r\n")).second, "ok");
}

TEST(ShareHttp, AnyBodyOverTheLimitGetsIts413BeforeTheConnectionCloses) {
  SqliteStore store(":memory:", 1);
  test::RunningService service(store, test::openSettings());
  // 40 MB sent without waiting: the answer must not be lost to a reset.
  const std::string head = "POST /addroutine.php HTTP/1.1\r\nHost: x\r\nContent-Length: 40000000\r\n\r\n";
  const int fd = test::connectFrom("127.0.0.1", service.port());
  ASSERT_GE(fd, 0);
  // Sending runs on its own thread so that the answer is read while the body is still under way,
  // as it would be for a client that never pauses to look.
  std::thread sender([&] {
    // Forty chunks of 1 048 576 bytes make 41 943 040, enough to cover the 40 000 000 announced.
    const std::string chunk(1 << 20, 'a');
    send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    for (int i = 0; i < 40; ++i) {
      // Fails once the service has closed the connection, which ends the loop early. Without
      // MSG_NOSIGNAL that write would raise SIGPIPE and end the whole test program.
      if (send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) < 0) break;
    }
  });
  std::string answer;
  EXPECT_TRUE(test::readUntilClosed(fd, answer, std::chrono::seconds(10)));
  // Joined before the close: a descriptor closed while the thread still sends could be given out
  // again and receive the rest of the body.
  sender.join();
  close(fd);
  EXPECT_EQ(statusAndBody(answer), std::make_pair(std::string("HTTP/1.1 413 Content Too Large"),
                                                  refusalAnswer(Refusal::TooLarge)));
  // A client that asks first is answered before it sends the body.
  const std::string asking = test::rawExchange(
      service.port(), "POST /addroutine.php HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 40000000\r\n\r\n");
  // Only the head was sent, so the refusal rests on the announced length alone, and no 100
  // Continue may come before it.
  EXPECT_TRUE(asking.starts_with("HTTP/1.1 413 ")) << asking.substr(0, 40);
  // And one within the limit is told to go on.
  const std::string scales = nlohmann::json::array({test::scaleRecord("up", {0, 2})}).dump();
  const std::string body = test::uploadBody("Mine", scales, "", "d");
  const int asker = test::connectFrom("127.0.0.1", service.port());
  // Connection: close makes the service end the connection after its answer, which is what
  // readUntilClosed waits for below.
  const std::string askingHead = "POST /addroutine.php HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nConnection: close\r\n"
                                 "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  send(asker, askingHead.data(), askingHead.size(), MSG_NOSIGNAL);
  // Zeroed, and read one byte short of its size, so the text is terminated for the comparison. The
  // final answer can't be mixed in, as the body hasn't been sent yet.
  char buffer[64] = {};
  ASSERT_GT(recv(asker, buffer, sizeof buffer - 1, 0), 0);
  EXPECT_STREQ(buffer, "HTTP/1.1 100 Continue\r\n\r\n");
  send(asker, body.data(), body.size(), MSG_NOSIGNAL);
  std::string rest;
  test::readUntilClosed(asker, rest, std::chrono::seconds(5));
  close(asker);
  EXPECT_TRUE(statusAndBody(rest).second.starts_with("Success: ")) << rest;
}

TEST(ShareHttp, PipelinedRequestsAreAnsweredInOrderOnOneConnection) {
  SqliteStore store(":memory:", 1);
  test::RunningService service(store, test::openSettings());
  const std::string answer = test::rawExchange(
      service.port(), "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\nGET /nothing HTTP/1.1\r\nHost: x\r\n\r\n"
                      "HEAD /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  const std::size_t first = answer.find("HTTP/1.1 200 OK");
  const std::size_t second = answer.find("HTTP/1.1 404 Not Found");
  // Searched from the end to find the HEAD answer. Had just one 200 come, first and third would be
  // the same place and the order check below would fail.
  const std::size_t third = answer.rfind("HTTP/1.1 200 OK");
  EXPECT_NE(first, std::string::npos) << answer;
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  EXPECT_NE(answer.find(refusalAnswer(Refusal::NotFound)), std::string::npos);
  // The blank line after the HEAD answer's headers must be the last thing received; an "ok" sent
  // by mistake would follow it.
  EXPECT_TRUE(answer.ends_with("\r\n\r\n")) << "a HEAD answer has no body";
}

// A store whose database stops answering until it is let go, as a
// PostgreSQL server does when it is stopped or its network is gone.
class HangingStore final : public ShareStore {
 public:
  // Holds calls that begin from now on; one that is already past wait() goes through to the inner
  // store.
  void hang() {
    std::lock_guard lock(mutex_);
    hanging_ = true;
  }
  void letGo() {
    {
      // The lock is given up before the notify, so that the woken threads don't run straight into
      // a held mutex.
      std::lock_guard lock(mutex_);
      hanging_ = false;
    }
    resumed_.notify_all();
  }
  UploadOutcome storeUpload(const NewCollection& c, const DeviceRules& r, std::int64_t now) override {
    wait();
    return inner_.storeUpload(c, r, now);
  }
  std::optional<StoredCollection> findCollection(const std::string& code) override {
    wait();
    return inner_.findCollection(code);
  }
  // This and the three below pass straight through even while the store hangs; only storing an
  // upload and finding a collection wait.
  void setDeviceBlocked(const std::string& key, bool blocked) override { inner_.setDeviceBlocked(key, blocked); }
  bool deleteCollection(const std::string& code, std::int64_t now) override { return inner_.deleteCollection(code, now); }
  std::vector<std::string> deletedSince(std::int64_t& cursor) override { return inner_.deletedSince(cursor); }
  StoreStats stats(std::int64_t now) override { return inner_.stats(now); }

 private:
  void wait() {
    std::unique_lock lock(mutex_);
    // The mutex is released during the wait, so letGo can take it. After 20 seconds the call goes
    // on regardless, so a test that never lets go doesn't block for good.
    resumed_.wait_for(lock, std::chrono::seconds(20), [this] { return !hanging_; });
  }
  std::mutex mutex_;
  std::condition_variable resumed_;
  bool hanging_ = false;
  SqliteStore inner_{":memory:", 1};
};

TEST(ShareHttp, ADatabaseThatHangsHoldsUpOnlyTheRequestsThatNeedIt) {
  HangingStore store;
  ServiceSettings settings = test::openSettings();
  // Two threads, two connections and a deadline of one second against the twelve requests below:
  // if waiting took up event threads, both would soon be gone.
  settings.threads = 2;
  settings.databaseConnections = 2;
  settings.databaseTimeoutSeconds = 1;
  test::RunningService service(store, settings);
  const std::string scales = nlohmann::json::array({test::scaleRecord("up", {0, 2})}).dump();
  // "Success: " is nine characters long; the rest is the code.
  const std::string code = service.upload(test::uploadBody("Kept", scales, "", "d")).substr(9);
  // This first download brings the answer into the cache. It has to happen before the store hangs,
  // because the quick downloads below depend on it.
  const std::string cached = service.download(code);
  ASSERT_TRUE(cached.starts_with("Success: ")) << cached;

  store.hang();
  // More requests that need the database than it has threads: all of them
  // wait, none on an event thread.
  std::vector<std::thread> stuck;
  // An empty element means no answer came at all, which is told apart from a wrong one. Each
  // thread fills its own, so no lock is needed.
  std::vector<std::optional<std::pair<int, std::string>>> answers(12);  // status and body
  for (std::size_t i = 0; i < answers.size(); ++i) {
    stuck.emplace_back([&, i] {
      auto client = service.client();
      // Requests 2, 5, 8 and 11 are uploads, each from a device of its own so that no device rule
      // answers first. The other eight ask for distinct codes that aren't cached.
      auto answer = i % 3 == 2 ? client.Post("/addroutine.php", test::uploadBody("New", scales, "", "d" + std::to_string(i)),
                                            "application/x-www-form-urlencoded")
                               : client.Get("/extractroutine.php?Token=ABCDEFGH" + std::to_string(10 + i));
      if (answer) answers[i].emplace(answer->status, answer->body);
    });
  }
  // Time for the twelve requests to be read and to reach the hanging store before anything is
  // measured.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Meanwhile cached answers and the pages are served as ever.
  auto quick = service.client();
  // Shorter than the database deadline of 1000 ms, so a download that waited it out would count as
  // unanswered.
  quick.set_read_timeout(std::chrono::milliseconds(900));
  for (int i = 0; i < 20; ++i) {
    auto answer = quick.Get("/extractroutine.php?Token=" + code);
    ASSERT_TRUE(answer) << "a cached download waited for the database";
    EXPECT_EQ(answer->body, cached);
  }
  auto terms = quick.Get("/terms/");
  ASSERT_TRUE(terms) << "the terms page waited for the database";
  EXPECT_EQ(terms->status, 200);
  // The health check tells within a second.
  auto monitor = service.client();
  // Below two deadlines of 1000 ms, so a health check that had to sit through both fails here.
  monitor.set_read_timeout(std::chrono::milliseconds(1900));
  auto health = monitor.Get("/healthz");
  ASSERT_TRUE(health) << "the health check waited for the database's deadline";
  EXPECT_EQ(health->status, 503);

  // Every request that was read gets its answer within the deadline, the
  // ones already under way after one more.
  for (auto& thread : stuck) thread.join();
  for (std::size_t i = 0; i < answers.size(); ++i) {
    ASSERT_TRUE(answers[i]) << i << " was never answered";
    EXPECT_EQ(answers[i]->second, refusalAnswer(Refusal::StorageFailure)) << i;
    // Protocol answers carry 200, only the download's failure tells 503.
    EXPECT_EQ(answers[i]->first, i % 3 == 2 ? 200 : 503) << i;
  }
  store.letGo();
  // A code not asked for before, so the answer can't come from the cache and shows that the store
  // is reached again.
  EXPECT_EQ(service.download("ABCDEFGHJK"), refusalAnswer(Refusal::UnknownCode));
}

TEST(ShareHttp, AnHttp10ClientAskingToKeepTheConnectionIsToldItStaysOpen) {
  SqliteStore store(":memory:", 1);
  test::RunningService service(store, test::openSettings());
  const std::string answer = test::rawExchange(
      service.port(), "GET /healthz HTTP/1.0\r\nConnection: keep-alive\r\n\r\nGET /terms HTTP/1.0\r\n\r\n");
  // Starts at 1 to pass over the first answer, which begins at 0. The status line says HTTP/1.1
  // even to an HTTP/1.0 client.
  const std::size_t second = answer.find("HTTP/1.1 200 OK", 1);
  ASSERT_NE(second, std::string::npos) << "the connection closed after the first answer: " << answer;
  // Cut at the second answer so that each half is checked for its own header: the first request
  // asked to keep the connection, the second didn't.
  EXPECT_NE(answer.substr(0, second).find("\r\nConnection: keep-alive\r\n"), std::string::npos) << answer;
  EXPECT_NE(answer.substr(second).find("\r\nConnection: close\r\n"), std::string::npos) << answer;
}

TEST(ShareHttp, IdleAndTricklingConnectionsAreClosedOnTime) {
  SqliteStore store(":memory:", 1);
  auto settings = test::openSettings();
  settings.idleSeconds = 1;
  settings.requestSeconds = 2;
  test::RunningService service(store, settings);
  // Idle: never a byte. Open for a while, then closed (how soon on a busy
  // machine is no business of a unit test).
  const int idle = test::connectFrom("127.0.0.1", service.port());
  std::string got;
  // Half of the idle second: closing this early would be wrong.
  EXPECT_FALSE(test::readUntilClosed(idle, got, std::chrono::milliseconds(500))) << "closed before its idle time";
  EXPECT_TRUE(test::readUntilClosed(idle, got, std::chrono::seconds(10)));
  close(idle);
  // Trickling: a header line every 300 ms keeps it busy, never complete,
  // until the request's own deadline closes it.
  const int slow = test::connectFrom("127.0.0.1", service.port());
  bool closed = false;
  // Thirty rounds of 300 ms are about nine seconds, well beyond the two allowed for a request. The
  // gaps stay below the idle second, so the idle limit can't be what closes it.
  for (int i = 0; i < 30 && !closed; ++i) {
    const std::string line = i == 0 ? "GET /healthz HTTP/1.1\r\n" : "X-Slow-" + std::to_string(i) + ": 1\r\n";
    if (send(slow, line.data(), line.size(), MSG_NOSIGNAL) < 0) closed = true;
    std::string part;
    // Also sets the pace: it waits up to 300 ms for the close before the next line is sent.
    if (test::readUntilClosed(slow, part, std::chrono::milliseconds(300))) closed = true;
    EXPECT_EQ(part, "");
  }
  close(slow);
  EXPECT_TRUE(closed);
}

TEST(ShareHttp, OneAddressCannotHoldEveryConnection) {
  SqliteStore store(":memory:", 1);
  auto settings = test::openSettings();
  settings.connectionsPerAddress = 4;
  test::RunningService service(store, settings);
  std::vector<int> held;
  int refused = 0;
  for (int i = 0; i < 10; ++i) {
    // On Linux the whole 127 block is loopback, so the test can appear as several clients without
    // any network setup.
    const int fd = test::connectFrom("127.0.0.2", service.port());
    ASSERT_GE(fd, 0);
    std::string got;
    // A refused connection is closed at once, while an accepted one stays open and silent for
    // these 200 ms. Accepted ones are kept open so that they go on counting: four held, six
    // refused.
    if (test::readUntilClosed(fd, got, std::chrono::milliseconds(200))) {
      ++refused;
      close(fd);
    } else {
      held.push_back(fd);
    }
  }
  EXPECT_EQ(held.size(), 4u);
  EXPECT_EQ(refused, 6);
  // The limit is per address: another one gets in while the first is at its four.
  EXPECT_EQ(statusAndBody(test::rawExchange(service.port(), "GET /healthz HTTP/1.0\r\n\r\n", std::chrono::seconds(2),
                                            "127.0.0.3")).second, "ok");
  // A closed connection frees its place, as soon as the service has seen it close.
  close(held.back());
  held.pop_back();
  std::string freed;
  // The service learns of the close in its own time, so the request is repeated until a place is
  // free, at most 100 times.
  for (int i = 0; i < 100 && freed != "ok"; ++i)
    freed = statusAndBody(test::rawExchange(service.port(), "GET /healthz HTTP/1.0\r\n\r\n", std::chrono::seconds(2),
                                            "127.0.0.2")).second;
  EXPECT_EQ(freed, "ok");
  for (int fd : held) close(fd);
}

}  // namespace
}  // namespace trillora

namespace trillora {
namespace {

// Whether the service has closed `fd` (read returns its end), within a moment.
bool closedByService(int fd) {
  for (int i = 0; i < 20; ++i) {
    char byte;
    // Peeking leaves data in place, and MSG_DONTWAIT returns -1 when there is none. Zero alone
    // means an orderly close; a waiting byte or an error counts as not closed.
    const ssize_t n = recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
    if (n == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(ShareHttp, AFullServiceMakesRoomForANewAddressFromTheHeaviestGroup) {
  SqliteStore store(":memory:", 1);
  auto settings = test::openSettings();
  settings.threads = 1;  // every connection on the thread that makes room
  // Exactly the 30 and 10 connections opened below, so the next one finds no place.
  settings.maxConnections = 40;
  test::RunningService service(store, settings);
  std::vector<int> heavy, light;
  for (int i = 0; i < 30; ++i) heavy.push_back(test::connectFrom("127.0.0.2", service.port()));
  for (int i = 0; i < 10; ++i) light.push_back(test::connectFrom("127.0.0.3", service.port()));
  // connect returns once the kernel has finished the handshake, which may be before the service
  // accepts. Wait up to a second until it counts all 40.
  for (int i = 0; i < 200 && service.openConnections() < 40; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(service.openConnections(), 40);

  EXPECT_EQ(statusAndBody(test::rawExchange(service.port(), "GET /healthz HTTP/1.0\r\n\r\n", std::chrono::seconds(2),
                                            "127.0.0.4")).second, "ok")
      << "a new address was refused while others held every place";
  // The first opened and never used, so it has been idle longest, and its address holds 30 places
  // against 10.
  EXPECT_TRUE(closedByService(heavy.front())) << "the longest idle of the heaviest address makes room";
  for (int fd : light) {
    char byte;
    // -1 means open with nothing to read; a closed connection would give 0.
    EXPECT_EQ(recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK), -1) << "a lighter address lost a connection";
  }
  for (int fd : heavy) close(fd);
  for (int fd : light) close(fd);
}

TEST(ShareHttp, BodiesInFlightAreHeldWithinTheAddressesShareAndTheServices) {
  SqliteStore store(":memory:", 1);
  auto settings = test::openSettings();
  // 1 048 576 bytes: one body of 600 000 fits, two would need 1 200 000.
  settings.bodyMemoryPerAddressBytes = 1 << 20;
  // 1 572 864 bytes: two bodies take 1 200 000, a third would bring it to 1 800 000.
  settings.bodyMemoryBytes = 3 << 19;  // room for two of these bodies, not three
  test::RunningService service(store, settings);
  const std::string head = "POST /addroutine.php HTTP/1.1\r\nHost: x\r\nContent-Length: 600000\r\n\r\n";
  // A body that is still coming holds its whole length.
  auto startBody = [&](const std::string& source) {
    const int fd = test::connectFrom(source, service.port());
    // Only 1000 of the 600 000 announced bytes are sent and the connection is left open, so the
    // body stays unfinished and its memory taken.
    const std::string start = head + std::string(1000, 'a');
    EXPECT_EQ(send(fd, start.data(), start.size(), MSG_NOSIGNAL), static_cast<ssize_t>(start.size()));
    return fd;
  };
  const int first = startBody("127.0.0.2");
  // The service must have read the head before the next request, or there would be nothing held to
  // collide with.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // A second from the same address is over its share; a third address is
  // over the service's once two others hold theirs.
  const auto [ownStatus, ownBody] = statusAndBody(test::rawExchange(service.port(), head, std::chrono::seconds(2), "127.0.0.2"));
  EXPECT_EQ(ownStatus, "HTTP/1.1 429 Too Many Requests");
  EXPECT_EQ(ownBody, refusalAnswer(Refusal::TooManyRequests));
  const int second = startBody("127.0.0.3");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // This address holds nothing itself, so 503 and not 429 shows that the service's total refused
  // it.
  EXPECT_EQ(statusAndBody(test::rawExchange(service.port(), head, std::chrono::seconds(2), "127.0.0.4")).first,
            "HTTP/1.1 503 Service Unavailable");

  // A body that is answered, or given up, returns what it held.
  close(first);
  close(second);
  std::string answer;
  // The memory comes back when the service notices the closed connections, so a 429 is tried
  // again, up to 50 times. Any other answer ends the loop.
  for (int i = 0; i < 50; ++i) {
    answer = test::rawExchange(service.port(),
                               "POST /addroutine.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 600000\r\n\r\n" +
                                   std::string(600000, 'a'),
                               std::chrono::seconds(5), "127.0.0.2");
    if (statusAndBody(answer).second != refusalAnswer(Refusal::TooManyRequests)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A run of 'a' is no form, and being told so means the body was let in and read to its end.
  EXPECT_EQ(statusAndBody(answer).second, refusalAnswer(Refusal::MalformedForm)) << answer.substr(0, 300);
}

}  // namespace
}  // namespace trillora
