// A time as UTC text, formatted at most once a second per thread: the access
// log's time field and the Date header are asked for on every request.
#pragma once

#include <ctime>
#include <string>

namespace trillora {

inline constexpr char kIsoSeconds[] = "%Y-%m-%dT%H:%M:%SZ";
inline constexpr char kHttpDate[] = "%a, %d %b %Y %H:%M:%S GMT";

template <const char* Format>
const std::string& utcText(std::time_t seconds) {
  thread_local std::time_t formattedAt = -1;
  thread_local std::string text;
  if (seconds != formattedAt) {
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, Format, &utc);
    text = buffer;
    formattedAt = seconds;
  }
  return text;
}

}  // namespace trillora
