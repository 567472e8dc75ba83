/*
 * Turns request records into lines of JSON and appends them to standard error or a file, or drops
 * them when the log is off or sampling skips them. The constructor chooses the target once;
 * write() filters and formats without the lock and takes the mutex just for the output. reopen()
 * swaps file_ under the same mutex, so no write can meet a file that is being closed.
 */
#include "access_log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <stdexcept>

namespace trillora {

namespace {

std::FILE* openForAppending(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "a");
  // Line-buffered: every line is written whole as it comes, so nothing
  // waits in memory and a reader (or a crash) never sees half a line.
  if (file) std::setvbuf(file, nullptr, _IOLBF, 1 << 16);
  return file;
}

}  // namespace

AccessLog::AccessLog(const std::string& where, int sampleEvery) : where_(where), sampleEvery_(std::max(1, sampleEvery)) {
  if (where == "off") return;
  if (where == "-" || where.empty()) {
    file_ = stderr;
    enabled_ = true;
    return;
  }
  file_ = openForAppending(where);
  if (!file_) throw std::runtime_error("cannot open the access log " + where);
  owned_ = true;
  enabled_ = true;
}

AccessLog::~AccessLog() {
  // Standard error is not owned and has to stay open for the rest of the process.
  if (owned_) std::fclose(file_);
}

void AccessLog::reopen() {
  if (!owned_) return;
  // Opened before the lock is taken, so writers wait only for the swap.
  std::FILE* fresh = openForAppending(where_);
  if (!fresh) {
    std::fprintf(stderr, "trillora-server: cannot reopen the access log %s; still writing the old file\n",
                 where_.c_str());
    return;
  }
  std::lock_guard lock(mutex_);
  std::fclose(file_);
  file_ = fresh;
}

bool AccessLog::wanted(const AccessRecord& record) {
  if (sampleEvery_ <= 1) return true;
  const bool routine = record.method != "POST" &&
                       (record.outcome == "success" || record.outcome == "page" || record.outcome == "health");
  // The short circuit keeps other records out of the count: with N = 10 the 1st, 11th and 21st
  // routine records are written.
  return !routine || seen_.fetch_add(1, std::memory_order_relaxed) % static_cast<std::uint64_t>(sampleEvery_) == 0;
}

void AccessLog::write(const AccessRecord& record) {
  if (!enabled_ || !wanted(record)) return;
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char time[32];
  std::strftime(time, sizeof time, "%Y-%m-%dT%H:%M:%SZ", &utc);
  // The duration is rounded to hundredths: 12.3456 becomes 12.35.
  nlohmann::json line = {{"time", time},         {"client", record.client},
                         {"method", record.method}, {"path", record.path},
                         {"status", record.status}, {"outcome", record.outcome},
                         {"bytes_in", record.bytesIn}, {"bytes_out", record.bytesOut},
                         {"ms", std::round(record.milliseconds * 100) / 100}};
  if (!record.device.empty()) line["device"] = record.device;
  // Paths come from the network: replace invalid UTF-8 rather than throw.
  const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::lock_guard lock(mutex_);
  std::fwrite(text.data(), 1, text.size(), file_);
}

void AccessLog::flush() {
  std::lock_guard lock(mutex_);
  // file_ is null when the log is off.
  if (file_) std::fflush(file_);
}

}  // namespace trillora
