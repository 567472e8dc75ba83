/*
 * Sends real requests over loopback to a LocalServer and checks what HttpClient reports, then runs
 * a table of addresses through checkRequestUrl. Each client test starts its requests on the test
 * thread with callbacks that store into optionals, and expects those to stay empty until
 * RealTimeLoop ticks the host's runtime. So the loop has to run before a result is read. Handlers
 * run away from the test thread, which lets a slow one hold its answer while timers go on firing.
 */
#include <gtest/gtest.h>

#include <optional>
#include <sys/socket.h>

#include "local_server.h"
#include "platform/http/url_policy.h"

using namespace trillora;
using namespace trillora::testing;
using namespace std::chrono_literals;

namespace {

// The loop keeps a reference to the host, so the host must be declared first: it is then built
// before the loop and destroyed after it.
struct Fixture {
  HeadlessHost host{360, 640, "/nonexistent-assets"};
  RealTimeLoop loop{host};
};

// A loopback port that nothing listens on: bound, then closed again.
int closedPort() {
  // The zeroed address leaves the port at 0, which asks the system to pick a free one; getsockname
  // then tells which it was.
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  // This is both input and output: getsockname reads the room available and writes back the size
  // used.
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  // The port is stored in network byte order and must be turned round before it goes into a URL.
  return ntohs(a.sin_port);
}

}  // namespace

TEST(HttpClient, AnAnswersBodyArrivesAsAnEventWithWhatWasSent) {
  Fixture f;
  // LocalServer calls this before it binds and listens, so every route is in place when the first
  // request arrives.
  LocalServer server([](httplib::Server& s, LocalServer&) {
    s.Post("/addroutine.php", [](const httplib::Request& r, httplib::Response& res) {
      // Echoing the body and two headers lets the client's answer show what really went over the
      // wire.
      res.set_content("Success: got " + r.body + " as " + r.get_header_value("Content-Type") + " from " +
                          r.get_header_value("User-Agent"),
                      "text/plain");
    });
    s.Get("/extractroutine.php", [](const httplib::Request& r, httplib::Response& res) {
      std::string names;  // the headers that came, but for the server's own notes
      for (auto& [name, value] : r.headers)
        if (name.rfind("REMOTE_", 0) != 0 && name.rfind("LOCAL_", 0) != 0) names += name + "=" + value + ";";
      res.set_content(names, "text/plain");
    });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("Error: not here", "text/plain");
    });
  });
  HttpClient client(f.host.runtime());
  std::optional<HttpAnswer> posted, missing, fetched;
  client.post(server.url("/addroutine.php"),
              {{"Content-Type", "application/x-www-form-urlencoded"}, {"User-Agent", "Trillora test"}},
              "CollectionName=My%20Collection&Scales=", 15000, [&](const HttpAnswer& a) { posted = a; });
  client.get(server.url("/missing"), {}, 15000, [&](const HttpAnswer& a) { missing = a; });
  // The empty Accept value must keep that header out of the request altogether: the echo checked
  // below holds Host and User-Agent alone.
  client.get(server.url("/extractroutine.php?Token=AB12cd34"), {{"User-Agent", "Trillora test"}, {"Accept", ""}}, 15000,
             [&](const HttpAnswer& a) { fetched = a; });
  EXPECT_FALSE(posted || missing || fetched) << "answers never come from inside send()";
  EXPECT_EQ(client.pending(), 3u);

  // The three answers may come in any order, so the loop runs until all are there.
  ASSERT_TRUE(f.loop.runUntil([&] { return posted && missing && fetched; }));
  ASSERT_TRUE(posted->ok()) << posted->detail;
  EXPECT_EQ(posted->status, 200);
  EXPECT_EQ(posted->body,
            "Success: got CollectionName=My%20Collection&Scales= as application/x-www-form-urlencoded from Trillora test");
  // The body counts whatever the status says.
  ASSERT_TRUE(missing->ok());
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(missing->body, "Error: not here");
  // Only the headers asked for, besides Host.
  ASSERT_TRUE(fetched->ok());
  EXPECT_EQ(fetched->body, "Host=127.0.0.1:" + std::to_string(server.port()) + ";User-Agent=Trillora test;");
  // A request counts as pending until its answer has been delivered, so the count falls from 3 to
  // 0.
  EXPECT_EQ(client.pending(), 0u);
}

