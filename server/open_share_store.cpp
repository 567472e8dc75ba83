// Picks the store from the --db address.
#include "postgres_store.h"
#include "share_store.h"
#include "sqlite_store.h"

#include <stdexcept>

namespace trillora {

// The prefix match is case-sensitive, and the timeout reaches only the PostgreSQL store.
std::unique_ptr<ShareStore> openShareStore(const std::string& url, int connections, int timeoutSeconds) {
  if (url.starts_with("sqlite:")) {
    // Seven characters are the prefix itself: sqlite:share.db leaves share.db.
    const std::string path = url.substr(7);
    if (path.empty()) throw std::runtime_error("--db sqlite: needs a file path, as in sqlite:share.db");
    return std::make_unique<SqliteStore>(path, connections);
  }
  if (url.starts_with("postgresql://") || url.starts_with("postgres://")) {
    // Passed on whole, scheme included, because libpq parses the address itself.
    return std::make_unique<PostgresStore>(url, connections, std::chrono::seconds(timeoutSeconds));
  }
  // As a runtime_error this makes main exit with 1, without the help text.
  throw std::runtime_error("--db needs sqlite:PATH or postgresql://..., not \"" + url + "\"");
}

}  // namespace trillora
