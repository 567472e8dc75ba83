// The web app's site, served at / beside the protocol (--web DIR), so the app
// in a browser and its share service are one origin.
//
// Only GET and HEAD of files inside the folder: a target is taken only when
// it is a plain path of letters, digits and ". _ - @ /" with no "." or ".."
// step, and the file it names, symlinks resolved, still lies inside the
// folder. Each answer carries its type (application/wasm for the app), an
// ETag (If-None-Match answers 304) and "Cache-Control: no-cache", so a
// browser keeps what it has and asks only whether it changed; a file with a
// precompressed ".gz" beside it goes out compressed to a client that
// accepts gzip. The page runs threads (shared memory), which browsers allow
// only to a cross-origin isolated page: every answer says so (COOP, COEP).
#pragma once

#include <filesystem>
#include <string>

#include "share_service.h"

namespace trillora {

struct RequestHead;

class StaticSite {
 public:
  explicit StaticSite(std::filesystem::path root);

  // The file a request names, if this site serves it; empty otherwise.
  std::filesystem::path fileFor(const RequestHead& head) const;
  // The answer for a file fileFor gave.
  HttpExchangeResponse serve(const RequestHead& head, const std::filesystem::path& file) const;

  // "text/html; charset=utf-8", "application/wasm", … by the name's ending.
  static std::string contentType(const std::filesystem::path& file);
  // The headers every answer of the site carries (cross-origin isolation).
  static void addIsolation(HttpExchangeResponse& response);

 private:
  std::filesystem::path root_;  // canonical
};

}  // namespace trillora