TEST(HttpClient, TransportFailuresArriveAsEvents) {
  Fixture f;
  LocalServer server([](httplib::Server& s, LocalServer& self) {
    s.Get("/slow", [&self](const httplib::Request&, httplib::Response& res) {
      // The hold far outlasts the client's 300 ms limit. The test need not sit it out, because the
      // server's destructor releases held handlers before it joins its thread.
      self.holdFor(5000ms);
      res.set_content("Success: too late", "text/plain");
    });
    s.Get("/huge", [](const httplib::Request&, httplib::Response& res) { res.set_content(std::string(4096, 'x'), "text/plain"); });
  });
  // The limit is a quarter of the 4096 bytes that /huge sends, so that body cannot fit.
  HttpClient client(f.host.runtime(), HttpOptions{.caFile = "", .maxBodyBytes = 1024});
  struct Case {
    std::string what, url;
    double timeoutMs;
    HttpFailure expected;
  };
  // Each row fails at a different stage: no listener, no answer in time, a handshake with a server
  // that speaks plain HTTP, an address the policy forbids, and a body over the limit.
  std::vector<Case> cases = {
      {"refused connection", "http://127.0.0.1:" + std::to_string(closedPort()) + "/", 5000, HttpFailure::NoConnection},
      {"time-out", server.url("/slow"), 300, HttpFailure::TimedOut},
      {"TLS to a plain server", server.url("/slow", "https"), 5000, HttpFailure::Tls},
      {"plain HTTP away from this machine", "http://192.0.2.1/extractroutine.php", 5000, HttpFailure::Refused},
      {"an answer past the size limit", server.url("/huge"), 5000, HttpFailure::TooLarge},
  };
  // Sized once, before any request starts: the callbacks write by index into this vector and it
  // must not be resized under them.
  std::vector<std::optional<HttpAnswer>> answers(cases.size());
  for (size_t i = 0; i < cases.size(); ++i)
    client.get(cases[i].url, {}, cases[i].timeoutMs, [&answers, i](const HttpAnswer& a) { answers[i] = a; });
  for (auto& a : answers) EXPECT_FALSE(a) << "even a refusal is answered later, as an event";

  ASSERT_TRUE(f.loop.runUntil([&] { return std::all_of(answers.begin(), answers.end(), [](auto& a) { return a.has_value(); }); }));
  for (size_t i = 0; i < cases.size(); ++i) {
    // The detail text is printed only to help explain a mismatch; the test does not depend on its
    // wording.
    EXPECT_EQ(answers[i]->failure, cases[i].expected) << cases[i].what << ": " << answers[i]->detail;
    // A failure carries no partial body, not even when the answer had begun to arrive, as with the
    // one that is too large.
    EXPECT_TRUE(answers[i]->body.empty()) << cases[i].what;
  }
}

TEST(HttpClient, TimersKeepFiringOnTimeDuringASlowAnswer) {
  Fixture f;
  LocalServer server([](httplib::Server& s, LocalServer& self) {
    s.Get("/slow", [&self](const httplib::Request&, httplib::Response& res) {
      self.holdFor(600ms);
      res.set_content("Success: slowly", "text/plain");
    });
  });
  HttpClient client(f.host.runtime());
  Runtime& rt = f.host.runtime();
  int fired = 0;
  double worstLateness = 0;
  // The final 0 sets no limit on repeats, so the timer beats every 20 ms until it is cancelled
  // below.
  TimerHandle beat = rt.performWithDelay(20, [&](const TimerEvent& e) {
    ++fired;
    // Due times and nowMs() share one scale because each tick advances the runtime to nowMs(), so
    // the difference is the lateness in milliseconds.
    worstLateness = std::max(worstLateness, f.loop.nowMs() - e.due);
  }, 0);

  std::optional<HttpAnswer> answer;
  double before = f.loop.nowMs();
  client.get(server.url("/slow"), {}, 15000, [&](const HttpAnswer& a) { answer = a; });
  // Measures the call to get() alone, to show that starting a request does not wait for the
  // server.
  double sendMs = f.loop.nowMs() - before;
  double worstTick = 0;
  double started = f.loop.nowMs();
  // The condition ticks the loop itself so that a single tick can be timed without the 1 ms sleep
  // that runUntil puts between rounds.
  ASSERT_TRUE(f.loop.runUntil([&] {
    double t = f.loop.nowMs();
    f.loop.tick();
    worstTick = std::max(worstTick, f.loop.nowMs() - t);
    return answer.has_value();
  }));
  rt.cancelTimer(beat);
  double waited = f.loop.nowMs() - started;

  ASSERT_TRUE(answer->ok()) << answer->detail;
  EXPECT_EQ(answer->body, "Success: slowly");
  // Slightly under the 600 ms hold, since the clock for this wait starts only after the request
  // was sent.
  EXPECT_GE(waited, 550);
  // The loop went round all the while: nothing waited on the network.
  EXPECT_LT(sendMs, 50);
  EXPECT_LT(worstTick, 50);
  // Allows three missed beats: a wait of 610 ms has room for 30, so at least 27 must have fired.
  EXPECT_GE(fired, int(waited / 20) - 3);
  EXPECT_LT(worstLateness, 50);
}

