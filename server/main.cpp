// trillora-server: the share service, and the operator's commands beside it.
#include "access_log.h"
#include "http_front.h"
#include "service_settings.h"
#include "share_code.h"
#include "share_service.h"
#include "share_store.h"

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <malloc.h>
#include <mutex>
#include <pthread.h>
#include <thread>

using namespace trillora;

namespace {

// How soon every instance's answer cache forgets a code an operator deleted.
constexpr auto kDeletionPollEvery = std::chrono::seconds(1);

int serve(const ServiceSettings& settings) {
  // SIGTERM, SIGINT and SIGHUP are taken by one thread with sigwait, so they
  // are handled in ordinary code: a stop lets requests in flight finish, a
  // hang-up reopens the access log (logrotate's habit).
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  // Upload bodies are allocated whole; from this size on they get pages of
  // their own, which go back to the system once answered. (Left to itself
  // malloc raises this bound after the first large free, and a burst of
  // large bodies would then stay in the heap for good.)
  mallopt(M_MMAP_THRESHOLD, 256 << 10);
  auto store = openShareStore(settings.database, settings.databaseConnections, settings.databaseTimeoutSeconds);
  ShareService service(*store, settings);
  AccessLog log(settings.accessLog, settings.accessLogSample);
  HttpFront front(service, settings, log);
  const int port = front.bind();
  std::printf("trillora-server listening on %s:%d\n", settings.listenHost.c_str(), port);
  std::fflush(stdout);

  std::thread signalHandler([&] {
    for (;;) {
      int signal = 0;
      sigwait(&signals, &signal);
      if (signal != SIGHUP) break;
      log.reopen();
    }
    front.stop();
  });
  std::mutex pollMutex;
  std::condition_variable pollWake;
  bool stopped = false;
  std::thread deletionPoller([&] {
    std::unique_lock lock(pollMutex);
    while (!pollWake.wait_for(lock, kDeletionPollEvery, [&] { return stopped; })) {
      try {
        service.forgetDeletedCodes();
      } catch (const std::exception&) {
        // The database is away; cached answers go on being served meanwhile.
      }
    }
  });
  front.serve();
  {
    std::lock_guard lock(pollMutex);
    stopped = true;
  }
  pollWake.notify_all();
  deletionPoller.join();
  // serve() also returns if listening failed; wake the signal thread either way.
  pthread_kill(signalHandler.native_handle(), SIGTERM);
  signalHandler.join();
  log.flush();
  std::fprintf(stderr, "trillora-server stopped\n");
  return 0;
}

int setBlocked(const ServiceSettings& settings, const std::string& device, bool blocked) {
  auto store = openShareStore(settings.database, 1, settings.databaseTimeoutSeconds);
  store->setDeviceBlocked(ShareService::deviceKey(device), blocked);
  std::printf("%s %s\n", blocked ? "blocked" : "unblocked", ShareService::deviceKey(device).substr(0, 16).c_str());
  return 0;
}

int deleteCode(const ServiceSettings& settings, const std::string& given) {
  const auto code = normaliseShareCode(given);
  if (!code) {
    std::fprintf(stderr, "trillora-server: \"%s\" is not a share code (8 to 12 letters and digits)\n", given.c_str());
    return 2;
  }
  auto store = openShareStore(settings.database, 1, settings.databaseTimeoutSeconds);
  if (!store->deleteCollection(*code, systemClockMs())) {
    std::printf("no collection under %s\n", code->c_str());
    return 1;
  }
  std::printf("deleted %s\n", code->c_str());
  return 0;
}

int printStats(const ServiceSettings& settings) {
  auto store = openShareStore(settings.database, 1, settings.databaseTimeoutSeconds);
  const StoreStats stats = store->stats(systemClockMs());
  std::printf("collections %lld\nuploads_last_24h %lld\ndevices %lld\nblocked_devices %lld\n",
              static_cast<long long>(stats.collections), static_cast<long long>(stats.uploadsLastDay),
              static_cast<long long>(stats.devices), static_cast<long long>(stats.blockedDevices));
  return 0;
}

// usageText() with the two answers every program gives.
std::string helpText() {
  return usageText() +
         "  -h, --help                  show this help and exit\n"
         "  --version                   show the version and exit\n";
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Looked for anywhere among the arguments and before parsing, so it works even beside options
    // that parseCommandLine would refuse.
    if (std::find(args.begin(), args.end(), "--version") != args.end()) {
      std::cout << "trillora-server " TRILLORA_VERSION "\n";
      return 0;
    }
    const CommandLine line = parseCommandLine(args);
    switch (line.command) {
      case Command::Help: std::cout << helpText(); return 0;
      case Command::Serve: return serve(line.settings);
      case Command::Block: return setBlocked(line.settings, line.device, true);
      case Command::Unblock: return setBlocked(line.settings, line.device, false);
      case Command::Delete: return deleteCode(line.settings, line.code);
      case Command::Stats: return printStats(line.settings);
    }
  } catch (const std::invalid_argument& error) {
    // invalid_argument derives from std::exception, so its handler must come first to be reached.
    // It adds the help text and exits with 2; other failures print their message and exit with 1.
    std::cerr << "trillora-server: " << error.what() << "\n\n" << helpText();
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "trillora-server: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
