/*
 * Builds upload bodies and test collections, and talks to a running service both through an HTTP
 * client and over bare sockets. Text goes through percentEncode into uploadBody, which signs the
 * encoded form, and RunningService posts the result; shareFields takes a download answer apart
 * again. Random data comes only from the generator the caller passes in, so a seed repeats a run
 * with the same library. The socket helpers build on each other: rawExchange connects with
 * connectFrom and collects the answer with readUntilClosed.
 */
#include "share_test_support.h"

#include "digest.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// The service keeps its own digests: it is a program apart from the app.
using namespace trillora::share;

namespace trillora::test {

// Line ends are widened first, so the added carriage return is encoded like any other byte: "a\nb"
// becomes "a%0D%0Ab".
std::string percentEncode(const std::string& text) {
  std::string crlf;
  for (char c : text) {
    if (c == '\n') crlf.push_back('\r');
    crlf.push_back(c);
  }
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  // The bytes are read as unsigned so that isalnum is defined for them and the shift gives an
  // index from 0 to 15: 0xC3 becomes "%C3".
  for (unsigned char c : crlf) {
    if (std::isalnum(c) && c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.append("%20");
    } else {
      out.push_back('%');
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 15]);
    }
  }
  return out;
}

std::string uploadBody(const std::string& name, const std::string& scales,
                       const std::string& routines, const std::string& device) {
  // The digest covers the field names and the encoded values exactly as sent. The device is added
  // after it, neither encoded nor covered, so it can change without a new digest.
  const std::string signedPart = "CollectionName=" + percentEncode(name) + "&Scales=" +
                                 percentEncode(scales) + "&Routines=" + percentEncode(routines);
  return signedPart + "&Hash=" + md5Hex(signedPart) + "&Gash=" + device;
}

namespace {

std::string randomName(std::mt19937& rng) {
  static const std::string allowed =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 !.,'()-_@&:/#";
  std::uniform_int_distribution<int> length(1, 20);
  // Both ends of the range are included, hence the minus one. The set has no asterisk, since that
  // would clash with the field markers.
  std::uniform_int_distribution<std::size_t> pick(0, allowed.size() - 1);
  std::string name(static_cast<std::size_t>(length(rng)), ' ');
  for (char& c : name) c = allowed[pick(rng)];
  return name;
}

std::string randomHash(std::mt19937& rng) {
  std::uniform_int_distribution<int> digit(0, 15);
  std::string hash(32, '0');
  for (char& c : hash) c = "0123456789abcdef"[digit(rng)];
  return hash;
}

// The number of entries, 23, is repeated in routineRecord and in randomCollection; a change here
// has to be made there too.
const char* const kSounds[] = {"lip_bubbles", "tongue_trills", "ee", "eh", "ah", "oh", "oo", "aa",
                               "mm", "nn", "ng", "bee", "coo", "geh", "goh", "guh", "leh", "lah",
                               "muh", "nay", "noh", "noo", "ee_eh_ah_oh_oo"};

}  // namespace

// The hash depends on the name alone, so the same arguments give the same record every time.
nlohmann::json scaleRecord(const std::string& name, std::vector<int> pattern) {
  return {{"name", name}, {"hash", md5Hex(name)}, {"pattern", std::move(pattern)}};
}

nlohmann::json routineRecord(const std::string& name, int steps) {
  nlohmann::json record = {{"name", name}, {"hash", md5Hex("routine" + name)}};
  for (int i = 0; i < steps; ++i) {
    // The first push_back turns the missing key into an array, so a record with 0 steps has none
    // of the four lists. Tempos run from 100 to 600 in steps of 20, start notes from 1 to 88.
    record["scales"].push_back(md5Hex(std::to_string(i)));
    record["tempos"].push_back(100 + 20 * (i % 26));
    record["startnotes"].push_back(1 + (i * 7) % 88);
    record["sounds"].push_back(kSounds[i % 23]);
  }
  return record;
}

