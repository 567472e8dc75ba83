// The share service's request handling, free of any HTTP library: the front
// end (http_front) turns each request into an HttpExchange and writes back
// what handle() answers. Tests and the fuzz target call handle() directly.
#pragma once

#include "answer_cache.h"
#include "leaky_bucket.h"
#include "service_settings.h"
#include "share_store.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace trillora {

struct HttpExchangeRequest {
  std::string method;
  std::string target;  // path and query as sent: "/extractroutine.php?Token=ABC"
  std::string body;
  bool bodyTooLarge = false;  // the front stopped keeping the body at the limit
  std::string clientAddress;
};

struct HttpExchangeResponse {
  int status = 200;
  std::string contentType = "text/plain; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // For the access log: the answer's kind ("success", "0x3", ...) and the
  // device's hashed tag; never the body or the device identifier.
  std::string outcome;
  std::string deviceTag;
};

using Clock = std::function<std::int64_t()>;  // milliseconds since the epoch
std::int64_t systemClockMs();

// What a request needs: its answer at once, or the database work that makes
// it. Everything that can be decided without the database (pages, cached
// answers, refusals, the buckets kept in memory, the whole check of an
// upload) is decided by triage() itself.
struct Triage {
  std::optional<HttpExchangeResponse> answer;
  // Set when `answer` is empty; never throws: a failing database gives
  // `unavailable`.
  std::function<HttpExchangeResponse()> withDatabase;
  // The answer when the database does not get to the request in time.
  HttpExchangeResponse unavailable;
  // Waits a second at most, its work under way or not (the health check:
  // a monitor wants its answer now, and a database that slow is unwell).
  bool impatient = false;
};

class ShareService {
 public:
  ShareService(ShareStore& store, ServiceSettings settings, Clock clock = systemClockMs);

  // The front runs a triage's database work on its database threads; tests
  // and the fuzz target call handle(), which runs it at once.
  Triage triage(const HttpExchangeRequest& request);
  HttpExchangeResponse handle(const HttpExchangeRequest& request);

  // Drops the answers of codes an operator has deleted since the last call;
  // the service calls it every second or so. Throws when the store fails.
  void forgetDeletedCodes();

  // The key under which a device identifier is stored, blocked and logged.
  static std::string deviceKey(const std::string& deviceIdentifier);

 private:
  Triage upload(const HttpExchangeRequest& request);
  Triage download(const HttpExchangeRequest& request, std::string_view query);
  Triage health();
  HttpExchangeResponse storeCollection(NewCollection collection, const std::vector<BucketPour>& pours);

  ShareStore& store_;
  ServiceSettings settings_;
  Clock clock_;
  std::string termsText_;
  AnswerCache answers_;
  // Download limits are this instance's own: they guard against guessing
  // codes, and keep the database off every download's path.
  MemoryBuckets downloadBuckets_;
  // Upload buckets as this instance sees them: what they refuse costs no
  // database work. A store shared by several instances keeps the buckets
  // that hold across them as well.
  MemoryBuckets uploadBuckets_;
  std::mutex deletionsMutex_;
  std::int64_t deletionsCursor_ = -1;
};

}  // namespace trillora
