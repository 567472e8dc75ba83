// What the share client's tests stand on: the trillora-server binary started
// on loopback, a tiny stand-in server that answers whatever a test sets (for
// answers the real service never gives) and records what it was sent, and an
// app with the headless host, its native parts, HTTP client and documents
// directory, whose sharing-screen hooks are recorded.
#pragma once

#include "tests/support/spawn_server.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/context.h"
#include "app/mydata.h"
#include "app/settings.h"
#include "catalogue/jsonstore.h"
#include "platform/headless/headless_host.h"
#include "platform/http/http_client.h"
#include "platform/headless/headless_native.h"
#include "sharing/shareclient.h"

extern char** environ;

namespace trillora::testing {

// A folder of its own under the temporary directory, removed at the end.
struct ScratchDir {
  std::filesystem::path path;
  explicit ScratchDir(const std::string& what) {
    static int serial = 0;
    path = std::filesystem::temp_directory_path() /
           ("trillora-sharing-" + what + "-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// Runs the server binary with arguments; its exit status.
inline int runServerCommand(std::vector<std::string> args) {
  args.insert(args.begin(), TRILLORA_SERVER_BINARY);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The share service as operators run it, on a free loopback port, with its
// own SQLite file. `limits` are extra options (the defaults let everything in).
class ShareServer {
 public:
  explicit ShareServer(std::vector<std::string> limits = {}) : dir_("service") {
    database_ = "sqlite:" + (dir_.path / "share.db").string();
    std::vector<std::string> args = {TRILLORA_SERVER_BINARY, "--listen", "127.0.0.1:0", "--db", database_,
                                     "--access-log", "off", "--wait-seconds", "0", "--daily-limit", "0",
                                     "--upload-burst", "100000", "--upload-per-minute", "100000",
                                     "--address-daily-uploads", "0", "--address-daily-mb", "0",
                                     "--download-burst", "100000", "--download-per-minute", "100000"};
    args.insert(args.end(), limits.begin(), limits.end());  // later options win
    const auto started = testing::spawnListeningServer(std::move(args));
    pid_ = started.pid;
    port_ = started.port;
  }
  ~ShareServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Blocks a device identifier the way an operator does.
  bool block(const std::string& deviceId) const { return runServerCommand({"block", deviceId, "--db", database_}) == 0; }

 private:
  ScratchDir dir_;
  std::string database_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// A stand-in on loopback: answers both paths with the body (and status) a
// test sets, and keeps the last request it got. Held, it answers only once
// released (a slow network).
class StubServer {
 public:
  StubServer() {
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
      std::unique_lock lock(mutex_);
      released_.wait(lock, [this] { return !held_; });
      last_ = request;
      response.status = status_;
      response.set_content(body_, contentType_);
    };
    server_.Post("/addroutine.php", handler);
    server_.Get("/extractroutine.php", handler);
    // One answer per connection: a client kept alive past its test would
    // hold the stub's shutdown for the whole keep-alive time.
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~StubServer() {
    release();
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void answer(std::string body, int status = 200, std::string contentType = "text/plain") {
    std::lock_guard lock(mutex_);
    body_ = std::move(body);
    status_ = status;
    contentType_ = std::move(contentType);
  }
  httplib::Request lastRequest() {
    std::lock_guard lock(mutex_);
    return last_;
  }
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    released_.notify_all();
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  std::string body_, contentType_ = "text/plain";
  int status_ = 200;
  httplib::Request last_;
};

// What the sharing screen was told, in order.
struct ScreenRecord {
  std::vector<std::string> steps;  // "hideBusy", "showShareCode", "confirmImport"
  std::string shareCode;
  ShareFields fields;
};

// The app around the client, pointed at a service address.
class SharingApp {
 public:
  explicit SharingApp(const std::string& serviceUrl) : docs_("docs"), store(docs_.path) {
    settings.set("shareservice=" + serviceUrl);
    settings.set("supportmail=help@trillora.test");
    mydata.appVersion = "2.1.0";
    native.setTargetStore("google");
    field = native.newTextField(host.runtime().sceneLayer(), 180, 200, 300, 40);
  }

  ShareClient client() { return {context, http, native}; }
  SharingScreenHooks hooks() {
    return {[this] { screen.steps.push_back("hideBusy"); },
            [this](const std::string& code) {
              screen.steps.push_back("showShareCode");
              screen.shareCode = code;
            },
            [this](const ShareFields& fields) {
              screen.steps.push_back("confirmImport");
              screen.fields = fields;
            },
            field};
  }

  // The busy screen's wait: the virtual clock in small steps while the real
  // network answers, until the screen was handed a result or an alert shows.
  bool settle(double maxRealMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(maxRealMs);
    auto settled = [this] {
      return native.alerts().top() != nullptr ||
             (!screen.steps.empty() && screen.steps.back() != "hideBusy");
    };
    while (!settled()) {
      if (std::chrono::steady_clock::now() > end) return false;
      http.waitForActivity(5);
      host.advance(5);
    }
    return true;
  }

  // The steps of one upload or download from the submit to the outcome: the
  // keyboard is put away while the request runs (as the sharing screen does).
  void upload(const std::string& name, bool withScales, bool withRoutines) {
    begin();
    uploadCollection(client(), name, withScales, withRoutines, hooks());
    ASSERT_TRUE(settle()) << "no outcome for the upload of " << name;
  }
  void fetch(std::string code) {  // a copy: begin() clears the record it may come from
    begin();
    fetchCollection(client(), code, hooks());
    ASSERT_TRUE(settle()) << "no outcome for the download of " << code;
  }

  const AlertSpec* alert() { return native.alerts().top(); }
  bool fieldHasFocus() { return native.keyboard().focused() == field; }

  HeadlessHost host{360, 640, "/nonexistent-assets"};
  HeadlessNative native{host.runtime()};
  HttpClient http{host.runtime()};

 private:
  ScratchDir docs_;

 public:
  JsonStore store;
  MyData mydata;
  Settings settings;
  AppContext context{host.runtime(), mydata, store, settings, nullptr, {}, nullptr, &native, &http};
  std::shared_ptr<TextField> field;
  ScreenRecord screen;

 private:
  void begin() {
    screen = {};
    native.setKeyboardFocus(nullptr);
  }
};

}  // namespace trillora::testing
