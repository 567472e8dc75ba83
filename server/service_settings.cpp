/*
 * Turns the program's arguments into a CommandLine and holds the texts and small helpers that go
 * with it. parseCommandLine starts from the defaults in ServiceSettings, reads an optional command
 * word with its operand, then applies the options in the order given through a table of setters.
 * Numbers pass through one range check, which names the option in its message. Wrong input leaves
 * as std::invalid_argument, so a caller gets either a complete CommandLine or none.
 */
#include "service_settings.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <stdexcept>

namespace trillora {
namespace {

// Accepts plain decimal text only, with both bounds included. from_chars skips no blanks and takes
// no plus sign, reports an error for empty text and for a number too big for long long, and stops
// at the first foreign character. Comparing `end` with the end of the text therefore refuses "5s",
// which would otherwise pass as 5.
long long wholeNumber(const std::string& option, const std::string& text, long long low, long long high) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    throw std::invalid_argument(option + " needs a whole number from " + std::to_string(low) +
                                " to " + std::to_string(high) + ", not \"" + text + "\"");
  }
  return value;
}

// Splits at the last colon, because an IPv6 address has colons of its own: "[::1]:8765" gives host
// "::1" and port 8765. A text with no colon, or with nothing before it such as ":8765", is
// refused.
void parseListen(const std::string& text, ServiceSettings& settings) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) {
    throw std::invalid_argument("--listen needs ADDRESS:PORT, not \"" + text + "\"");
  }
  std::string host = text.substr(0, colon);
  // The brackets only separate an IPv6 address from its port, so they are removed before the host
  // is stored.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  settings.listenHost = host;
  // Port 0 is allowed and lets the system pick one. "localhost:" fails here, since the empty port
  // text holds no number.
  settings.listenPort = static_cast<int>(wholeNumber("--listen", text.substr(colon + 1), 0, 65535));
}

}  // namespace

// Counts the cores in the affinity mask instead of those in the machine, so a process pinned to 2
// of 16 cores gets 2. When the mask cannot be read the answer is 1, which still lets a caller size
// a thread pool from it.
int availableCores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
  return std::max(1, CPU_COUNT(&cores));
}

