#include "http_front.h"

#include "client_address.h"
#include "http_request.h"
#include "share_answers.h"
#include "utc_text.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <thread>

namespace trillora {
namespace {

using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kStopGrace = 10s;
// A trusted proxy keeps its connections for reuse; nginx's upstream
// keepalive_timeout is 60 s unless set lower.
constexpr auto kProxyIdle = 120s;
// After an answer that ends the connection, what the client still sends is
// read and dropped for a moment, so that closing does not reset the
// connection and destroy the answer before the client has read it.
constexpr auto kLinger = 2s;
constexpr auto kDeadlineCheckEvery = 100ms;
// Descriptors kept back from connections: the database, the log, files.
constexpr int kReservedDescriptors = 256;
constexpr int kAcceptBatch = 64;
constexpr std::size_t kReadChunk = 64 << 10;
// Requests that may wait for the database threads at once; past that, the
// database is plainly not keeping up and they are answered at once.
constexpr std::size_t kDatabaseQueue = 4096;

enum class Phase {
  Idle,       // between requests: no byte of the next one yet
  Receiving,  // a request is arriving
  Waiting,    // a request read in full waits for the database threads
  Writing,    // an answer is waiting for the client to read it
  Lingering,  // answered, write side shut, dropping what still comes
};

// An address of another family gives an empty text.
std::string peerText(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
  } else if (address.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
  }
  return text;
}

const char* reasonPhrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return status < 400 ? "OK" : "Error";
  }
}


// Builds the answer for a request that is turned away here, before the service sees it. The
// refusal gives both the body and the outcome for the log.
HttpExchangeResponse frontRefusal(int status, Refusal refusal) {
  HttpExchangeResponse response;
  response.status = status;
  response.body = refusalAnswer(refusal);
  response.outcome = refusalCode(refusal);
  return response;
}

// Raises the soft descriptor limit to the hard one; returns the soft limit.
int raiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  // The cap of 16777216 keeps an unlimited or huge limit within an int.
  return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 24));
}

}  // namespace

struct HttpFront::Connection {
  int fd = -1;
  std::string peer;   // the peer's address as text
  // What the per-address counts count (the address or its /64, then the
  // wider IPv6 prefixes); none for a trusted proxy.
  std::vector<std::string> groups;
  // The body of the current request, held against the memory budgets.
  std::string bodyAddress;
  std::size_t bodyHeld = 0;
  bool fromProxy = false;
  Phase phase = Phase::Idle;
  // Set anew on entering a phase and not moved by single reads or writes, so a slow trickle of
  // bytes does not extend it.
  SteadyClock::time_point deadline;
  // Tells watch whether to add the descriptor to the epoll set or to modify its entry.
  bool registered = false;
  unsigned watching = 0;  // the epoll events asked for
  // The end of the client's stream, or a broken connection, was met while reading; no further
  // input is expected.
  bool peerClosed = false;

  std::string in;  // received and not yet consumed
  HeadScan scan;
  // Kept while the body arrives, so that the head is read only once. headLength belongs to it.
  std::optional<RequestHead> head;  // once the head of the current request is in
  std::size_t headLength = 0;
  SteadyClock::time_point started;  // the current request's first byte

  std::string out;
  // How many bytes of out the socket has taken; flushOutput resumes from here.
  std::size_t sent = 0;
  bool closeAfterWrite = false;
  std::optional<AccessRecord> record;  // written once the answer is out

  // While Waiting: the request and what to answer if the database does not
  // get to it in time.
  struct Awaited {
    std::uint64_t serial = 0;
    std::shared_ptr<DatabaseTask> task;
    RequestHead head;
    std::size_t bytesIn = 0;
    bool keepAlive = false;
    bool extended = false;  // its deadline passed once while the work ran (or may not)
    HttpExchangeResponse unavailable;
  };
  std::optional<Awaited> awaited;
};

