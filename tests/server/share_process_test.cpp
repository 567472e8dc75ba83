// The trillora-server binary as operators run it: killed hard in the middle
// of uploads it loses nothing it answered for; stopped with SIGTERM it
// finishes the request in flight; block, unblock and stats work on its file.
#include "share_test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>

#include "tests/support/spawn_server.h"

// Runs the built server binary as a child process and checks it from outside, through sockets,
// signals, /proc and its command line. ServerProcess owns one child: it starts it, hands out
// clients for its port, and kills and reaps it on destruction. A test makes a fresh database with
// databaseUrl, passes it through serveArgs, and then acts on the running service. Tests that
// restart the service or run operator commands keep the same database string, because a second
// databaseUrl call with the same name deletes the file.
extern char** environ;

namespace trillora {
namespace {

using namespace std::chrono_literals;

// Owns one child process. pid_ holds its id until waitForExit has reaped it and is -1 from then
// on, so a scope around the object bounds the life of the service.
class ServerProcess {
 public:
  // The arguments are taken by value so that the binary's path can be put in front of them. The
  // port has to come back from the helper, because serveArgs asks for port 0 and the kernel picks
  // a free one.
  explicit ServerProcess(std::vector<std::string> args) {
    args.insert(args.begin(), TRILLORA_SERVER_BINARY);
    const auto started = testing::spawnListeningServer(std::move(args));
    pid_ = started.pid;
    port_ = started.port;
  }
  ~ServerProcess() {
    // A child that waitForExit has reaped leaves -1 here, and kill(-1, ...) would signal every
    // process this user may signal.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      // Waiting for the killed child leaves no zombie, and it means the process is gone before the
      // next one opens the same database.
      waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // Has to come before a waitForExit that returned a status, since pid_ no longer names the child
  // after that.
  void signal(int number) { kill(pid_, number); }
  // The exit status, or -1 when it has not ended within the time.
  int waitForExit(std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      // With WNOHANG waitpid gives 0 while the child still runs, so the loop can keep watching the
      // deadline.
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        // A death by signal is reported as a shell does: SIGKILL gives 128 + 9 = 137, SIGTERM 128
        // + 15 = 143. A clean exit is therefore distinct from being killed by the signal the test
        // sent.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }
  // Each call builds a separate client, so the upload threads share no connection. The five-second
  // read timeout turns a hung service into a failed result instead of a hung test.
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(5);
    return c;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// Gives a database URL under the temporary directory. The process id in the name keeps test runs
// that are going on at the same time apart.
std::string databaseUrl(const std::string& name) {
  const auto path = std::filesystem::temp_directory_path() / ("trillora-" + name + "-" + std::to_string(getpid()) + ".db");
  // SQLite's side files go too: a write-ahead log left by an earlier run with the same process id
  // must not be paired with a new database.
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
  return "sqlite:" + path.string();
}

// The value of --access-log has to stay the last element, because the access log test replaces
// args.back() with a path. Other tests append further options behind it.
std::vector<std::string> serveArgs(const std::string& db) {
  return {"--listen", "127.0.0.1:0", "--db", db, "--wait-seconds", "0", "--daily-limit", "0",
          "--upload-burst", "100000", "--download-burst", "100000", "--address-daily-uploads", "0",
          "--address-daily-mb", "0", "--access-log", "off"};
}

// Runs the binary once through the shell and returns what it printed, with stderr merged in so
// that error messages can be checked as well. The arguments are not quoted, and the exit status is
// dropped.
std::string runCommand(const std::string& arguments) {
  std::string output;
  FILE* pipe = popen((std::string(TRILLORA_SERVER_BINARY) + " " + arguments + " 2>&1").c_str(), "r");
  char buffer[256];
  while (pipe && fgets(buffer, sizeof buffer, pipe)) output += buffer;
  // pclose waits for the command to end, so its effect on the database is complete when the caller
  // goes on.
  if (pipe) pclose(pipe);
  return output;
}

// Polls until `done` holds, for at most `within`.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds within = 10s) {
  // The condition is tested before the clock, so it is asked at least once even with a time of
  // zero.
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// Bytes sent on our connection `fd` that the kernel still holds for the
// service (not yet accepted or read): the receive queue of the service's end
// in /proc/net/tcp; -1 when that end is not found.
long bytesWaitingForTheService(int fd) {
  sockaddr_in local{}, peer{};
  socklen_t length = sizeof local;
  getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
  length = sizeof peer;
  getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length);
  char wanted[64];
  // The service's end: its local address is our peer, its remote ours (hex, as the kernel writes them).
  std::snprintf(wanted, sizeof wanted, "%08X:%04X %08X:%04X", peer.sin_addr.s_addr, ntohs(peer.sin_port),
                local.sin_addr.s_addr, ntohs(local.sin_port));
  std::ifstream table("/proc/net/tcp");
  for (std::string line; std::getline(table, line);) {
    // Both ends of a loopback connection are listed in this table. The order of the two addresses
    // picks the service's end and not ours.
    const auto at = line.find(wanted);
    if (at == std::string::npos) continue;
    // "sl local rem st tx_queue:rx_queue ...": the receive queue follows the colon after the state.
    std::istringstream fields(line.substr(at + std::strlen(wanted)));
    std::string state, queues;
    fields >> state >> queues;
    // The queue is in hex: "00000000:000001A4" gives 0x1A4, that is 420 bytes not yet read.
    return std::stol(queues.substr(queues.find(':') + 1), nullptr, 16);
  }
  return -1;
}

// Four threads upload until 60 answers are in, then the service is killed under them and started
// again on the same database. An upload that was cut off before its answer is not recorded, so it
// may or may not have been kept.
TEST(ShareProcess, EveryAnsweredUploadSurvivesSigkill) {
  const std::string db = databaseUrl("durability");
  const std::string scales = nlohmann::json::array({test::scaleRecord("up", {0, 4, 7})}).dump();
  std::vector<std::pair<std::string, std::string>> stored;  // code, name
  std::mutex storedMutex;
  {
    // The inner scope ends this process before the restart below opens the same file. The lanes
    // are joined inside it, as they use the server object.
    ServerProcess server(serveArgs(db));
    std::atomic<bool> stop{false};
    auto uploader = [&](int lane) {
      auto client = server.client();
      for (int i = 0; !stop && i < 10000; ++i) {
        const std::string name = "lane " + std::to_string(lane) + " n" + std::to_string(i);
        auto result = client.Post("/addroutine.php", test::uploadBody(name, scales, "", "dev" + std::to_string(lane)),
                                  "application/x-www-form-urlencoded");
        if (!result) break;  // the process is gone
        if (result->body.starts_with("Success: ")) {
          std::lock_guard lock(storedMutex);
          // "Success: " is nine characters long, and what follows it is the share code.
          stored.emplace_back(result->body.substr(9), name);
        }
      }
    };
    std::vector<std::thread> lanes;
    for (int lane = 0; lane < 4; ++lane) lanes.emplace_back(uploader, lane);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      {
        std::lock_guard lock(storedMutex);
        if (stored.size() >= 60) break;
      }
      std::this_thread::sleep_for(5ms);
    }
    server.signal(SIGKILL);  // while the lanes keep sending
    // The flag is set only after the kill, so that the signal lands while requests are under way.
    // Most lanes then end on a failed request, or on this flag.
    stop = true;
    for (auto& t : lanes) t.join();
  }
  // The lanes are joined by now, so the list is read without its mutex. The count guards against a
  // run that passes because hardly anything was uploaded.
  ASSERT_GE(stored.size(), 60u);
  ServerProcess restarted(serveArgs(db));
  auto client = restarted.client();
  for (const auto& [code, name] : stored) {
    auto result = client.Get(("/extractroutine.php?Token=" + code).c_str());
    ASSERT_TRUE(result);
    const auto fields = test::shareFields(result->body);
    ASSERT_EQ(fields.size(), 4u) << code << ": " << result->body;
    EXPECT_EQ(fields[0], name);
    EXPECT_EQ(fields[1], scales);
  }
}

// Holds two connections open across SIGTERM: one that is idle after a complete answer, and one
// with half an upload sent. The idle one must be closed, the other answered, and only then may the
// process exit.
TEST(ShareProcess, SigtermFinishesTheRequestInFlight) {
  ServerProcess server(serveArgs(databaseUrl("graceful")));
  const std::string scales = nlohmann::json::array({test::scaleRecord("up", {0})}).dump();
  const std::string body = test::uploadBody("Graceful", scales, "", "dev");

  // A connection between requests: the service closes it once it is stopping.
  const int between = test::connectFrom("127.0.0.1", server.port());
  const std::string ask = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_EQ(send(between, ask.data(), ask.size(), MSG_NOSIGNAL), static_cast<ssize_t>(ask.size()));
  std::string answered;
  char buffer[4096];
  // The answer may arrive in pieces. It is complete once the blank line after the headers is
  // followed by the body "ok", which leaves the connection idle but open.
  while (!answered.ends_with("\r\n\r\nok")) {
    pollfd p{between, POLLIN, 0};
    ASSERT_GT(poll(&p, 1, 5000), 0) << "no answer to /healthz: " << answered;
    const ssize_t n = recv(between, buffer, sizeof buffer, 0);
    ASSERT_GT(n, 0) << answered;
    answered.append(buffer, static_cast<std::size_t>(n));
  }

  // Half a request, taken in by the service (the kernel holds none of it for it).
  const int sock = test::connectFrom("127.0.0.1", server.port());
  ASSERT_GE(sock, 0);
  // Content-Length counts the whole body though only half is sent at first, so the service has to
  // wait for the rest. "Connection: close" lets the reader below take the end of the stream as the
  // end of the answer.
  const std::string head = "POST /addroutine.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\n\r\n";
  const std::string first = head + body.substr(0, body.size() / 2);
  ASSERT_EQ(send(sock, first.data(), first.size(), 0), static_cast<ssize_t>(first.size()));
  // Without this wait the signal could arrive while the bytes still sat in the kernel, and the
  // request would not yet be in flight. A result of -1 does not count as read.
  ASSERT_TRUE(eventually([&] { return bytesWaitingForTheService(sock) == 0; })) << "the service never read the request";

  server.signal(SIGTERM);
  std::string none;
  // The closing of the idle connection shows that the service has acted on the signal. The second
  // half of the body is thus sent to a service that is already stopping.
  ASSERT_TRUE(test::readUntilClosed(between, none, 10s)) << "the idle connection stayed open after SIGTERM";
  close(between);
  const std::string rest = body.substr(body.size() / 2);
  ASSERT_EQ(send(sock, rest.data(), rest.size(), 0), static_cast<ssize_t>(rest.size()));
  std::string answer;
  test::readUntilClosed(sock, answer, 10s);
  close(sock);
  EXPECT_NE(answer.find("\r\n\r\nSuccess: "), std::string::npos) << answer;
  // Zero means that the service ended by itself; death by the signal's default action would give
  // 143.
  EXPECT_EQ(server.waitForExit(10s), 0);
}

TEST(ShareProcess, OperatorCommandsBlockUnblockAndCount) {
  const std::string db = databaseUrl("operator");
  const std::string scales = nlohmann::json::array({test::scaleRecord("up", {0})}).dump();
  // The command runs on a database file that no service has opened yet.
  EXPECT_NE(runCommand("block device-9 --db " + db).find("blocked"), std::string::npos);
  {
    ServerProcess server(serveArgs(db));
    auto client = server.client();
    auto upload = [&](const std::string& device) {
      return client.Post("/addroutine.php", test::uploadBody("Mine", scales, "", device),
                         "application/x-www-form-urlencoded")->body;
    };
    EXPECT_EQ(upload("device-9"), "Error: 0xb");
    EXPECT_TRUE(upload("device-1").starts_with("Success: "));
    // This is a separate process writing to the file while the service runs, and the very next
    // upload has to see the change.
    EXPECT_NE(runCommand("unblock device-9 --db " + db).find("unblocked"), std::string::npos);
    EXPECT_TRUE(upload("device-9").starts_with("Success: "));
  }
  const std::string stats = runCommand("stats --db " + db);
  // Two of the three uploads were stored, one from device-1 and the second from device-9. The
  // refused one does not count.
  EXPECT_NE(stats.find("collections 2\n"), std::string::npos) << stats;
  EXPECT_NE(stats.find("blocked_devices 0\n"), std::string::npos) << stats;
  EXPECT_NE(runCommand("--db nowhere:x").find("--db needs"), std::string::npos);
}

// Returns the answer's body, or a text that cannot start with "Success: ", so callers can test the
// result without looking for a null one.
std::string uploadOne(httplib::Client& client, const std::string& name, const std::string& device) {
  const std::string scales = nlohmann::json::array({test::scaleRecord("up", {0, 4, 7})}).dump();
  auto result = client.Post("/addroutine.php", test::uploadBody(name, scales, "", device), "application/x-www-form-urlencoded");
  return result ? result->body : "transport failure";
}

// Counts newlines, so a line still being written does not count. A file that is missing gives 0,
// which lets callers poll before it exists.
std::size_t linesIn(const std::filesystem::path& path) {
  std::ifstream file(path);
  return static_cast<std::size_t>(std::count(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>(), '\n'));
}

// Measures how a second address is served while one address holds 2 100 connections. The raised
// descriptor limit is set before the spawn, so the service inherits it.
TEST(ShareProcess, OneAddressFloodingConnectionsLocksNobodyOut) {
  // As many descriptors as this process may have: the flood needs 2 100.
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur < 2400) GTEST_SKIP() << "the descriptor limit (" << limit.rlim_cur << ") is below the flood's 2 100";

