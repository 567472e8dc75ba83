// The HTTP side of the service, on GNU libmicrohttpd (epoll, a pool of event
// threads): reads each request (bodies up to the upload limit, the rest
// drained and dropped), hands it to the ShareService, writes the answer and
// one access-log line. cpp-httplib was measured first: with a thread per
// connection and a poll per read, even its lightest answer peaked near
// 44 000 requests a second on loopback, about half of nginx's static rate;
// this front serves the same trivial answer at over 100 000.
#pragma once

#include "access_log.h"
#include "service_settings.h"
#include "share_service.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

struct MHD_Daemon;

namespace trillora {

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

  struct Callbacks;  // the C callbacks of the library

 private:
  ShareService& service_;
  ServiceSettings settings_;
  AccessLog& log_;
  MHD_Daemon* daemon_ = nullptr;
  std::atomic<int> inFlight_{0};
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopRequested_ = false;
};

}  // namespace trillora