struct HttpFront::Worker {
  int epoll = -1;
  int wake = -1;
  bool listening = false;
  std::unordered_map<Connection*, std::unique_ptr<Connection>> connections;
  // Connections waiting for the database, by the serial their answer comes back with.
  std::unordered_map<std::uint64_t, Connection*> waiting;
  std::uint64_t nextSerial = 1;
  std::mutex answersMutex;  // the database threads hand answers over here
  std::vector<std::pair<std::uint64_t, HttpExchangeResponse>> databaseAnswers;
  SteadyClock::time_point nextDeadlineCheck;
  std::thread thread;
};

HttpFront::HttpFront(ShareService& service, const ServiceSettings& settings, AccessLog& log)
    : service_(service), settings_(settings), log_(log) {
  if (!settings_.webDir.empty()) site_ = std::make_unique<StaticSite>(settings_.webDir);
}

HttpFront::~HttpFront() {
  stop();
  if (!served_) {
    stopping_ = true;
    for (auto& worker : workers_) {
      const std::uint64_t one = 1;
      if (write(worker->wake, &one, sizeof one) < 0) {
        // The worker still notices the stop at its next deadline check.
      }
    }
  }
  for (auto& worker : workers_) {
    if (worker->thread.joinable()) worker->thread.join();
  }
  // The database threads hand answers to the workers' wake-up descriptors:
  // they stop before those close.
  database_.reset();
  for (auto& worker : workers_) {
    close(worker->epoll);
    close(worker->wake);
  }
  if (listenFd_ >= 0) close(listenFd_);
}

int HttpFront::bind() {
  sockaddr_storage address{};
  socklen_t length = 0;
  auto& v4 = reinterpret_cast<sockaddr_in&>(address);
  auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
  if (inet_pton(AF_INET, settings_.listenHost.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<uint16_t>(settings_.listenPort));
    length = sizeof v4;
  } else if (inet_pton(AF_INET6, settings_.listenHost.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<uint16_t>(settings_.listenPort));
    length = sizeof v6;
  } else {
    throw std::runtime_error("--listen needs a numeric address, not \"" + settings_.listenHost + "\"");
  }
  const std::string where = settings_.listenHost + ":" + std::to_string(settings_.listenPort);
  listenFd_ = socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error("cannot listen on " + where + ": " + std::strerror(errno));
  const int on = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listenFd_, 4096) != 0) {
    const std::string reason = std::strerror(errno);
    close(listenFd_);
    listenFd_ = -1;
    throw std::runtime_error("cannot listen on " + where + ": " + reason);
  }
  sockaddr_storage bound{};
  socklen_t boundLength = sizeof bound;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &boundLength);
  const int port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(bound).sin6_port
                                                     : reinterpret_cast<sockaddr_in&>(bound).sin_port);

  const int descriptors = raiseDescriptorLimit();
  const int allowed = std::max(64, descriptors - kReservedDescriptors);
  maxConnections_ = settings_.maxConnections > 0 ? std::min(settings_.maxConnections, allowed) : allowed;

  database_ = std::make_unique<DatabaseWorkers>(settings_.databaseConnections, kDatabaseQueue);
  const int threads = settings_.threads > 0 ? settings_.threads : availableCores();
  for (int i = 0; i < threads; ++i) {
    auto worker = std::make_unique<Worker>();
    worker->epoll = epoll_create1(EPOLL_CLOEXEC);
    worker->wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (worker->epoll < 0 || worker->wake < 0) throw std::runtime_error("cannot start the event threads");
    epoll_event listenEvent{};
    // Each new connection wakes one idle thread, not all of them.
    listenEvent.events = EPOLLIN | EPOLLEXCLUSIVE;
    listenEvent.data.ptr = nullptr;
    epoll_event wakeEvent{};
    wakeEvent.events = EPOLLIN;
    wakeEvent.data.ptr = &worker->wake;
    epoll_ctl(worker->epoll, EPOLL_CTL_ADD, listenFd_, &listenEvent);
    epoll_ctl(worker->epoll, EPOLL_CTL_ADD, worker->wake, &wakeEvent);
    worker->listening = true;
    workersListening_.fetch_add(1);
    workers_.push_back(std::move(worker));
  }
  for (auto& worker : workers_) {
    Worker* w = worker.get();
    worker->thread = std::thread([this, w] { run(*w); });
  }
  return port;
}