  auto args = serveArgs(databaseUrl("flood"));
  // All 600 timed downloads come from one address within a short time, so its rate is set far
  // above what they need.
  args.insert(args.end(), {"--download-per-minute", "100000000"});
  ServerProcess server(args);
  auto client = server.client();
  const std::string uploaded = uploadOne(client, "Flooded", "dev");
  ASSERT_TRUE(uploaded.starts_with("Success: ")) << uploaded;
  const std::string code = uploaded.substr(9);

  // 1 100 idle connections and 1 000 that send a header line now and then,
  // all from 127.0.0.2.
  std::vector<int> idle, slow;
  for (int i = 0; i < 1100; ++i) idle.push_back(test::connectFrom("127.0.0.2", server.port()));
  for (int i = 0; i < 1000; ++i) {
    const int fd = test::connectFrom("127.0.0.2", server.port());
    // The service may close these connections at any time. MSG_NOSIGNAL keeps that from killing
    // the test with SIGPIPE, and MSG_DONTWAIT keeps a full buffer from blocking it.
    if (fd >= 0) send(fd, "GET /healthz HTTP/1.1\r\n", 23, MSG_NOSIGNAL | MSG_DONTWAIT);
    slow.push_back(fd);
  }
  std::atomic<bool> flooding{true};
  std::thread trickle([&] {
    for (int round = 0; flooding && round < 50; ++round) {
      for (int fd : slow) {
        // One more header line and never the blank one, so these requests stay incomplete.
        if (fd >= 0) send(fd, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL | MSG_DONTWAIT);
      }
      // The one-second pause is cut into tenths so that the thread notices the end of the flood
      // quickly and the join is short.
      for (int i = 0; flooding && i < 10; ++i) std::this_thread::sleep_for(100ms);
    }
  });

