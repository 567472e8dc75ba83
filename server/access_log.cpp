#include "access_log.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <ctime>
#include <stdexcept>

namespace trillora {

AccessLog::AccessLog(const std::string& where) {
  if (where == "off") return;
  if (where == "-" || where.empty()) {
    file_ = stderr;
    return;
  }
  file_ = std::fopen(where.c_str(), "a");
  if (!file_) throw std::runtime_error("cannot open the access log " + where);
  owned_ = true;
}

AccessLog::~AccessLog() {
  if (owned_) std::fclose(file_);
}

void AccessLog::write(const AccessRecord& record) {
  if (!file_) return;
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char time[32];
  std::strftime(time, sizeof time, "%Y-%m-%dT%H:%M:%SZ", &utc);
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
  if (file_) std::fflush(file_);
}

}  // namespace trillora