void HttpFront::serve() {
  {
    std::unique_lock lock(mutex_);
    // A stop that came before this call is seen at once, because the flag is tested before
    // waiting.
    stopped_.wait(lock, [this] { return stopRequested_; });
    served_ = true;
  }
  // No new connections; the requests already under way get their answers.
  stopping_ = true;
  for (auto& worker : workers_) {
    const std::uint64_t one = 1;
    if (write(worker->wake, &one, sizeof one) < 0) {
      // Noticed at the next deadline check instead.
    }
  }
  while (workersListening_.load() > 0) std::this_thread::sleep_for(1ms);
  // Closed only after each worker has taken it out of its epoll set; earlier, a worker could still
  // call accept4 on a closed or reused descriptor.
  if (listenFd_ >= 0) {
    close(listenFd_);
    listenFd_ = -1;
  }
  for (auto& worker : workers_) {
    if (worker->thread.joinable()) worker->thread.join();
  }
}

// Only sets the flag and wakes serve, which does the winding down; calling it again changes
// nothing.
void HttpFront::stop() {
  std::lock_guard lock(mutex_);
  stopRequested_ = true;
  stopped_.notify_all();
}

void HttpFront::run(Worker& worker) {
  epoll_event events[256];
  std::optional<SteadyClock::time_point> stopDeadline;
  for (;;) {
    const int count = epoll_wait(worker.epoll, events, 256, 100);
    for (int i = 0; i < count; ++i) {
      void* tag = events[i].data.ptr;
      if (tag == nullptr) {
        acceptSome(worker);
      } else if (tag == &worker.wake) {
        std::uint64_t value = 0;
        if (read(worker.wake, &value, sizeof value) < 0) {
          // Nothing to read: another wake-up took it.
        }
        takeDatabaseAnswers(worker);
      } else {
        onEvent(worker, *static_cast<Connection*>(tag), events[i].events);
      }
    }
    if (stopping()) {
      if (worker.listening) {
        epoll_ctl(worker.epoll, EPOLL_CTL_DEL, listenFd_, nullptr);
        worker.listening = false;
        workersListening_.fetch_sub(1);
        stopDeadline = SteadyClock::now() + kStopGrace;
      }
      // Connections between requests are closed; those with a request
      // under way are answered first.
      std::vector<Connection*> idle;
      for (auto& [key, connection] : worker.connections) {
        if (connection->phase == Phase::Idle && connection->in.empty()) idle.push_back(key);
      }
      for (Connection* connection : idle) closeConnection(worker, *connection);
      if (worker.connections.empty() || SteadyClock::now() >= *stopDeadline) break;
    }
    if (SteadyClock::now() >= worker.nextDeadlineCheck) checkDeadlines(worker);
  }
  while (!worker.connections.empty()) closeConnection(worker, *worker.connections.begin()->second);
}

void HttpFront::acceptSome(Worker& worker) {
  for (int i = 0; i < kAcceptBatch; ++i) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int fd = accept4(listenFd_, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;  // none waiting (or out of descriptors: the next wake-up tries again)
    const std::string peer = peerText(address);
    const auto& proxies = settings_.trustedProxies;
    const bool fromProxy = std::find(proxies.begin(), proxies.end(), peer) != proxies.end();
    const std::vector<std::string> groups = fromProxy ? std::vector<std::string>() : connectionGroups(peer);
    if (stopping() || (!groups.empty() && !admitAddress(groups))) {
      close(fd);
      continue;
    }
    // Full: a new address gets the place of an idle connection of a group
    // heavier than its own, rather than being refused.
    if (open_.load() >= maxConnections_ && (groups.empty() || !makeRoom(worker, groups))) {
      if (!groups.empty()) releaseAddress(groups);
      close(fd);
      continue;
    }
    open_.fetch_add(1);
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    connection->peer = peer;
    connection->groups = groups;
    connection->fromProxy = fromProxy;
    connection->deadline = SteadyClock::now() + (fromProxy ? kProxyIdle : std::chrono::seconds(settings_.idleSeconds));
    Connection* key = connection.get();
    worker.connections.emplace(key, std::move(connection));
    watch(worker, *key, EPOLLIN | EPOLLRDHUP);
  }
}

