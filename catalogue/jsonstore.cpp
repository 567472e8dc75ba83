// The JSON table store over the documents directory (POSIX file calls, since
// the atomic save needs fsync on the file and on its folder).
#include "catalogue/jsonstore.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace trillora {

namespace {

// Where a save is written before it replaces the file: hidden, and one per
// file, so a crash leaves at most one stale copy that the next save reuses.
std::string partialName(const std::string& name) { return "." + name + ".partial"; }

bool writeAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

void fsyncDir(const std::filesystem::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

namespace {

// Deepest nesting of arrays and objects outside strings, stopping early once
// past the limit. The parser itself is iterative, but copying, comparing and
// writing a value recurse.
bool nestsWithin(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

}  // namespace

std::optional<nlohmann::json> parseJsonText(std::string_view text) {
  // The JSON reader stops at a NUL byte as if the text ended there; a file
  // with one (a torn write, say) is damaged, not shorter.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  if (!nestsWithin(text, kMaxJsonDepth)) return std::nullopt;
  auto value = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

JsonStore::JsonStore(std::filesystem::path documentsDir, Log log)
    : dir_(std::move(documentsDir)), log_(std::move(log)) {}

bool JsonStore::isPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

void JsonStore::logEvent(const char* ev, const std::string& name) const {
  if (log_) log_(nlohmann::json{{"ev", ev}, {"file", name}});
}

bool JsonStore::ensureDir() {
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  return std::filesystem::is_directory(dir_, ec);
}

bool JsonStore::writeAtomically(const std::string& name, std::string_view bytes) {
  if (!isPlainName(name) || !ensureDir()) return false;
  // Start-up saves files back that mostly hold these very bytes already:
  // leaving them as they are spares the disk (and flash) a write and fsync.
  if (auto current = readText(name); current && *current == bytes) return true;
  const auto target = dir_ / name;
  const auto partial = dir_ / partialName(name);
  int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(partial.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(partial.c_str());
    return false;
  }
  // The rename itself must reach the disk before we call the save done.
  fsyncDir(dir_);
  return true;
}

std::optional<std::string> JsonStore::readText(const std::string& name) const {
  if (!isPlainName(name)) return std::nullopt;
  const auto path = dir_ / name;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

bool JsonStore::save(const std::string& name, const nlohmann::json& value) {
  // Replace invalid UTF-8 rather than throw: a name read from an old file
  // must never stop a save.
  const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (!writeAtomically(name, text)) return false;
  logEvent("save", name);
  return true;
}

bool JsonStore::confirmSaved(const std::string& name) {
  if (!exists(name)) return false;
  logEvent("save", name);
  return true;
}

std::optional<nlohmann::json> JsonStore::load(const std::string& name) const {
  auto bytes = readText(name);
  if (!bytes) return std::nullopt;
  return parseJsonText(*bytes);
}

bool JsonStore::remove(const std::string& name) {
  if (!isPlainName(name)) return false;
  const auto path = dir_ / name;
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return false;
  logEvent("delete", name);
  return true;
}

bool JsonStore::exists(const std::string& name) const {
  if (!isPlainName(name)) return false;
  struct stat st {};
  return ::stat((dir_ / name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool JsonStore::writeText(const std::string& name, const std::string& text) {
  if (!writeAtomically(name, text)) return false;
  logEvent("save", name);
  return true;
}

std::optional<std::vector<std::string>> JsonStore::readLines(const std::string& name) const {
  auto bytes = readText(name);
  if (!bytes) return std::nullopt;
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes->size()) {
    std::size_t end = bytes->find('\n', start);
    if (end == std::string::npos) end = bytes->size();
    std::string line = bytes->substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

bool JsonStore::keepCorruptCopy(const std::string& name) {
  if (!isPlainName(name)) return false;
  auto bytes = readText(name);
  if (!bytes) return false;
  // The first damaged original stays as NAME.corrupt; a later, different
  // damage goes beside it (NAME.corrupt2, …) rather than being lost when the
  // start-up saves the good records back. The same bytes are kept only once,
  // and a few copies are enough to recover from.
  for (int n = 1; n <= kMaxCorruptCopies; ++n) {
    const std::string kept = name + ".corrupt" + (n == 1 ? std::string() : std::to_string(n));
    if (!exists(kept)) return writeAtomically(kept, *bytes);
    if (auto held = readText(kept); held && *held == *bytes) return true;
  }
  return true;
}

}  // namespace trillora