// The defaults in parentheses are typed by hand. A changed default in ServiceSettings, or a new
// entry in the option table, has to be repeated here.
std::string usageText() {
  return R"(Usage:
  trillora-server [serve] [options]     run the share service
  trillora-server block DEVICE [--db URL]
  trillora-server unblock DEVICE [--db URL]
  trillora-server delete CODE [--db URL]  (every instance forgets it within seconds)
  trillora-server stats [--db URL]

Options:
  --listen ADDR:PORT          where to listen (127.0.0.1:8765; port 0 picks one)
  --db URL                    sqlite:PATH (default sqlite:trillora-share.db) or postgresql://...
  --db-connections N          database connections, and threads doing database work (8)
  --db-timeout-seconds N      deadline of each database call, and of a request's wait for one (5)
  --threads N                 HTTP event threads (one per core)
  --max-connections N         open connections in all (as the descriptor limit allows)
  --connections-per-address N open connections from one address (64)
  --idle-seconds N            close a connection idle between requests (5)
  --request-seconds N         time a request has to arrive, and its answer to be read (10)
  --answer-cache N            download answers kept in memory, 0 for none (10000)
  --answer-cache-mb N         memory those answers may take, in MiB (256)
  --wait-seconds N            wait between two uploads of one device (30)
  --daily-limit N             uploads of one device in 24 hours, 0 for none (20)
  --max-body-bytes N          largest upload body (1048576)
  --body-memory-mb N          memory upload bodies in flight may hold, in MiB (256)
  --body-memory-per-address-mb N  and those from one address (8)
  --max-records N             scales, and routines, in one collection (100)
  --max-steps N               steps of one routine (100)
  --max-pattern N             entries of one scale pattern (50)
  --upload-burst N            uploads one address may send at once (10)
  --upload-per-minute N       sustained uploads per address (10)
  --address-daily-uploads N   uploads from one address in 24 hours, 0 for none (100)
  --address-daily-mb N        upload bytes from one address in 24 hours, in MiB, 0 for none (20)
  --download-burst N          downloads one address may ask at once (30)
  --download-per-minute N     sustained downloads per address (60)
  --trusted-proxy ADDR        trust X-Real-IP from this peer (repeatable)
  --access-log PATH|-|off     structured access log (standard error; reopened on SIGHUP)
  --access-log-sample N       log one in N answered downloads, pages and health checks (1)
  --terms-file PATH           text shown at /terms/ (a built-in text otherwise)
  --web DIR                   serve the web app's site from DIR at / (scripts/web builds one)
)";
}

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  ServiceSettings& s = line.settings;
  std::size_t i = 0;
  // Only the first argument can be a command word. When it starts with "--", or there are no
  // arguments, the command stays Serve and the loop below reads everything as options.
  if (i < args.size() && !args[i].starts_with("--")) {
    const std::string& word = args[i++];
    if (word == "serve") {
      line.command = Command::Serve;
    } else if (word == "block" || word == "unblock") {
      line.command = word == "block" ? Command::Block : Command::Unblock;
      // An operand that looks like an option counts as missing, so "block --db URL" is an error
      // and does not block a device named "--db".
      if (i >= args.size() || args[i].starts_with("--")) {
        throw std::invalid_argument(word + " needs the device identifier");
      }
      line.device = args[i++];
    } else if (word == "delete") {
      line.command = Command::Delete;
      if (i >= args.size() || args[i].starts_with("--")) throw std::invalid_argument("delete needs the share code");
      line.code = args[i++];
    } else if (word == "stats") {
      line.command = Command::Stats;
    } else if (word == "help") {
      line.command = Command::Help;
    } else {
      throw std::invalid_argument("unknown command \"" + word + "\"");
    }
  }

  using Setter = std::function<void(const std::string&, const std::string&)>;
  // The setters write through `s` into `line`, so they are usable only during this call. They
  // receive the option's name for error messages. Units are converted after the range check, and
  // sizes are widened to size_t before the shift: "--answer-cache-mb 256" stores 256 << 20 =
  // 268435456 bytes, and "--upload-per-minute 10" stores 10 / 60.0, about 0.167 a second.
  const std::map<std::string, Setter> options = {
      {"--listen", [&](auto&, auto& v) { parseListen(v, s); }},
      {"--db", [&](auto&, auto& v) { s.database = v; }},
      {"--web", [&](auto&, auto& v) { s.webDir = v; }},
      {"--db-connections", [&](auto& o, auto& v) { s.databaseConnections = static_cast<int>(wholeNumber(o, v, 1, 256)); }},
      {"--db-timeout-seconds", [&](auto& o, auto& v) { s.databaseTimeoutSeconds = static_cast<int>(wholeNumber(o, v, 1, 300)); }},
      {"--threads", [&](auto& o, auto& v) { s.threads = static_cast<int>(wholeNumber(o, v, 1, 1024)); }},
      {"--max-connections", [&](auto& o, auto& v) { s.maxConnections = static_cast<int>(wholeNumber(o, v, 1, 10'000'000)); }},
      {"--connections-per-address", [&](auto& o, auto& v) { s.connectionsPerAddress = static_cast<int>(wholeNumber(o, v, 1, 10'000'000)); }},
      {"--idle-seconds", [&](auto& o, auto& v) { s.idleSeconds = static_cast<int>(wholeNumber(o, v, 1, 3600)); }},
      {"--request-seconds", [&](auto& o, auto& v) { s.requestSeconds = static_cast<int>(wholeNumber(o, v, 1, 3600)); }},
      {"--answer-cache", [&](auto& o, auto& v) { s.answerCacheEntries = static_cast<std::size_t>(wholeNumber(o, v, 0, 10'000'000)); }},
      {"--answer-cache-mb", [&](auto& o, auto& v) { s.answerCacheBytes = static_cast<std::size_t>(wholeNumber(o, v, 1, 1 << 20)) << 20; }},
      {"--wait-seconds", [&](auto& o, auto& v) { s.device.waitMs = wholeNumber(o, v, 0, 86400) * 1000; }},
      {"--daily-limit", [&](auto& o, auto& v) { s.device.dailyLimit = wholeNumber(o, v, 0, 1'000'000); }},
      {"--max-body-bytes", [&](auto& o, auto& v) { s.maxBodyBytes = static_cast<std::size_t>(wholeNumber(o, v, 1024, 64 << 20)); }},
      {"--body-memory-mb", [&](auto& o, auto& v) { s.bodyMemoryBytes = static_cast<std::size_t>(wholeNumber(o, v, 1, 1 << 20)) << 20; }},
      {"--body-memory-per-address-mb", [&](auto& o, auto& v) { s.bodyMemoryPerAddressBytes = static_cast<std::size_t>(wholeNumber(o, v, 1, 1 << 20)) << 20; }},
      {"--max-records", [&](auto& o, auto& v) { s.limits.maxRecords = static_cast<std::size_t>(wholeNumber(o, v, 1, 100000)); }},
      {"--max-steps", [&](auto& o, auto& v) { s.limits.maxSteps = static_cast<std::size_t>(wholeNumber(o, v, 1, 100000)); }},
      {"--max-pattern", [&](auto& o, auto& v) { s.limits.maxPattern = static_cast<std::size_t>(wholeNumber(o, v, 1, 100000)); }},
      {"--upload-burst", [&](auto& o, auto& v) { s.uploadBucket.capacity = static_cast<double>(wholeNumber(o, v, 1, 100'000'000)); }},
      {"--upload-per-minute", [&](auto& o, auto& v) { s.uploadBucket.leakPerSecond = wholeNumber(o, v, 1, 100'000'000) / 60.0; }},
      {"--address-daily-uploads", [&](auto& o, auto& v) {
         const double n = static_cast<double>(wholeNumber(o, v, 0, 100'000'000));
         // The leak empties a full bucket in one day: 100 uploads give a capacity of 100 and a
         // leak of about 0.00116 a second. With 0 both values are 0, and a capacity of 0 switches
         // the rule off.
         s.uploadsPerDay = {n, n / 86400};
       }},
      {"--address-daily-mb", [&](auto& o, auto& v) {
         // The product is computed in double, so the largest value allowed cannot overflow an int.
         // For 20 MiB the capacity is 20971520 bytes and the leak about 243 bytes a second.
         const double bytes = static_cast<double>(wholeNumber(o, v, 0, 1'000'000)) * (1 << 20);
         s.uploadBytesPerDay = {bytes, bytes / 86400};
       }},
      {"--download-burst", [&](auto& o, auto& v) { s.downloadBucket.capacity = static_cast<double>(wholeNumber(o, v, 1, 100'000'000)); }},
      {"--download-per-minute", [&](auto& o, auto& v) { s.downloadBucket.leakPerSecond = wholeNumber(o, v, 1, 100'000'000) / 60.0; }},
      {"--trusted-proxy", [&](auto&, auto& v) { s.trustedProxies.push_back(v); }},
      {"--access-log", [&](auto&, auto& v) { s.accessLog = v; }},
      {"--access-log-sample", [&](auto& o, auto& v) { s.accessLogSample = static_cast<int>(wholeNumber(o, v, 1, 1'000'000)); }},
      {"--terms-file", [&](auto&, auto& v) { s.termsFile = v; }},
  };
  // A repeated option overwrites its earlier value, except --trusted-proxy, which adds to the
  // list.
  for (; i < args.size(); ++i) {
    std::string option = args[i];
    std::string value;
    bool hasValue = false;
    if (const std::size_t equals = option.find('='); option.starts_with("--") && equals != std::string::npos) {
      value = option.substr(equals + 1);
      option = option.substr(0, equals);
      hasValue = true;
    }
    if (option == "--help" || option == "-h") {
      // Help replaces whatever command was given, but parsing goes on, so a wrong option after it
      // is still reported.
      line.command = Command::Help;
      continue;
    }
    const auto found = options.find(option);
    if (found == options.end()) throw std::invalid_argument("unknown option \"" + option + "\"");
    if (!hasValue) {
      if (i + 1 >= args.size()) throw std::invalid_argument(option + " needs a value");
      // The next argument is taken whatever it looks like, which is what lets "--access-log -"
      // work.
      value = args[++i];
    }
    found->second(option, value);
  }
  return line;
}

}  // namespace trillora
