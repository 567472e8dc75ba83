#include "http_front.h"

#include "share_answers.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace trillora {
namespace {

// Bodies beyond the upload limit are still read (and dropped) up to this size
// so the client gets a clear answer; past it the answer goes out at once and
// the connection is closed.
constexpr std::size_t kDrainLimit = 16u << 20;
constexpr auto kStopGrace = std::chrono::seconds(10);

// One request, from its first line to the end of its answer.
struct RequestState {
  std::string target;  // as sent, with the query
  std::string body;
  std::size_t bytesIn = 0;
  bool bodyTooLarge = false;
  bool answered = false;
  int status = 0;
  std::size_t bytesOut = 0;
  std::string outcome;
  std::string device;
  std::string client;
  std::string method;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

std::string peerAddress(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (!info || !info->client_addr) return "";
  char text[INET6_ADDRSTRLEN] = "";
  const sockaddr* address = info->client_addr;
  if (address->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  } else if (address->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
  }
  return text;
}

MHD_Result queue(MHD_Connection* connection, RequestState& state, const HttpExchangeResponse& answer,
                 bool closeAfter) {
  MHD_Response* response = MHD_create_response_from_buffer(answer.body.size(), const_cast<char*>(answer.body.data()),
                                                           MHD_RESPMEM_MUST_COPY);
  if (!response) return MHD_NO;
  MHD_add_response_header(response, "Content-Type", answer.contentType.c_str());
  for (const auto& [name, value] : answer.headers) MHD_add_response_header(response, name.c_str(), value.c_str());
  if (closeAfter) MHD_add_response_header(response, "Connection", "close");
  const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
  MHD_destroy_response(response);
  state.answered = true;
  state.status = answer.status;
  state.bytesOut = answer.body.size();
  state.outcome = answer.outcome;
  state.device = answer.deviceTag;
  return queued;
}

}  // namespace

struct HttpFront::Callbacks {
  // Called with the raw request target before anything is decoded.
  static void* started(void* self, const char* uri, MHD_Connection*) {
    auto* front = static_cast<HttpFront*>(self);
    front->inFlight_.fetch_add(1);
    auto* state = new RequestState;
    state->target = uri ? uri : "";
    return state;
  }

  static MHD_Result request(void* self, MHD_Connection* connection, const char*, const char* method,
                            const char*, const char* uploadData, size_t* uploadSize, void** context) {
    auto* front = static_cast<HttpFront*>(self);
    auto* state = static_cast<RequestState*>(*context);
    if (!state) return MHD_NO;
    if (state->method.empty()) {
      // First call: headers are in; the body, if any, follows.
      state->method = method;
      state->client = peerAddress(connection);
      const auto& proxies = front->settings_.trustedProxies;
      if (std::find(proxies.begin(), proxies.end(), state->client) != proxies.end()) {
        if (const char* forwarded = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "X-Real-IP")) {
          if (*forwarded) state->client = forwarded;
        }
      }
      return MHD_YES;
    }
    if (*uploadSize > 0) {
      state->bytesIn += *uploadSize;
      if (!state->bodyTooLarge && state->body.size() + *uploadSize <= front->settings_.maxBodyBytes) {
        state->body.append(uploadData, *uploadSize);
      } else {
        state->bodyTooLarge = true;
        state->body.clear();
        state->body.shrink_to_fit();
      }
      *uploadSize = 0;
      if (state->bytesIn > kDrainLimit && !state->answered) {
        HttpExchangeResponse answer;
        answer.status = 413;
        answer.body = refusalAnswer(Refusal::TooLarge);
        answer.outcome = refusalCode(Refusal::TooLarge);
        return queue(connection, *state, answer, true);
      }
      return MHD_YES;
    }
    if (state->answered) return MHD_YES;
    HttpExchangeRequest exchange{state->method, state->target, std::move(state->body), state->bodyTooLarge,
                                 state->client};
    return queue(connection, *state, front->service_.handle(exchange), false);
  }

  static void completed(void* self, MHD_Connection*, void** context, MHD_RequestTerminationCode) {
    auto* front = static_cast<HttpFront*>(self);
    auto* state = static_cast<RequestState*>(*context);
    *context = nullptr;
    if (!state) return;
    if (!state->method.empty()) {
      AccessRecord record;
      record.client = state->client;
      record.method = state->method;
      record.path = state->target.substr(0, state->target.find('?'));
      record.status = state->status;
      record.outcome = state->outcome;
      record.device = state->device;
      record.bytesIn = state->bytesIn;
      record.bytesOut = state->bytesOut;
      record.milliseconds =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - state->start).count();
      front->log_.write(record);
    }
    delete state;
    front->inFlight_.fetch_sub(1);
  }
};

HttpFront::HttpFront(ShareService& service, const ServiceSettings& settings, AccessLog& log)
    : service_(service), settings_(settings), log_(log) {}

HttpFront::~HttpFront() {
  if (daemon_) MHD_stop_daemon(daemon_);
}

int HttpFront::bind() {
  sockaddr_in v4{};
  sockaddr_in6 v6{};
  const sockaddr* address = nullptr;
  unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_ITC | MHD_USE_TURBO;
  if (inet_pton(AF_INET, settings_.listenHost.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<uint16_t>(settings_.listenPort));
    address = reinterpret_cast<const sockaddr*>(&v4);
  } else if (inet_pton(AF_INET6, settings_.listenHost.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<uint16_t>(settings_.listenPort));
    address = reinterpret_cast<const sockaddr*>(&v6);
    flags |= MHD_USE_IPv6;
  } else {
    throw std::runtime_error("--listen needs a numeric address, not \"" + settings_.listenHost + "\"");
  }
  // Event threads: enough for the cores, and a few more because a request
  // may wait on the database.
  const unsigned pool = static_cast<unsigned>(std::clamp(settings_.threads, 1, 256));
  daemon_ = MHD_start_daemon(
      flags, static_cast<uint16_t>(settings_.listenPort), nullptr, nullptr, &Callbacks::request, this,
      MHD_OPTION_SOCK_ADDR, address, MHD_OPTION_THREAD_POOL_SIZE, pool, MHD_OPTION_CONNECTION_TIMEOUT,
      static_cast<unsigned>(10), MHD_OPTION_LISTEN_BACKLOG_SIZE, static_cast<unsigned>(SOMAXCONN),
      MHD_OPTION_URI_LOG_CALLBACK, &Callbacks::started, this, MHD_OPTION_NOTIFY_COMPLETED,
      &Callbacks::completed, this, MHD_OPTION_END);
  if (!daemon_) {
    throw std::runtime_error("cannot listen on " + settings_.listenHost + ":" + std::to_string(settings_.listenPort));
  }
  const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
  return info ? info->port : settings_.listenPort;
}

void HttpFront::serve() {
  {
    std::unique_lock lock(mutex_);
    stopped_.wait(lock, [this] { return stopRequested_; });
  }
  if (!daemon_) return;
  // No new connections; the requests already under way get their answers.
  const MHD_socket listening = MHD_quiesce_daemon(daemon_);
  if (listening != MHD_INVALID_SOCKET) close(listening);
  const auto deadline = std::chrono::steady_clock::now() + kStopGrace;
  while (inFlight_.load() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  MHD_stop_daemon(daemon_);
  daemon_ = nullptr;
}

void HttpFront::stop() {
  std::lock_guard lock(mutex_);
  stopRequested_ = true;
  stopped_.notify_all();
}

}  // namespace trillora
