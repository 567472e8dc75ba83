// The trillora-server binary as operators run it: killed hard in the middle
// of uploads it loses nothing it answered for; stopped with SIGTERM it
// finishes the request in flight; block, unblock and stats work on its file.
#include "share_test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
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
#include <filesystem>
#include <fstream>
#include <mutex>

#include "tests/support/spawn_server.h"

extern char** environ;

namespace trillora {
namespace {

using namespace std::chrono_literals;

class ServerProcess {
 public:
  explicit ServerProcess(std::vector<std::string> args) {
    args.insert(args.begin(), TRILLORA_SERVER_BINARY);
    const auto started = testing::spawnListeningServer(std::move(args));
    pid_ = started.pid;
    port_ = started.port;
  }
  ~ServerProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  void signal(int number) { kill(pid_, number); }
  // The exit status, or -1 when it has not ended within the time.
  int waitForExit(std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(5);
    return c;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

std::string databaseUrl(const std::string& name) {
  const auto path = std::filesystem::temp_directory_path() / ("trillora-" + name + "-" + std::to_string(getpid()) + ".db");
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
  return "sqlite:" + path.string();
}

std::vector<std::string> serveArgs(const std::string& db) {
  return {"--listen", "127.0.0.1:0", "--db", db, "--wait-seconds", "0", "--daily-limit", "0",
          "--upload-burst", "100000", "--download-burst", "100000", "--address-daily-uploads", "0",
          "--address-daily-mb", "0", "--access-log", "off"};
}

std::string runCommand(const std::string& arguments) {
  std::string output;
  FILE* pipe = popen((std::string(TRILLORA_SERVER_BINARY) + " " + arguments + " 2>&1").c_str(), "r");
  char buffer[256];
  while (pipe && fgets(buffer, sizeof buffer, pipe)) output += buffer;
  if (pipe) pclose(pipe);
  return output;
}

TEST(ShareProcess, EveryAnsweredUploadSurvivesSigkill) {
  const std::string db = databaseUrl("durability");
  const std::string scales = nlohmann::json::array({test::scaleRecord("up", {0, 4, 7})}).dump();
  std::vector<std::pair<std::string, std::string>> stored;  // code, name
  std::mutex storedMutex;
  {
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
    stop = true;
    for (auto& t : lanes) t.join();
  }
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

TEST(ShareProcess, SigtermFinishesTheRequestInFlight) {
  ServerProcess server(serveArgs(databaseUrl("graceful")));
  const std::string scales = nlohmann::json::array({test::scaleRecord("up", {0})}).dump();
  const std::string body = test::uploadBody("Graceful", scales, "", "dev");

  const int sock = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(server.port()));
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  ASSERT_EQ(connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string head = "POST /addroutine.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\n\r\n";
  const std::string first = head + body.substr(0, body.size() / 2);
  ASSERT_EQ(send(sock, first.data(), first.size(), 0), static_cast<ssize_t>(first.size()));
  std::this_thread::sleep_for(200ms);
  server.signal(SIGTERM);
  std::this_thread::sleep_for(200ms);
  const std::string rest = body.substr(body.size() / 2);
  ASSERT_EQ(send(sock, rest.data(), rest.size(), 0), static_cast<ssize_t>(rest.size()));
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = recv(sock, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<size_t>(n));
  close(sock);
  EXPECT_NE(answer.find("\r\n\r\nSuccess: "), std::string::npos) << answer;
  EXPECT_EQ(server.waitForExit(10s), 0);
}

TEST(ShareProcess, OperatorCommandsBlockUnblockAndCount) {
  const std::string db = databaseUrl("operator");
  const std::string scales = nlohmann::json::array({test::scaleRecord("up", {0})}).dump();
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
    EXPECT_NE(runCommand("unblock device-9 --db " + db).find("unblocked"), std::string::npos);
    EXPECT_TRUE(upload("device-9").starts_with("Success: "));
  }
  const std::string stats = runCommand("stats --db " + db);
  EXPECT_NE(stats.find("collections 2\n"), std::string::npos) << stats;
  EXPECT_NE(stats.find("blocked_devices 0\n"), std::string::npos) << stats;
  EXPECT_NE(runCommand("--db nowhere:x").find("--db needs"), std::string::npos);
}

std::string uploadOne(httplib::Client& client, const std::string& name, const std::string& device) {
  const std::string scales = nlohmann::json::array({test::scaleRecord("up", {0, 4, 7})}).dump();
  auto result = client.Post("/addroutine.php", test::uploadBody(name, scales, "", device), "application/x-www-form-urlencoded");
  return result ? result->body : "transport failure";
}

std::size_t linesIn(const std::filesystem::path& path) {
  std::ifstream file(path);
  return static_cast<std::size_t>(std::count(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>(), '\n'));
}

TEST(ShareProcess, OneAddressFloodingConnectionsLocksNobodyOut) {
  // As many descriptors as this process may have: the flood needs 2 100.
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur < 2400) GTEST_SKIP() << "the descriptor limit (" << limit.rlim_cur << ") is below the flood's 2 100";

  auto args = serveArgs(databaseUrl("flood"));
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
    if (fd >= 0) send(fd, "GET /healthz HTTP/1.1\r\n", 23, MSG_NOSIGNAL | MSG_DONTWAIT);
    slow.push_back(fd);
  }
  std::atomic<bool> flooding{true};
  std::thread trickle([&] {
    for (int round = 0; flooding && round < 50; ++round) {
      for (int fd : slow) {
        if (fd >= 0) send(fd, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL | MSG_DONTWAIT);
      }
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
  trickle.join();
  for (int fd : idle) close(fd);
  for (int fd : slow) close(fd);

  EXPECT_EQ(served, 600);
  std::sort(milliseconds.begin(), milliseconds.end());
  const double p99 = milliseconds[milliseconds.size() * 99 / 100];
  EXPECT_LT(p99, 10.0) << "p99 " << p99 << " ms, slowest " << milliseconds.back() << " ms";
}

TEST(ShareProcess, TheAccessLogIsWrittenWithinASecondAndWhollyOnSighupAndStop) {
  const auto log = std::filesystem::temp_directory_path() / ("trillora-access-" + std::to_string(getpid()) + ".log");
  const auto moved = std::filesystem::path(log.string() + ".1");
  std::filesystem::remove(log);
  std::filesystem::remove(moved);
  auto args = serveArgs(databaseUrl("logrotate"));
  args.back() = log.string();  // --access-log
  ServerProcess server(args);
  auto client = server.client();
  ASSERT_EQ(client.Get("/healthz")->body, "ok");
  // Lines are written in batches, at least once a second.
  for (int i = 0; i < 30 && linesIn(log) == 0; ++i) std::this_thread::sleep_for(100ms);
  EXPECT_EQ(linesIn(log), 1u) << "the line is in the file while the service runs";

  std::filesystem::rename(log, moved);  // what logrotate does, then it sends SIGHUP
  server.signal(SIGHUP);
  std::this_thread::sleep_for(200ms);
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
  ASSERT_TRUE(client.Get(target.c_str())->body.starts_with("Success: "));  // now in the answer cache

  std::string lower = code;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  EXPECT_EQ(runCommand("delete " + lower + " --db " + db), "deleted " + code + "\n");
  std::string answer;
  for (int i = 0; i < 40; ++i) {
    answer = client.Get(target.c_str())->body;
    if (answer != uploaded && !answer.starts_with("Success: ")) break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(answer, "Error: ***0xe*** unknown code");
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
    sched_setaffinity(0, sizeof all, &all);
    EXPECT_EQ(server.client().Get("/healthz")->body, "ok");
    auto count = [&] {
      const auto tasks = std::filesystem::directory_iterator("/proc/" + std::to_string(server.pid()) + "/task");
      return std::distance(std::filesystem::begin(tasks), std::filesystem::end(tasks));
    };
    // The signal thread and the deletion poller start just after the
    // service says it listens; then the count stays.
    long last = -1;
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
