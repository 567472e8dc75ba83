/*
 * Turns a request for a page of the web app into a file on disk, and then into an answer.
 * fileFor() checks the target as text, resolves it under root_ and gives an empty path for
 * whatever it refuses; serve() takes a path that fileFor() gave and does not check again that it
 * lies inside the folder. root_ is set once by the constructor and only read afterwards.
 */
#include "static_site.h"

#include "http_request.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

namespace trillora {

namespace {

// A percent sign or a backslash is not in the set, so an encoded target is refused rather than
// decoded, and the text checked here is the text opened later.
bool plainPathCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-' || c == '@' || c == '/';
}

bool readFile(const std::filesystem::path& file, std::string& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Size and modification time: changes whenever the site is built anew.
std::string etagOf(const std::filesystem::path& file) {
  struct stat st{};
  // For 1200 bytes changed at 1700000000 s and 5 ns the tag is "1200-1700000000.5", quotes
  // included. A failed stat gives an empty string, and serve() then sends no ETag.
  if (stat(file.c_str(), &st) != 0) return {};
  return "\"" + std::to_string(st.st_size) + "-" + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec) + "\"";
}

}  // namespace

StaticSite::StaticSite(std::filesystem::path root) {
  std::error_code ec;
  root_ = std::filesystem::canonical(root, ec);
  if (ec || !std::filesystem::is_directory(root_))
    throw std::runtime_error("--web needs a folder, not \"" + root.string() + "\"");
}

std::filesystem::path StaticSite::fileFor(const RequestHead& head) const {
  if (head.method != "GET" && head.method != "HEAD") return {};
  std::string path = head.target.substr(0, head.target.find('?'));
  if (path.empty() || path.front() != '/') return {};
  if (!std::all_of(path.begin(), path.end(), plainPathCharacter)) return {};
  // Only a trailing slash asks for the index: "/help/" becomes "/help/index.html", while "/help"
  // names the folder itself and fails the regular-file test below.
  if (path.back() == '/') path += "index.html";
  std::filesystem::path relative;
  for (const auto& step : std::filesystem::path(path.substr(1))) {
    const std::string s = step.string();
    if (s.empty()) continue;
    if (s.front() == '.') return {};  // "..", ".", hidden files
    relative /= step;
  }
  if (relative.empty()) return {};
  std::error_code ec;
  const std::filesystem::path file = std::filesystem::canonical(root_ / relative, ec);
  if (ec || !std::filesystem::is_regular_file(file, ec)) return {};
  // Symlinks resolved, the file must still be inside the site.
  const auto [end, _] = std::mismatch(root_.begin(), root_.end(), file.begin(), file.end());
  // The comparison goes step by step, not letter by letter: with the root /srv/web, the file
  // /srv/web2/a differs at web2 and is refused.
  if (end != root_.end()) return {};
  return file;
}

std::string StaticSite::contentType(const std::filesystem::path& file) {
  const std::string ext = file.extension().string();
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".js") return "text/javascript; charset=utf-8";
  if (ext == ".wasm") return "application/wasm";
  if (ext == ".json") return "application/json";
  if (ext == ".webmanifest") return "application/manifest+json";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".ttf") return "font/ttf";
  if (ext == ".opus" || ext == ".ogg") return "audio/ogg";
  if (ext == ".wav") return "audio/wav";
  if (ext == ".txt") return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

void StaticSite::addIsolation(HttpExchangeResponse& response) {
  response.headers.emplace_back("Cross-Origin-Opener-Policy", "same-origin");
  response.headers.emplace_back("Cross-Origin-Embedder-Policy", "require-corp");
  response.headers.emplace_back("Cross-Origin-Resource-Policy", "same-origin");
}

HttpExchangeResponse StaticSite::serve(const RequestHead& head, const std::filesystem::path& file) const {
  HttpExchangeResponse response;
  response.outcome = "site";
  response.contentType = contentType(file);
  addIsolation(response);
  response.headers.emplace_back("Cache-Control", "no-cache");
  response.headers.emplace_back("X-Content-Type-Options", "nosniff");
  std::filesystem::path source = file;
  std::filesystem::path gz = file;
  gz += ".gz";
  std::error_code ec;
  // The type was taken from the plain name above, so app.wasm.gz still goes out as
  // application/wasm. A missing .gz is no error: the plain file is sent.
  const bool compressed = head.acceptsGzip && std::filesystem::is_regular_file(gz, ec);
  if (compressed) source = gz;
  response.headers.emplace_back("Vary", "Accept-Encoding");
  const std::string etag = etagOf(source);
  if (!etag.empty()) {
    // Keeps the tags of the two forms apart: "9-8.7" becomes "9-8.7-gz", with the suffix inside
    // the quotes. A match returns before the file is read.
    const std::string tagged = compressed ? etag.substr(0, etag.size() - 1) + "-gz\"" : etag;
    response.headers.emplace_back("ETag", tagged);
    if (head.ifNoneMatch == tagged || head.ifNoneMatch == "*") {
      response.status = 304;
      return response;
    }
  }
  if (compressed) response.headers.emplace_back("Content-Encoding", "gzip");
  if (!readFile(source, response.body)) {
    response = {};
    response.status = 404;
    response.outcome = "site";
    response.body = "not found";
  }
  return response;
}

}  // namespace trillora