// Sets the events epoll reports for a connection, and skips the system call when nothing changes.
// Epoll reports errors and hang-ups even when events is 0.
void HttpFront::watch(Worker& worker, Connection& connection, unsigned events) {
  if (connection.registered && connection.watching == events) return;
  epoll_event event{};
  event.events = events;
  event.data.ptr = &connection;
  epoll_ctl(worker.epoll, connection.registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, connection.fd, &event);
  connection.registered = true;
  connection.watching = events;
}

void HttpFront::onEvent(Worker& worker, Connection& connection, unsigned events) {
  if (events & EPOLLERR) {
    closeConnection(worker, connection);
    return;
  }
  switch (connection.phase) {
    case Phase::Waiting:
      // Nothing is read meanwhile; a connection closed both ways cannot
      // take the answer.
      if (events & EPOLLHUP) closeConnection(worker, connection);
      return;
    case Phase::Writing:
      if (!flushOutput(worker, connection)) return;
      if (connection.phase == Phase::Idle) processInput(worker, connection);
      return;
    case Phase::Lingering: {
      thread_local char drop[kReadChunk];  // what is read here is dropped
      for (int i = 0; i < 16; ++i) {
        const ssize_t n = recv(connection.fd, drop, sizeof drop, 0);
        if (n > 0 || (n < 0 && errno == EINTR)) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        closeConnection(worker, connection);  // the client has closed its side: done
        return;
      }
      return;  // more to drop at the next wake-up
    }
    case Phase::Idle:
    case Phase::Receiving:
      if (!readInput(worker, connection)) return;
      processInput(worker, connection);
      return;
  }
}

bool HttpFront::readInput(Worker& worker, Connection& connection) {
  // Never hold more than one request's worth: its head, then its body once
  // the budgets have taken it, and the head of a pipelined next request.
  const std::size_t maxHead = RequestHeadLimits{}.maxHead;
  const std::size_t limit = connection.head ? connection.headLength + connection.head->contentLength + maxHead : 2 * maxHead;
  // Read through one buffer per thread, so an idle connection holds only
  // what it was sent.
  thread_local char chunk[kReadChunk];
  for (int i = 0; i < 4 && connection.in.size() < limit; ++i) {
    const std::size_t room = std::min(kReadChunk, limit - connection.in.size());
    const ssize_t n = recv(connection.fd, chunk, room, 0);
    if (n > 0) {
      connection.in.append(chunk, static_cast<std::size_t>(n));
      if (static_cast<std::size_t>(n) < room) break;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n < 0 && errno == EINTR) continue;
    // The client closed its side (or the connection broke): a complete
    // request already read is still answered.
    connection.peerClosed = true;
    watch(worker, connection, 0x0);
    break;
  }
  if (connection.peerClosed && connection.in.empty()) {
    closeConnection(worker, connection);
    return false;
  }
  return true;
}

