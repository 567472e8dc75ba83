/*
 * Turns answered requests into JSON lines and writes them out in batches. write() formats a line
 * and adds it to the calling thread's buffer; a full buffer is written by that thread, and the
 * flusher thread empties the rest through flush(). Each buffer has its own mutex, the list of
 * buffers another, and fileMutex_ guards the descriptor during writes and while reopen() replaces
 * it. Buffer locks are let go before the file is written, so a slow disk does not hold them.
 */
#include "access_log.h"

#include "utc_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace trillora {
namespace {

using namespace std::chrono_literals;

// A thread's lines are written once they reach this, or by the flusher.
constexpr std::size_t kBatchBytes = 32 << 10;
// Often enough that `tail -f` keeps up, and within the promised second.
constexpr auto kFlushEvery = 500ms;

// Ids are not reused as an address could be, so a thread's leftover entry for a destroyed log
// cannot match a newer one.
std::atomic<std::uint64_t> nextLogId{1};

// O_APPEND puts each write at the file's current end, and O_CREAT makes a new file when rotation
// has moved the old one away.
int openForAppending(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}

// Bytes in a well-formed UTF-8 sequence starting at text[i], or 0.
std::size_t utf8Length(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xbf;  // the allowed range of the second byte
  // The narrowed second byte shuts out overlong forms (after e0 and f0), surrogates (after ed) and
  // values above U+10FFFF (after f4). Leads c0 and c1 could only begin overlong forms.
  if (lead >= 0xc2 && lead <= 0xdf) length = 2;
  else if (lead >= 0xe0 && lead <= 0xef) length = 3, low = lead == 0xe0 ? 0xa0 : 0x80, high = lead == 0xed ? 0x9f : 0xbf;
  else if (lead >= 0xf0 && lead <= 0xf4) length = 4, low = lead == 0xf0 ? 0x90 : 0x80, high = lead == 0xf4 ? 0x8f : 0xbf;
  else return 0;
  // The size is checked first, so a sequence cut off at the end gives 0 without reading past the
  // text.
  if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xbf) return 0;
  }
  return length;
}

// Control characters are escaped, so a newline in a path cannot split the record. After a bad byte
// only that byte is skipped: e2 followed by "(" gives U+FFFD and then "(".
void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else if (const std::size_t length = utf8Length(text, i)) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out += "\xef\xbf\xbd";  // U+FFFD for a byte that is not UTF-8
      ++i;
    }
  }
  out += '"';
}

// Hundredths at most, with no trailing zeros: 3.1, 0.25, 12.
std::string shortMilliseconds(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", std::round(std::max(0.0, ms) * 100) / 100);
  // The decimal point stops the stripping, so zeros of the whole part survive: 100.00 becomes
  // "100." and then "100".
  std::string out = text;
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  return out;
}

}  // namespace

std::string accessLogLine(const AccessRecord& record, std::int64_t unixSeconds) {
  // Keys in alphabetical order, as a JSON library writes them.
  std::string line;
  line.reserve(192 + record.path.size());
  line += "{\"bytes_in\":" + std::to_string(record.bytesIn);
  line += ",\"bytes_out\":" + std::to_string(record.bytesOut);
  line += ",\"client\":";
  appendJsonString(line, record.client);
  if (!record.device.empty()) {
    line += ",\"device\":";
    appendJsonString(line, record.device);
  }
  line += ",\"method\":";
  appendJsonString(line, record.method);
  line += ",\"ms\":" + shortMilliseconds(record.milliseconds);
  line += ",\"outcome\":";
  appendJsonString(line, record.outcome);
  line += ",\"path\":";
  appendJsonString(line, record.path);
  line += ",\"status\":" + std::to_string(record.status);
  line += ",\"time\":\"" + utcText<kIsoSeconds>(static_cast<std::time_t>(unixSeconds)) + "\"}\n";
  return line;
}

// Opening may throw, but that happens before the thread starts, so none is left unjoined. "off"
// returns with enabled_ false, which turns write() and flush() into no-ops.
AccessLog::AccessLog(const std::string& where, int sampleEvery)
    : where_(where), sampleEvery_(std::max(1, sampleEvery)), id_(nextLogId.fetch_add(1)) {
  if (where == "off") return;
  if (where == "-" || where.empty()) {
    fd_ = STDERR_FILENO;
  } else {
    fd_ = openForAppending(where);
    if (fd_ < 0) throw std::runtime_error("cannot open the access log " + where + ": " + std::strerror(errno));
    owned_ = true;
  }
  enabled_ = true;
  flusher_ = std::thread([this] { flushEverySecond(); });
}

