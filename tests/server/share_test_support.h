// Helpers for the share service's tests: the app's side of the protocol
// (percent-encoding, the upload body and its digest), random valid
// collections, and a service running on loopback inside the test process.
#pragma once

#include "http_front.h"
#include "service_settings.h"
#include "share_service.h"
#include "share_store.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>

namespace trillora::test {

// The app's percentEncode: line feeds become CR LF, every byte but ASCII
// letters, digits and blanks becomes %XX (upper-case), blanks become %20.
std::string percentEncode(const std::string& text);

// "CollectionName=..&Scales=..&Routines=..&Hash=<md5 of those>&Gash=<device>"
std::string uploadBody(const std::string& name, const std::string& scales,
                       const std::string& routines, const std::string& device);

struct Collection {
  std::string name;
  std::string scales;    // JSON text, empty when none
  std::string routines;  // JSON text, empty when none
};

// Names from the whole allowed set, 0..maxScales scales and 0..maxRoutines
// routines (at least one record in all), written as the app's JSON store does.
Collection randomCollection(std::mt19937& rng, int maxScales = 50, int maxRoutines = 50);
nlohmann::json scaleRecord(const std::string& name, std::vector<int> pattern);
nlohmann::json routineRecord(const std::string& name, int steps);

// Limits out of the way, for tests about something else.
ServiceSettings openSettings();

// A ShareService with its HTTP front on 127.0.0.1 and a port of its own.
class RunningService {
 public:
  RunningService(ShareStore& store, ServiceSettings settings);
  ~RunningService();
  int port() const { return port_; }
  int openConnections() const { return front_.openConnections(); }
  httplib::Client client() const;

  // The two requests exactly as the app sends them; the answer's body, or
  // "transport failure".
  std::string upload(const std::string& body) const;
  std::string download(const std::string& code) const;

 private:
  ShareService service_;
  AccessLog log_{"off"};
  HttpFront front_;
  int port_ = 0;
  std::thread thread_;
};

// A TCP connection to 127.0.0.1:port from a loopback `source` address
// (127.0.0.2 and so on are this machine too); -1 when it cannot connect.
int connectFrom(const std::string& source, int port);

// Sends `bytes` on a fresh connection and returns everything read until the
// service closes it or `within` has passed.
std::string rawExchange(int port, const std::string& bytes,
                        std::chrono::milliseconds within = std::chrono::seconds(5),
                        const std::string& source = "127.0.0.1");

// Reads from `fd` until it closes or `within` passes; false on the time-out.
bool readUntilClosed(int fd, std::string& into, std::chrono::milliseconds within);

// The fields of a download success between the "***" markers.
std::vector<std::string> shareFields(const std::string& body);

}  // namespace trillora::test
