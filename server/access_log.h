// The structured access log: one JSON object a line, never a body and never a
// device identifier in the clear (only the first digits of its hash).
//
// Lines gather in a buffer of the thread that answered (no lock shared
// between request threads) and reach the file in batches: when a buffer
// fills, and from every buffer at least once a second, on reopen (SIGHUP,
// after logrotate has moved the file) and when the log is closed. Each
// batch is one write of whole lines, so a reader never sees half a line.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

// One line of the log, "\n" included; text from the network is escaped and
// invalid UTF-8 replaced, so every line is valid JSON.
std::string accessLogLine(const AccessRecord& record, std::int64_t unixSeconds);

class AccessLog {
 public:
  // "-" standard error, "off" nothing, else a file opened for appending.
  // With `sampleEvery` N above 1, only one in N answered downloads, pages
  // and health checks is written; uploads and refusals always are.
  explicit AccessLog(const std::string& where, int sampleEvery = 1);
  ~AccessLog();  // writes every line still gathered
  AccessLog(const AccessLog&) = delete;
  AccessLog& operator=(const AccessLog&) = delete;

  void write(const AccessRecord& record);
  // Writes every line gathered so far.
  void flush();
  // Writes what is gathered to the old file, then opens the file again under
  // its name. Keeps the old one and says why when the name cannot be opened.
  void reopen();

 private:
  struct Buffer {
    std::mutex mutex;  // the owning thread and the flusher meet here, once a batch
    std::string lines;
  };
  bool wanted(const AccessRecord& record);
  Buffer& bufferOfThisThread();
  void writeOut(std::string& lines);  // one write to the file
  void flushEverySecond();

  std::string where_;
  int fd_ = -1;
  bool owned_ = false;
  bool enabled_ = false;
  int sampleEvery_ = 1;
  std::atomic<std::uint64_t> seen_{0};
  const std::uint64_t id_;  // tells this log's thread buffers from another's

  std::mutex fileMutex_;  // fd_ and the order of batches
  std::mutex buffersMutex_;
  std::vector<std::unique_ptr<Buffer>> buffers_;

  std::mutex flusherMutex_;
  std::condition_variable flusherWake_;
  bool closing_ = false;
  std::thread flusher_;
};

}  // namespace trillora
