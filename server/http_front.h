// The HTTP side of the service: a small HTTP/1.1 server of its own on epoll,
// one event thread per core (by default), all sharing one listening socket.
// It reads each request strictly (http_request.h), hands it to the
// ShareService, writes the answer and one access-log line.
//
// A request that needs the database waits, without holding its event
// thread, for a few database threads of its own (database_workers.h); every
// request read is answered, by the database or, past a deadline, with the
// storage refusal.
//
// It also keeps one client from locking out the others: connections are
// counted per address (an IPv6 /64 is one address, and its /56 and /48 have
// larger shares; a trusted proxy is not counted), a connection idle between
// requests is closed after a few seconds, a request must arrive in full
// (and its answer be read) within a deadline however slowly its bytes
// trickle in, bodies in flight are held within the address's and the
// service's memory shares, and the total follows the process's descriptor
// limit, which is raised to its hard ceiling. When that total is reached, a
// new address takes the place of an idle connection of the heaviest group.
//
// GNU libmicrohttpd served here before; its fixed HTML error pages, its
// request line cut at a NUL byte and its unexposed per-connection state were
// what this front was written to avoid.
#pragma once

#include "access_log.h"
#include "database_workers.h"
#include "service_settings.h"
#include "share_service.h"
#include "static_site.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace trillora {

struct RequestHead;

class HttpFront {
 public:
  HttpFront(ShareService& service, const ServiceSettings& settings, AccessLog& log);
  ~HttpFront();
  HttpFront(const HttpFront&) = delete;
  HttpFront& operator=(const HttpFront&) = delete;

  // Binds and starts the event threads; returns the port (the chosen one
  // for port 0). Throws std::runtime_error when the address cannot be bound.
  int bind();
  // Blocks until stop(); then stops accepting, lets requests in flight
  // finish (up to a few seconds) and closes every connection.
  void serve();
  // Safe from any thread, also before serve() has started.
  void stop();

  // Open connections in all, for the operator's figures and the tests.
  int openConnections() const { return open_.load(); }
  // The connection limits in force once bound.
  int maxConnections() const { return maxConnections_; }

  struct Connection;
  struct Worker;

 private:
  void run(Worker& worker);
  void acceptSome(Worker& worker);
  void onEvent(Worker& worker, Connection& connection, unsigned events);
  bool readInput(Worker& worker, Connection& connection);
  bool processInput(Worker& worker, Connection& connection);
  bool awaitDatabase(Worker& worker, Connection& connection, Triage triaged, const RequestHead& head,
                     std::size_t bytesIn, bool keepAlive);
  void takeDatabaseAnswers(Worker& worker);
  void finishWaiting(Worker& worker, Connection& connection, const HttpExchangeResponse& response);
  bool answer(Worker& worker, Connection& connection, const HttpExchangeResponse& response,
              const RequestHead* head, std::size_t bytesIn, bool keepAlive);
  bool flushOutput(Worker& worker, Connection& connection);
  void beginLingering(Worker& worker, Connection& connection);
  void closeConnection(Worker& worker, Connection& connection);
  void watch(Worker& worker, Connection& connection, unsigned events);
  void checkDeadlines(Worker& worker);
  bool admitAddress(const std::vector<std::string>& groups);
  void releaseAddress(const std::vector<std::string>& groups);
  int groupLimit(std::size_t width) const;
  double weightLocked(const std::vector<std::string>& groups) const;
  bool makeRoom(Worker& worker, const std::vector<std::string>& newcomer);
  // 0 when the body may be received; else the status of its refusal.
  int holdBody(Connection& connection, const std::string& client, std::size_t bytes);
  void releaseBody(Connection& connection);
  bool stopping() const { return stopping_.load(std::memory_order_relaxed); }

  ShareService& service_;
  ServiceSettings settings_;
  std::unique_ptr<StaticSite> site_;  // --web
  AccessLog& log_;
  int listenFd_ = -1;
  int maxConnections_ = 0;
  std::vector<std::unique_ptr<Worker>> workers_;
  // Requests that need the database wait for these threads, never an event thread.
  std::unique_ptr<DatabaseWorkers> database_;
  std::atomic<int> open_{0};
  std::atomic<bool> stopping_{false};
  std::atomic<int> workersListening_{0};

  std::mutex addressMutex_;
  std::unordered_map<std::string, int> perAddress_;  // open connections by each group of address

  // Bytes of bodies being received or waiting for their answer, in all and
  // by client address.
  std::mutex bodyMutex_;
  std::size_t bodyBytes_ = 0;
  std::unordered_map<std::string, std::size_t> bodyBytesPerAddress_;

  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopRequested_ = false;
  bool served_ = false;
};

}  // namespace trillora