  // Meanwhile 127.0.0.3 downloads as the app does, a fresh connection each.
  const std::string request = "GET /extractroutine.php?Token=" + code +
                              " HTTP/1.1\r\nHost: x\r\nUser-Agent: Mozilla/5.0 (compatible; Googlebot/2.1;)\r\nConnection: close\r\n\r\n";
  std::vector<double> milliseconds;
  int served = 0;
  for (int i = 0; i < 600; ++i) {
    const auto start = std::chrono::steady_clock::now();
    // The time covers a whole exchange on a fresh connection. The health check and the pause below
    // fall outside it.
    const std::string answer = test::rawExchange(server.port(), request, 5s, "127.0.0.3");
    milliseconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (answer.find("\r\n\r\nSuccess: ***Flooded***") != std::string::npos) ++served;
    if (i % 100 == 0) {
      const std::string health = test::rawExchange(server.port(), "GET /healthz HTTP/1.0\r\n\r\n", 5s, "127.0.0.4");
      EXPECT_TRUE(health.ends_with("\r\n\r\nok")) << health;
    }
    std::this_thread::sleep_for(2ms);
  }
  flooding = false;
  // The thread must have ended before its descriptors are closed, or it could write to a number
  // that has been given out again.
  trickle.join();
  for (int fd : idle) close(fd);
  for (int fd : slow) close(fd);