bool HttpFront::processInput(Worker& worker, Connection& connection) {
  while (connection.phase == Phase::Idle || connection.phase == Phase::Receiving) {
    const auto now = SteadyClock::now();
    if (!connection.head) {
      // Blank lines before a request line are allowed and skipped.
      const std::size_t first = connection.in.find_first_not_of("\r\n");
      connection.in.erase(0, first == std::string::npos ? connection.in.size() : first);
      if (connection.in.empty()) {
        if (connection.peerClosed) {
          closeConnection(worker, connection);
          return false;
        }
        return true;
      }
      if (connection.phase == Phase::Idle) {
        connection.phase = Phase::Receiving;
        connection.started = now;
        connection.deadline = now + std::chrono::seconds(settings_.requestSeconds);
        connection.scan = {};
      }
      const HeadVerdict verdict = readRequestHead(connection.in, connection.scan);
      if (verdict.state == HeadVerdict::State::Incomplete) {
        if (connection.peerClosed) {
          closeConnection(worker, connection);
          return false;
        }
        return true;
      }
      if (verdict.state == HeadVerdict::State::Refused) {
        return answer(worker, connection, frontRefusal(verdict.status, verdict.refusal), nullptr,
                      connection.in.size(), false);
      }
      connection.head = verdict.head;
      connection.headLength = verdict.headLength;
      const RequestHead& head = *connection.head;
      if (head.contentLength > settings_.maxBodyBytes) {
        // Answered at once; the body that still comes is dropped while lingering.
        return answer(worker, connection, frontRefusal(413, Refusal::TooLarge), &head, connection.in.size(), false);
      }
      if (head.contentLength > 0) {
        // The body is held in memory until its answer: past the address's
        // share, or the service's, it is refused before it is read.
        const std::string client = connection.fromProxy && !head.realIp.empty() ? head.realIp : connection.peer;
        if (const int status = holdBody(connection, client, head.contentLength)) {
          return answer(worker, connection, frontRefusal(status, Refusal::TooManyRequests), &head,
                        connection.in.size(), false);
        }
        connection.in.reserve(connection.headLength + head.contentLength);
      }
      if (head.expectContinue && head.contentLength > 0 &&
          connection.in.size() < connection.headLength + head.contentLength) {
        static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        if (send(connection.fd, kContinue.data(), kContinue.size(), MSG_NOSIGNAL) < 0 && errno != EAGAIN) {
          closeConnection(worker, connection);
          return false;
        }
      }
    }
    const RequestHead head = *connection.head;
    const std::size_t needed = connection.headLength + head.contentLength;
    if (connection.in.size() < needed) {
      if (connection.peerClosed) {
        closeConnection(worker, connection);
        return false;
      }
      return true;
    }
    HttpExchangeRequest request;
    request.method = head.method;
    request.target = head.target;
    request.body = connection.in.substr(connection.headLength, head.contentLength);
    request.clientAddress = connection.fromProxy && !head.realIp.empty() ? head.realIp : connection.peer;
    connection.in.erase(0, needed);
    // A large body's buffer is not kept for the rest of the connection.
    if (connection.in.capacity() > 4 * kReadChunk && connection.in.size() < kReadChunk) connection.in.shrink_to_fit();
    connection.head.reset();
    const bool keepAlive = head.keepAlive && !connection.peerClosed;
    // The web app's files (--web) beside the protocol.
    if (const std::filesystem::path file = site_ ? site_->fileFor(head) : std::filesystem::path(); !file.empty()) {
      if (!answer(worker, connection, site_->serve(head, file), &head, needed, keepAlive)) return false;
      continue;
    }
    Triage triaged = service_.triage(request);
    if (!triaged.answer) return awaitDatabase(worker, connection, std::move(triaged), head, needed, keepAlive);
    if (!answer(worker, connection, *triaged.answer, &head, needed, keepAlive)) return false;
  }
  return true;
}