// The flusher is joined first, then the remaining lines are written, and only then is the file
// closed. No other thread may still be calling write() by this point. Standard error is not owned
// and stays open.
AccessLog::~AccessLog() {
  if (flusher_.joinable()) {
    {
      // Set under the mutex, so the flusher cannot miss the wake-up between testing closing_ and
      // going to sleep.
      std::lock_guard lock(flusherMutex_);
      closing_ = true;
    }
    flusherWake_.notify_all();
    flusher_.join();
  }
  flush();
  if (owned_) ::close(fd_);
}

void AccessLog::flushEverySecond() {
  std::unique_lock lock(flusherMutex_);
  while (!flusherWake_.wait_for(lock, kFlushEvery, [this] { return closing_; })) {
    // Unlocked while writing, so the destructor can set closing_ without waiting for the disk; the
    // next wait tests it before sleeping.
    lock.unlock();
    flush();
    lock.lock();
  }
}

bool AccessLog::wanted(const AccessRecord& record) {
  if (sampleEvery_ <= 1) return true;
  const bool routine = record.method != "POST" &&
                       (record.outcome == "success" || record.outcome == "page" || record.outcome == "health");
  // With sampleEvery 10, routine records numbered 0, 10, 20 and so on are written. Other records
  // never reach the counter and so take no place in it. Relaxed order is enough because only the
  // count matters.
  return !routine || seen_.fetch_add(1, std::memory_order_relaxed) % static_cast<std::uint64_t>(sampleEvery_) == 0;
}

// Only a thread's first line to a log takes buffersMutex_. The buffer belongs to the log, not the
// thread, so lines of a thread that has ended are still flushed. Each is allocated separately,
// which keeps the stored pointer valid when buffers_ grows.
AccessLog::Buffer& AccessLog::bufferOfThisThread() {
  // A thread keeps its buffer of each log it writes to (usually one).
  thread_local std::vector<std::pair<std::uint64_t, Buffer*>> mine;
  for (const auto& [log, buffer] : mine) {
    if (log == id_) return *buffer;
  }
  std::lock_guard lock(buffersMutex_);
  buffers_.push_back(std::make_unique<Buffer>());
  mine.emplace_back(id_, buffers_.back().get());
  return *buffers_.back();
}

void AccessLog::write(const AccessRecord& record) {
  if (!enabled_ || !wanted(record)) return;
  const auto now = std::chrono::system_clock::now();
  const std::string line = accessLogLine(record, std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
  Buffer& buffer = bufferOfThisThread();
  std::string batch;
  {
    std::lock_guard lock(buffer.mutex);
    buffer.lines += line;
    // At 200 bytes a line, the 164th line passes 32768 bytes and makes this thread write the batch
    // itself.
    if (buffer.lines.size() < kBatchBytes) return;
    batch.swap(buffer.lines);
  }
  writeOut(batch);
}

void AccessLog::writeOut(std::string& lines) {
  std::lock_guard lock(fileMutex_);
  std::size_t written = 0;
  while (written < lines.size()) {
    const ssize_t n = ::write(fd_, lines.data() + written, lines.size() - written);
    if (n > 0) {
      // A write may take only part of the batch; the loop goes on from there, still under the
      // lock, so no other batch lands in between.
      written += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // A full disk or a closed descriptor: these lines are lost, and the
      // operator is told once per batch on standard error.
      if (fd_ != STDERR_FILENO) std::fprintf(stderr, "trillora-server: cannot write the access log: %s\n", std::strerror(errno));
      break;
    }
  }
  // Emptied after a failure too, because flush() swaps this same string into the next buffer and
  // leftovers would be logged again.
  lines.clear();
}

void AccessLog::flush() {
  if (!enabled_) return;
  std::vector<Buffer*> buffers;
  {
    std::lock_guard lock(buffersMutex_);
    // Pointers are copied so that new threads can register while the file is written; they stay
    // valid because buffers live as long as the log.
    for (const auto& buffer : buffers_) buffers.push_back(buffer.get());
  }
  std::string batch;
  for (Buffer* buffer : buffers) {
    {
      std::lock_guard lock(buffer->mutex);
      if (buffer->lines.empty()) continue;
      batch.swap(buffer->lines);
    }
    writeOut(batch);
  }
}

void AccessLog::reopen() {
  if (!owned_) return;
  flush();  // what came before the rotation belongs in the old file
  // The new file is opened before the old one is closed, so a failure leaves a working descriptor.
  const int fresh = openForAppending(where_);
  if (fresh < 0) {
    std::fprintf(stderr, "trillora-server: cannot reopen the access log %s (%s); still writing the old file\n",
                 where_.c_str(), std::strerror(errno));
    return;
  }
  // Waits for a batch being written, so the descriptor never changes halfway through one.
  std::lock_guard lock(fileMutex_);
  ::close(fd_);
  fd_ = fresh;
}

}  // namespace trillora