TEST(HttpClient, HttpsVerifiesTheCertificate) {
  Fixture f;
  // Declared before the server and the clients so that it outlives them; its destructor frees the
  // key and deletes the PEM file that the trusting client is pointed to.
  SelfSignedCert cert;
  LocalServer server([](httplib::Server& s, LocalServer&) {
    s.Get("/extractroutine.php", [](const httplib::Request& r, httplib::Response& res) {
      res.set_content("Success: ***" + r.get_param_value("Token") + "***", "text/plain");
    });
  }, &cert);
  // Both clients call the same server, so the only difference between refusal and success is
  // whether the certificate was given as a CA file.
  HttpClient untrusting(f.host.runtime());
  HttpClient trusting(f.host.runtime(), HttpOptions{.caFile = cert.pemFile.string()});
  std::optional<HttpAnswer> refused, byName, byAddress;
  std::string path = "/extractroutine.php?Token=AB12cd34";
  untrusting.get(server.url(path, "https"), {}, 5000, [&](const HttpAnswer& a) { refused = a; });
  trusting.get(server.url(path, "https"), {}, 5000, [&](const HttpAnswer& a) { byAddress = a; });
  trusting.get("https://localhost:" + std::to_string(server.port()) + path, {}, 5000,
               [&](const HttpAnswer& a) { byName = a; });
  ASSERT_TRUE(f.loop.runUntil([&] { return refused && byName && byAddress; }));
  EXPECT_EQ(refused->failure, HttpFailure::Tls) << refused->detail;
  for (auto* a : {&byName, &byAddress}) {
    ASSERT_TRUE((*a)->ok()) << (*a)->detail;
    EXPECT_EQ((*a)->body, "Success: ***AB12cd34***");
  }
}

TEST(HttpClient, CancelledOrOrphanedRequestsNeverCallBack) {
  Fixture f;
  LocalServer server([](httplib::Server& s, LocalServer& self) {
    s.Get("/slow", [&self](const httplib::Request&, httplib::Response& res) {
      self.holdFor(300ms);
      res.set_content("late", "text/plain");
    });
    s.Get("/fast", [](const httplib::Request&, httplib::Response& res) { res.set_content("fast", "text/plain"); });
  });
  int calls = 0;
  std::optional<HttpAnswer> kept;
  {
    HttpClient client(f.host.runtime());
    auto id = client.get(server.url("/fast"), {}, 5000, [&](const HttpAnswer&) { ++calls; });
    // Asks for the same path as the cancelled request. Once this answer is in, the loop has shown
    // that it delivers, and the other's silence comes from the cancel.
    client.get(server.url("/fast"), {}, 5000, [&](const HttpAnswer& a) { kept = a; });
    client.cancel(id);
    ASSERT_TRUE(f.loop.runUntil([&] { return kept.has_value(); }));
    // No tick runs between this call and the end of the block, so the client is destroyed while
    // the handler still holds its answer.
    client.get(server.url("/slow"), {}, 5000, [&](const HttpAnswer&) { ++calls; });
  }  // the client goes while its request is on the wire
  // The condition is never true, so the loop runs for the full 500 ms, long enough for an answer
  // held for 300 ms to call back if it still could.
  f.loop.runUntil([] { return false; }, 500);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(kept->body, "fast");
}

TEST(UrlPolicy, HttpsAnywherePlainHttpOnlyToThisMachine) {
  struct Case {
    const char* url;
    bool allowed;
  };
  for (auto [url, allowed] : std::initializer_list<Case>{
           {"https://share.trillora.example/addroutine.php", true},
           {"https://203.0.113.7:8443/x", true},
           {"http://127.0.0.1:8080/addroutine.php", true},
           {"http://127.9.9.9/", true},
           {"http://localhost:9000/", true},
           {"http://LOCALHOST/", true},
           {"http://[::1]:9000/", true},
           {"http://share.trillora.example/addroutine.php", false},
           {"http://192.0.2.1/", false},
           {"http://127.0.0.1.nip.example/", false},
           {"http://localhost.example/", false},
           {"ftp://127.0.0.1/file", false},
           {"file:///etc/passwd", false},
           {"https://", false},
           {"https://exa mple.example/", false},
           {"", false},
           {"not a url", false},
       }) {
    EXPECT_EQ(checkRequestUrl(url).allowed, allowed) << url;
  }
}