bool HttpFront::awaitDatabase(Worker& worker, Connection& connection, Triage triaged, const RequestHead& head,
                              std::size_t bytesIn, bool keepAlive) {
  const std::uint64_t serial = worker.nextSerial++;
  Worker* owner = &worker;
  const auto due = SteadyClock::now() + (triaged.impatient ? std::chrono::seconds(1)
                                                           : std::chrono::seconds(settings_.databaseTimeoutSeconds));
  auto task = std::make_shared<DatabaseTask>([owner, serial, work = std::move(triaged.withDatabase)] {
    HttpExchangeResponse response = work();
    {
      std::lock_guard lock(owner->answersMutex);
      owner->databaseAnswers.emplace_back(serial, std::move(response));
    }
    const std::uint64_t one = 1;
    if (write(owner->wake, &one, sizeof one) < 0) {
      // The counter is full: the worker is awake already.
    }
  }, due);
  if (!database_->submit(task)) {
    return answer(worker, connection, triaged.unavailable, &head, bytesIn, keepAlive);
  }
  connection.phase = Phase::Waiting;
  connection.deadline = due;
  connection.awaited = Connection::Awaited{serial, std::move(task), head, bytesIn, keepAlive,
                                           /*extended=*/triaged.impatient, std::move(triaged.unavailable)};
  worker.waiting.emplace(serial, &connection);
  watch(worker, connection, 0x0);  // what else comes waits in the socket
  return true;
}

void HttpFront::takeDatabaseAnswers(Worker& worker) {
  std::vector<std::pair<std::uint64_t, HttpExchangeResponse>> answers;
  {
    std::lock_guard lock(worker.answersMutex);
    answers.swap(worker.databaseAnswers);
  }
  for (auto& [serial, response] : answers) {
    const auto found = worker.waiting.find(serial);
    if (found == worker.waiting.end()) continue;  // answered already, or closed
    finishWaiting(worker, *found->second, response);
  }
}

void HttpFront::finishWaiting(Worker& worker, Connection& connection, const HttpExchangeResponse& response) {
  Connection::Awaited awaited = std::move(*connection.awaited);
  connection.awaited.reset();
  worker.waiting.erase(awaited.serial);
  connection.phase = Phase::Receiving;
  if (!answer(worker, connection, response, &awaited.head, awaited.bytesIn, awaited.keepAlive)) return;
  if (connection.phase == Phase::Idle) processInput(worker, connection);  // a pipelined request may be waiting
}

bool HttpFront::answer(Worker& worker, Connection& connection, const HttpExchangeResponse& response,
                       const RequestHead* head, std::size_t bytesIn, bool keepAlive) {
  releaseBody(connection);  // answered: the body's memory is the budget's again
  keepAlive = keepAlive && !stopping();
  const bool headOnly = head && head->method == "HEAD";
  std::string& out = connection.out;
  out.clear();
  out.reserve(256 + response.body.size());
  out.append("HTTP/1.1 ").append(std::to_string(response.status)).append(" ").append(reasonPhrase(response.status));
  out.append("\r\nDate: ").append(utcText<kHttpDate>(std::time(nullptr)));
  out.append("\r\nContent-Type: ").append(response.contentType);
  out.append("\r\nContent-Length: ").append(std::to_string(response.body.size()));
  for (const auto& [name, value] : response.headers) out.append("\r\n").append(name).append(": ").append(value);
  if (!keepAlive) out.append("\r\nConnection: close");
  // An HTTP/1.0 client closes unless told the connection stays open.
  else if (head && !head->http11) out.append("\r\nConnection: keep-alive");
  out.append("\r\n\r\n");
  if (!headOnly) out.append(response.body);
  connection.sent = 0;
  connection.closeAfterWrite = !keepAlive;

  AccessRecord record;
  record.client = connection.peer;
  if (head) {
    record.method = head->method;
    record.path = head->target.substr(0, head->target.find('?'));
    if (connection.fromProxy && !head->realIp.empty()) record.client = head->realIp;
  }
  record.status = response.status;
  record.outcome = response.outcome;
  record.device = response.deviceTag;
  record.bytesIn = bytesIn;
  record.bytesOut = response.body.size();
  connection.record = std::move(record);
  return flushOutput(worker, connection);
}

