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

class ShareService {
 public:
  ShareService(ShareStore& store, ServiceSettings settings, Clock clock = systemClockMs);

  HttpExchangeResponse handle(const HttpExchangeRequest& request);

  // Drops the answers of codes an operator has deleted since the last call;
  // the service calls it every second or so. Throws when the store fails.
  void forgetDeletedCodes();

  // The key under which a device identifier is stored, blocked and logged.
  static std::string deviceKey(const std::string& deviceIdentifier);

 private:
  HttpExchangeResponse upload(const HttpExchangeRequest& request);
  HttpExchangeResponse download(const HttpExchangeRequest& request, std::string_view query);
  HttpExchangeResponse health();

  ShareStore& store_;
  ServiceSettings settings_;
  Clock clock_;
  std::string termsText_;
  AnswerCache answers_;
  // Download limits are this instance's own: they guard against guessing
  // codes, and keep the database off every download's path.
  MemoryBuckets downloadBuckets_;
  std::mutex deletionsMutex_;
  std::int64_t deletionsCursor_ = -1;
};

}  // namespace trillora
