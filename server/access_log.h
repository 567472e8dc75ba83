// The structured access log: one JSON object a line, never a body and never a
// device identifier in the clear (only the first digits of its hash). Each
// line reaches the file whole (line-buffered); the file is reopened on
// request, after logrotate has moved it.
#pragma once

#include <atomic>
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
  // With `sampleEvery` N above 1, only one in N answered downloads, pages
  // and health checks is written; uploads and refusals always are.
  explicit AccessLog(const std::string& where, int sampleEvery = 1);
  ~AccessLog();
  AccessLog(const AccessLog&) = delete;
  AccessLog& operator=(const AccessLog&) = delete;

  void write(const AccessRecord& record);
  void flush();
  // Opens the file again under its name (after logrotate moved it). Keeps
  // the old one and says why when the name cannot be opened.
  void reopen();

 private:
  bool wanted(const AccessRecord& record);

  std::string where_;
  std::FILE* file_ = nullptr;
  bool owned_ = false;
  bool enabled_ = false;  // set once: file_ itself changes under the mutex
  int sampleEvery_ = 1;
  std::atomic<std::uint64_t> seen_{0};
  std::mutex mutex_;
};

}  // namespace trillora