// Sends what is left of out until it is done or the socket is full. Called first by answer and
// then by onEvent at each writable event.
bool HttpFront::flushOutput(Worker& worker, Connection& connection) {
  while (connection.sent < connection.out.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE
    // that could end the process.
    const ssize_t n = send(connection.fd, connection.out.data() + connection.sent,
                           connection.out.size() - connection.sent, MSG_NOSIGNAL);
    if (n > 0) {
      connection.sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (connection.phase != Phase::Writing) {
        connection.phase = Phase::Writing;
        connection.deadline = SteadyClock::now() + std::chrono::seconds(settings_.requestSeconds);
      }
      // Input is not watched meanwhile, so a client that does not read its answers cannot pile up
      // further requests here.
      watch(worker, connection, EPOLLOUT);
      return true;
    }
    closeConnection(worker, connection);
    return false;
  }
  const auto now = SteadyClock::now();
  if (connection.record) {
    connection.record->milliseconds = std::chrono::duration<double, std::milli>(now - connection.started).count();
    log_.write(*connection.record);
    // Cleared so that closeConnection does not log the same request again.
    connection.record.reset();
  }
  connection.out.clear();
  if (connection.out.capacity() > 4 * kReadChunk) connection.out.shrink_to_fit();
  connection.sent = 0;
  if (connection.closeAfterWrite) {
    if (connection.peerClosed) {
      closeConnection(worker, connection);
      return false;
    }
    beginLingering(worker, connection);
    return true;
  }
  // Buffered input is left to the caller: processInput goes on with its loop, and onEvent calls
  // processInput.
  connection.phase = Phase::Idle;
  connection.headLength = 0;
  connection.deadline = now + (connection.fromProxy ? kProxyIdle : std::chrono::seconds(settings_.idleSeconds));
  watch(worker, connection, connection.peerClosed ? 0x0 : EPOLLIN | EPOLLRDHUP);
  return true;
}

void HttpFront::beginLingering(Worker& worker, Connection& connection) {
  // Tells the client that the answer is complete while its own data can still be received.
  shutdown(connection.fd, SHUT_WR);
  connection.phase = Phase::Lingering;
  connection.in.clear();
  connection.in.shrink_to_fit();
  connection.head.reset();
  connection.deadline = SteadyClock::now() + kLinger;
  watch(worker, connection, EPOLLIN | EPOLLRDHUP);
}

void HttpFront::closeConnection(Worker& worker, Connection& connection) {
  if (connection.record) {
    // The answer never reached the client; the request is still logged.
    log_.write(*connection.record);
  }
  if (connection.awaited) {
    connection.awaited->task->abandon();
    worker.waiting.erase(connection.awaited->serial);
  }
  close(connection.fd);  // also leaves the epoll set
  releaseBody(connection);
  if (!connection.groups.empty()) releaseAddress(connection.groups);
  open_.fetch_sub(1);
  worker.connections.erase(&connection);
}

void HttpFront::checkDeadlines(Worker& worker) {
  const auto now = SteadyClock::now();
  worker.nextDeadlineCheck = now + kDeadlineCheckEvery;
  // Idle too long, a request trickling in, an answer not read, a lingering
  // close that has lasted long enough: the connection is closed.
  std::vector<Connection*> expired;
  for (auto& [key, connection] : worker.connections) {
    if (now >= connection->deadline) expired.push_back(key);
  }
  for (Connection* connection : expired) {
    if (connection->phase != Phase::Waiting) {
      closeConnection(worker, *connection);
      continue;
    }
    // Every request read is answered. One the database threads have not
    // started is given up; one under way (its statements have deadlines of
    // their own) gets one more period before the answer says so.
    auto& awaited = *connection->awaited;
    if (!awaited.task->abandon() && !awaited.extended) {
      awaited.extended = true;
      connection->deadline = now + std::chrono::seconds(settings_.databaseTimeoutSeconds);
      continue;
    }
    const HttpExchangeResponse unavailable = awaited.unavailable;
    finishWaiting(worker, *connection, unavailable);
  }
}

