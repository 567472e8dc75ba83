// The structured access log: one JSON object a line, never a body and never a
// device identifier in the clear (only the first digits of its hash).
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

namespace trillora {

struct AccessRecord {
  std::string client;
  std::string method;
  std::string path;  // without the query, which may hold a share code
  int status = 0;
  std::string outcome;
  std::string device;
  std::size_t bytesIn = 0;
  std::size_t bytesOut = 0;
  double milliseconds = 0;
};

class AccessLog {
 public:
  // "-" standard error, "off" nothing, else a file opened for appending.
  explicit AccessLog(const std::string& where);
  ~AccessLog();
  AccessLog(const AccessLog&) = delete;
  AccessLog& operator=(const AccessLog&) = delete;

  void write(const AccessRecord& record);
  void flush();

 private:
  std::FILE* file_ = nullptr;
  bool owned_ = false;
  std::mutex mutex_;
};

}  // namespace trillora
