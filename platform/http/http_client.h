// The HTTP client: GET and POST with headers, a form body and a time-out.
//
// Requests run inside libcurl's multi interface, which the main loop moves on
// through a poll hook (Runtime::addPollHook): sending returns at once, the main
// thread never waits on the network, and every answer arrives later as an
// event on the main thread, never from inside send(). App code sees no threads.
//
// An answer is the body text whatever the HTTP status (the status is there
// for callers that want it); a request that gets no answer at all is a
// transport failure: no connection, time-out, TLS failure, or an address the
// client refuses (anything but HTTPS, except plain HTTP to this machine).
// HTTPS always verifies the peer's certificate and name; tests may trust
// their own CA file instead of the system's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace trillora {

class Runtime;

enum class HttpFailure {
  None,          // an answer came
  NoConnection,  // the host could not be found or reached, or the link broke
  TimedOut,      // no complete answer within the time-out
  Tls,           // the secure connection failed (certificate, name, handshake)
  Refused,       // the client will not send to this address
  TooLarge,      // the answer's body passed HttpOptions::maxBodyBytes
  Other,
};
const char* toString(HttpFailure f);

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  enum class Method { Get, Post };
  Method method = Method::Get;
  std::string url;
  // Sent as given, in this order, beside Host (and libcurl's "Accept: */*");
  // a header with an empty value is not sent at all, so
  // {"Accept", ""} leaves libcurl's own out.
  HttpHeaders headers;
  std::string body;          // POST only: sent as is (a form body is already encoded)
  double timeoutMs = 15000;  // the whole exchange, connection included
};

struct HttpAnswer {
  HttpFailure failure = HttpFailure::None;
  long status = 0;     // HTTP status when an answer came
  std::string body;    // the answer's body text
  std::string detail;  // what went wrong, for a developer; empty on success
  bool ok() const { return failure == HttpFailure::None; }
};

struct HttpOptions {
  std::string caFile;                   // trust these certificates instead of the system's
  size_t maxBodyBytes = 16u << 20;      // a longer answer is a failure, not a memory hog
};

class HttpClient {
 public:
  using Callback = std::function<void(const HttpAnswer&)>;
  using RequestId = uint64_t;

  HttpClient(Runtime& rt, HttpOptions options = {});
  ~HttpClient();  // cancels what is still under way; no callback runs after
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Starts a request; the callback runs once, on the main thread, from a later poll.
  RequestId send(HttpRequest request, Callback onAnswer);
  RequestId get(std::string url, HttpHeaders headers, double timeoutMs, Callback onAnswer);
  RequestId post(std::string url, HttpHeaders headers, std::string body, double timeoutMs, Callback onAnswer);
  // The request's callback will not run. Unknown or finished ids are ignored.
  void cancel(RequestId id);
  // Requests whose callbacks have not run yet.
  size_t pending() const;

  // Moves transfers on without waiting and delivers what finished. The runtime's
  // poll hook calls this; calling it by hand is harmless.
  void poll();
  // Waits up to ms of real time for network activity, then polls. For a
  // headless run whose virtual clock outpaces the network; never for app code.
  void waitForActivity(int ms);

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace trillora