int HttpFront::groupLimit(std::size_t width) const {
  // An address (or /64) its own share; a /56 four shares, a /48 sixteen.
  static constexpr int kShares[] = {1, 4, 16};
  return settings_.connectionsPerAddress * kShares[std::min<std::size_t>(width, 2)];
}

bool HttpFront::admitAddress(const std::vector<std::string>& groups) {
  std::lock_guard lock(addressMutex_);
  for (std::size_t width = 0; width < groups.size(); ++width) {
    const auto found = perAddress_.find(groups[width]);
    if (found != perAddress_.end() && found->second >= groupLimit(width)) return false;
  }
  for (const std::string& group : groups) ++perAddress_[group];
  return true;
}

void HttpFront::releaseAddress(const std::vector<std::string>& groups) {
  std::lock_guard lock(addressMutex_);
  for (const std::string& group : groups) {
    const auto found = perAddress_.find(group);
    if (found != perAddress_.end() && --found->second <= 0) perAddress_.erase(found);
  }
}

double HttpFront::weightLocked(const std::vector<std::string>& groups) const {
  // How much of its share the fullest of its groups holds.
  double weight = 0;
  for (std::size_t width = 0; width < groups.size(); ++width) {
    const auto found = perAddress_.find(groups[width]);
    if (found != perAddress_.end()) weight = std::max(weight, double(found->second) / groupLimit(width));
  }
  return weight;
}

bool HttpFront::makeRoom(Worker& worker, const std::vector<std::string>& newcomer) {
  // This thread's idle connections of groups heavier than the newcomer's,
  // heaviest first and, within a weight, the longest idle. A batch goes at
  // once, so a flood of new addresses costs one scan per batch.
  struct Candidate {
    double weight;
    SteadyClock::time_point idleUntil;
    Connection* connection;
  };
  std::vector<Candidate> candidates;
  {
    std::lock_guard lock(addressMutex_);
    const double floor = weightLocked(newcomer);
    for (auto& [key, connection] : worker.connections) {
      if (connection->phase != Phase::Idle || !connection->in.empty() || connection->groups.empty()) continue;
      const double weight = weightLocked(connection->groups);
      if (weight > floor) candidates.push_back({weight, connection->deadline, key});
    }
  }
  if (candidates.empty()) return false;
  const std::size_t batch = std::min(candidates.size(), std::max<std::size_t>(1, maxConnections_ / 64));
  std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(batch), candidates.end(),
                    [](const Candidate& a, const Candidate& b) {
                      return a.weight != b.weight ? a.weight > b.weight : a.idleUntil < b.idleUntil;
                    });
  for (std::size_t i = 0; i < batch; ++i) closeConnection(worker, *candidates[i].connection);
  return true;
}

int HttpFront::holdBody(Connection& connection, const std::string& client, std::size_t bytes) {
  const std::string address = addressGroup(client);
  std::lock_guard lock(bodyMutex_);
  const auto found = bodyBytesPerAddress_.find(address);
  const std::size_t mine = found == bodyBytesPerAddress_.end() ? 0 : found->second;
  if (mine + bytes > settings_.bodyMemoryPerAddressBytes) return 429;
  if (bodyBytes_ + bytes > settings_.bodyMemoryBytes) return 503;
  bodyBytesPerAddress_[address] = mine + bytes;
  bodyBytes_ += bytes;
  connection.bodyAddress = address;
  connection.bodyHeld = bytes;
  return 0;
}

void HttpFront::releaseBody(Connection& connection) {
  if (connection.bodyHeld == 0) return;
  std::lock_guard lock(bodyMutex_);
  bodyBytes_ -= connection.bodyHeld;
  const auto found = bodyBytesPerAddress_.find(connection.bodyAddress);
  if (found != bodyBytesPerAddress_.end() && (found->second -= connection.bodyHeld) == 0) {
    bodyBytesPerAddress_.erase(found);
  }
  connection.bodyHeld = 0;
}

}  // namespace trillora