  EXPECT_EQ(served, 600);
  std::sort(milliseconds.begin(), milliseconds.end());
  // With 600 samples the index is 594, so at most the five slowest may reach 10 ms or more.
  const double p99 = milliseconds[milliseconds.size() * 99 / 100];
  EXPECT_LT(p99, 10.0) << "p99 " << p99 << " ms, slowest " << milliseconds.back() << " ms";
}

TEST(ShareProcess, TheAccessLogIsWrittenWithinASecondAndWhollyOnSighupAndStop) {
  const auto log = std::filesystem::temp_directory_path() / ("trillora-access-" + std::to_string(getpid()) + ".log");
  const auto moved = std::filesystem::path(log.string() + ".1");
  std::filesystem::remove(log);
  std::filesystem::remove(moved);
  auto args = serveArgs(databaseUrl("logrotate"));
  // Replaces the "off" that serveArgs puts last.
  args.back() = log.string();  // --access-log
  ServerProcess server(args);
  auto client = server.client();
  ASSERT_EQ(client.Get("/healthz")->body, "ok");
  // Lines are written in batches, at least once a second.
  for (int i = 0; i < 30 && linesIn(log) == 0; ++i) std::this_thread::sleep_for(100ms);
  EXPECT_EQ(linesIn(log), 1u) << "the line is in the file while the service runs";

  // The service's open descriptor follows the renamed file, so its lines would go on into the
  // moved one until it opens the log again.
  std::filesystem::rename(log, moved);  // what logrotate does, then it sends SIGHUP
  server.signal(SIGHUP);
  // The service opens the file afresh under its old name.
  EXPECT_TRUE(eventually([&] { return std::filesystem::exists(log); })) << "no new log after SIGHUP";
  // The second request is sent after the new file was seen, so its line belongs there and the
  // moved file must stay at one line.
  auto again = server.client();
  auto answer = again.Get("/healthz");
  ASSERT_TRUE(answer) << "the service died of SIGHUP";
  EXPECT_EQ(answer->body, "ok");
  for (int i = 0; i < 30 && linesIn(log) == 0; ++i) std::this_thread::sleep_for(100ms);
  EXPECT_EQ(linesIn(moved), 1u);
  EXPECT_EQ(linesIn(log), 1u);
  std::ifstream line(log);
  std::string text;
  std::getline(line, text);
  EXPECT_EQ(nlohmann::json::parse(text)["path"], "/healthz");

  // Lines still gathered when SIGTERM comes are written before the exit.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(again.Get("/terms"));
  server.signal(SIGTERM);
  EXPECT_EQ(server.waitForExit(15s), 0);
  // One line from the second health check and 50 from the requests for /terms.
  EXPECT_EQ(linesIn(log), 51u);
  std::filesystem::remove(log);
  std::filesystem::remove(moved);
}

TEST(ShareProcess, AnOperatorDeletesACodeAndTheRunningServiceForgetsIt) {
  const std::string db = databaseUrl("delete");
  ServerProcess server(serveArgs(db));
  auto client = server.client();
  const std::string uploaded = uploadOne(client, "Unwanted", "dev");
  ASSERT_TRUE(uploaded.starts_with("Success: "));
  const std::string code = uploaded.substr(9);
  const std::string target = "/extractroutine.php?Token=" + code;
  // This download before the deletion matters: it makes the service hold an answer that it must
  // later drop.
  ASSERT_TRUE(client.Get(target.c_str())->body.starts_with("Success: "));  // now in the answer cache

  std::string lower = code;
  // The unsigned char parameter matters because tolower is undefined for negative values.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  EXPECT_EQ(runCommand("delete " + lower + " --db " + db), "deleted " + code + "\n");
  std::string answer;
  // The deletion is made by another process, so the service is given 40 tries with 100 ms between
  // them to notice it.
  for (int i = 0; i < 40; ++i) {
    answer = client.Get(target.c_str())->body;
    if (answer != uploaded && !answer.starts_with("Success: ")) break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(answer, "Error: ***0xe*** unknown code");
  // A repeated deletion finds nothing, and the message names the code in its stored upper-case
  // form.
  EXPECT_EQ(runCommand("delete " + code + " --db " + db), "no collection under " + code + "\n");
  EXPECT_NE(runCommand("delete CALL-ME --db " + db).find("not a share code"), std::string::npos);
}

TEST(ShareProcess, EventThreadsDefaultToTheCoresItMayUse) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one core only";
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &two);
      ++taken;
    }
  }
  // Against the same service with one event thread, so the threads beside
  // them (database, signals, deletions, a sanitizer's) cancel out.
  auto threadsOf = [&](std::vector<std::string> extra) {
    sched_setaffinity(0, sizeof two, &two);  // the child inherits it
    auto args = serveArgs(databaseUrl("threads"));
    args.insert(args.end(), extra.begin(), extra.end());
    ServerProcess server(args);
    // The test's own thread gets its full set of cores back once the child has been started.
    sched_setaffinity(0, sizeof all, &all);
    EXPECT_EQ(server.client().Get("/healthz")->body, "ok");
    auto count = [&] {
      const auto tasks = std::filesystem::directory_iterator("/proc/" + std::to_string(server.pid()) + "/task");
      return std::distance(std::filesystem::begin(tasks), std::filesystem::end(tasks));
    };
    // The signal thread and the deletion poller start just after the
    // service says it listens; then the count stays.
    long last = -1;
    // Two readings 20 ms apart must agree, with at most 100 rounds, about two seconds of waiting.
    for (int i = 0; i < 100 && count() != last; ++i) {
      last = count();
      std::this_thread::sleep_for(20ms);
    }
    return count();
  };
  EXPECT_EQ(threadsOf({}) - threadsOf({"--threads", "1"}), 1) << "two cores: two event threads";
}

}  // namespace
}  // namespace trillora