Collection randomCollection(std::mt19937& rng, int maxScales, int maxRoutines) {
  std::uniform_int_distribution<int> scaleCount(0, maxScales);
  std::uniform_int_distribution<int> routineCount(0, maxRoutines);
  std::uniform_int_distribution<int> patternLength(1, 50), offset(-1, 24), steps(1, 12);
  std::uniform_int_distribution<int> tempo(0, 25), key(1, 88), sound(0, 22);
  Collection collection{randomName(rng), "", ""};
  int scales = scaleCount(rng);
  const int routines = routineCount(rng);
  // A collection without any record would be refused as empty, so one scale is added, even when
  // maxScales is 0.
  if (scales + routines == 0) scales = 1;
  if (scales > 0) {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < scales; ++i) {
      std::vector<int> pattern(static_cast<std::size_t>(patternLength(rng)));
      for (int& step : pattern) step = offset(rng);
      list.push_back({{"name", randomName(rng)}, {"hash", randomHash(rng)}, {"pattern", pattern}});
    }
    collection.scales = list.dump();
  }
  if (routines > 0) {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < routines; ++i) {
      nlohmann::json record = {{"name", randomName(rng)}, {"hash", randomHash(rng)}};
      // One count drives all four lists, which keeps them equally long.
      const int count = steps(rng);
      for (int s = 0; s < count; ++s) {
        record["scales"].push_back(randomHash(rng));
        record["tempos"].push_back(100 + 20 * tempo(rng));
        record["startnotes"].push_back(key(rng));
        record["sounds"].push_back(kSounds[sound(rng)]);
      }
      list.push_back(record);
    }
    collection.routines = list.dump();
  }
  return collection;
}

ServiceSettings openSettings() {
  ServiceSettings settings;
  settings.listenHost = "127.0.0.1";
  // Port 0 lets the system choose a free port, so services in parallel tests do not collide.
  settings.listenPort = 0;
  settings.threads = 8;
  settings.device = {0, 0};
  settings.uploadBucket = {1e9, 1e9};
  settings.uploadsPerDay = {0, 0};
  settings.uploadBytesPerDay = {0, 0};
  settings.downloadBucket = {1e9, 1e9};
  return settings;
}

// Members are built in the order of their declaration, so the log exists before the front that
// takes it. The port is bound before the thread starts and is therefore known when the constructor
// returns.
RunningService::RunningService(ShareStore& store, ServiceSettings settings)
    : service_(store, settings), front_(service_, settings, log_) {
  port_ = front_.bind();
  thread_ = std::thread([this] { front_.serve(); });
}

// stop() has to come first, because join waits for serve() to return. Destroying a thread that is
// still joinable would end the program.
RunningService::~RunningService() {
  front_.stop();
  thread_.join();
}

httplib::Client RunningService::client() const {
  httplib::Client client("127.0.0.1", port_);
  client.set_read_timeout(15);
  client.set_connection_timeout(15);
  return client;
}

std::string RunningService::upload(const std::string& body) const {
  auto c = client();
  const httplib::Headers headers = {{"Accept-Language", "en-US"},
                                    {"User-Agent", "Mozilla/5.0 (compatible; Googlebot/2.1;)"}};
  auto result = c.Post("/addroutine.php", headers, body, "application/x-www-form-urlencoded");
  // Only a request without any response counts as a transport failure; an error status still
  // returns its body.
  return result ? result->body : "transport failure";
}

std::string RunningService::download(const std::string& code) const {
  auto c = client();
  const httplib::Headers headers = {{"User-Agent", "Mozilla/5.0 (compatible; Googlebot/2.1;)"}};
  auto result = c.Get(("/extractroutine.php?Token=" + percentEncode(code)).c_str(), headers);
  return result ? result->body : "transport failure";
}

int connectFrom(const std::string& source, int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  // The socket is bound to the source address before connecting, which makes the service see that
  // address. The source port stays 0, so the system picks one.
  if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool readUntilClosed(int fd, std::string& into, std::chrono::milliseconds within) {
  // The deadline is fixed once, so a peer that sends a byte now and then cannot stretch the wait.
  // Whatever has arrived stays in `into`, even on a time-out.
  const auto deadline = std::chrono::steady_clock::now() + within;
  char buffer[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    // Zero is an orderly close and a negative value an error such as a reset; both count as
    // closed.
    if (n <= 0) return true;
    into.append(buffer, static_cast<std::size_t>(n));
  }
}

std::string rawExchange(int port, const std::string& bytes, std::chrono::milliseconds within, const std::string& source) {
  const int fd = connectFrom(source, port);
  if (fd < 0) return "no connection";
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    // A failed send does not end the exchange: the service may have answered and closed before
    // reading everything, and that answer is still read. MSG_NOSIGNAL keeps a closed connection
    // from killing the process with SIGPIPE.
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string answer;
  readUntilClosed(fd, answer, within);
  close(fd);
  return answer;
}

std::vector<std::string> shareFields(const std::string& body) {
  std::vector<std::string> fields;
  std::size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    const std::size_t open = body.find("***", pos);
    if (open == std::string::npos) break;
    // The closing marker is sought right after the opening one, so six asterisks in a row at that
    // point give an empty field. In "***A******B***" the first field ends at 7, where the next one
    // opens. If a marker is missing, fewer than four fields are returned.
    const std::size_t close = body.find("***", open + 3);
    if (close == std::string::npos) break;
    fields.push_back(body.substr(open + 3, close - open - 3));
    pos = close + 3;
  }
  return fields;
}

}  // namespace trillora::test
