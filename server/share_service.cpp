/*
 * Answers the service's HTTP requests in two stages. Triage does the work that needs no database
 * and returns either a finished answer or a closure, withDatabase, that completes the request with
 * the store; handle runs both in turn. An upload passes the address buckets, the form parser and
 * the content checks before its closure calls storeCollection. A download is looked up in the
 * in-memory answers first, and its closure adds what the store finds to them. Because those
 * answers outlive a deletion in the store, forgetDeletedCodes has to be called repeatedly to drop
 * them.
 */
#include "share_service.h"

#include "client_address.h"
#include "collection_rules.h"
#include "digest.h"

// The service keeps its own digests: it is a program apart from the app.
using namespace trillora::share;
#include "form_parser.h"
#include "share_answers.h"
#include "share_code.h"
#include "share_page.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <tuple>

namespace trillora {
namespace {

// A fresh code collides with a stored one about once in 10^14 tries; a few
// retries are plenty, and give up cleanly if something else is wrong.
constexpr int kCodeAttempts = 8;

// `body` goes to the client, while `outcome` is a short label kept beside it. The no-store header
// keeps caches on the way from replaying a wait or a refusal that is true only for the moment.
HttpExchangeResponse answer(std::string body, std::string outcome) {
  HttpExchangeResponse response;
  response.body = std::move(body);
  response.outcome = std::move(outcome);
  response.headers.emplace_back("Cache-Control", "no-store");
  return response;
}

HttpExchangeResponse refuse(Refusal refusal, int status = 200) {
  HttpExchangeResponse response = answer(refusalAnswer(refusal), refusalCode(refusal));
  response.status = status;
  return response;
}

// withDatabase stays unset here, so a caller must look at `answer` first, as handle does.
Triage answered(HttpExchangeResponse response) {
  Triage triaged;
  triaged.answer = std::move(response);
  return triaged;
}

// The date is in UTC, so instances in different time zones print the same day: 86400000 ms becomes
// "1970-01-02". gmtime_r fills a local tm, so calls on several threads do not share a buffer.
std::string uploadDate(std::int64_t uploadedMs) {
  const std::time_t seconds = static_cast<std::time_t>(uploadedMs / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
  return text;
}

// Rounds up so that a client is not told to return too early: 12.3 seconds becomes 13.
long long secondsUp(double seconds) { return static_cast<long long>(std::ceil(seconds)); }

// The app shows a wait of at most 99 seconds; an address that must wait
// longer (its daily allowance is spent) is told it is blocked for now.
HttpExchangeResponse waitOrBlocked(double seconds) {
  // The limit applies after rounding: 98.4 seconds is sent as a wait of 99, while 99.1 rounds to
  // 100 and gets the blocked answer.
  if (secondsUp(seconds) <= 99) return answer(waitAnswer(secondsUp(seconds)), "0x0");
  return answer(blockedAnswer(), "0xb");
}

// These three fields are the ones a download hands out again. The device identifier is left out
// because only its digest goes to the store.
bool holdsAsterisk(const UploadForm& form) {
  return form.collectionName.find('*') != std::string::npos ||
         form.scales.find('*') != std::string::npos || form.routines.find('*') != std::string::npos;
}

std::string lowerCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Runs while the service is being constructed, so a path that cannot be opened stops the
// construction instead of quietly showing the built-in text. The file is read once; later edits
// need a new start.
std::string loadTerms(const std::string& path) {
  if (path.empty()) return defaultTermsText();
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read the terms file " + path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

std::int64_t systemClockMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The store knows a device only by this digest. Changing the prefix would give every device a new
// key, and the blocks and upload counts kept under the old one would no longer apply.
std::string ShareService::deviceKey(const std::string& deviceIdentifier) {
  return sha256Hex("trillora-device:" + deviceIdentifier);
}

// termsText_ and answers_ are initialised from settings_, as the parameter has been moved from by
// then. Members are initialised in the order of their declaration, so settings_ must be declared
// before both.
ShareService::ShareService(ShareStore& store, ServiceSettings settings, Clock clock)
    : store_(store), settings_(std::move(settings)), clock_(std::move(clock)),
      termsText_(loadTerms(settings_.termsFile)), answers_(settings_.answerCacheEntries, settings_.answerCacheBytes) {
  // Deletions made before this instance cached anything do not concern it.
  try {
    forgetDeletedCodes();
  } catch (const std::exception&) {
    // The store is away: the first later call starts the cursor.
  }
}

HttpExchangeResponse ShareService::handle(const HttpExchangeRequest& request) {
  Triage triaged = triage(request);
  if (triaged.answer) return std::move(*triaged.answer);
  return triaged.withDatabase();
}

Triage ShareService::triage(const HttpExchangeRequest& request) {
  const std::size_t question = request.target.find('?');
  // Without a question mark `question` is npos and the whole target is the path. Both views point
  // into the request, so a closure that runs later must not capture them.
  const std::string_view path = std::string_view(request.target).substr(0, question);
  const std::string_view query =
      question == std::string::npos ? std::string_view() : std::string_view(request.target).substr(question + 1);
  const bool isGet = request.method == "GET" || request.method == "HEAD";
  try {
    if (path == "/addroutine.php") {
      return request.method == "POST" ? upload(request) : answered(refuse(Refusal::WrongMethod, 405));
    }
    if (!isGet) {
      // A wrong method gets 405 on a page that exists and 404 elsewhere. This list repeats the
      // paths tested below, so a new page has to be added in both places.
      const bool knownPage = path == "/extractroutine.php" || path == "/mysharecode.php" || path == "/terms" ||
                             path == "/terms/" || path == "/healthz";
      return answered(knownPage ? refuse(Refusal::WrongMethod, 405) : refuse(Refusal::NotFound, 404));
    }
    if (path == "/extractroutine.php") return download(request, query);
    if (path == "/mysharecode.php") {
      HttpExchangeResponse response = shareCodePage(query);
      response.outcome = "page";
      return answered(std::move(response));
    }
    if (path == "/terms" || path == "/terms/") {
      HttpExchangeResponse response = termsPage(termsText_);
      response.outcome = "page";
      return answered(std::move(response));
    }
    if (path == "/healthz") return health();
    return answered(refuse(Refusal::NotFound, 404));
  } catch (const std::exception& error) {
    // Covers only the work done in triage. A withDatabase closure runs after this function has
    // returned, so it has to catch its own exceptions.
    std::cerr << "trillora-server: " << error.what() << '\n';
    return answered(refuse(Refusal::StorageFailure, 503));
  }
}

Triage ShareService::upload(const HttpExchangeRequest& request) {
  // The device identifier is the client's to choose, so the limits that
  // hold are the address's: a burst, a day's uploads and a day's bytes, all
  // poured before any work is done on the body.
  const std::string address = addressGroup(request.clientAddress);
  const std::int64_t now = clock_();
  // A body flagged as too large is charged at the full limit, whatever part of it is present in
  // `body`.
  const double bytes = static_cast<double>(request.bodyTooLarge ? settings_.maxBodyBytes : request.body.size());
  std::vector<BucketPour> pours;
  // The prefixes keep the three rules apart for one address. A body of 3000 bytes pours 1, 1 and
  // 3000; an empty one still pours 1 into the byte bucket.
  for (const auto& [prefix, rule, amount] : {std::tuple{"upload:", settings_.uploadBucket, 1.0},
                                             std::tuple{"upload-day:", settings_.uploadsPerDay, 1.0},
                                             std::tuple{"upload-bytes:", settings_.uploadBytesPerDay, std::max(1.0, bytes)}}) {
    if (rule.capacity > 0) pours.push_back({prefix + address, rule, amount});
  }
  for (const BucketPour& pour : pours) {
    // The pours are made one by one and not taken back, so an upload refused by a daily rule has
    // already counted towards the burst.
    const BucketOutcome admitted = uploadBuckets_.admit(pour.key, pour.rule, now, pour.amount);
    if (!admitted.admitted) return answered(waitOrBlocked(admitted.retryAfterSeconds));
  }

  if (request.bodyTooLarge || request.body.size() > settings_.maxBodyBytes) {
    return answered(refuse(Refusal::TooLarge, 413));
  }
  UploadFormResult parsed = parseUploadForm(request.body);
  if (!parsed.form) return answered(refuse(parsed.refusal));
  UploadForm& form = *parsed.form;

  const std::string deviceKey = ShareService::deviceKey(form.device);
  // The device is known from here on, so these refusals carry the first 16 characters of its key
  // as a tag.
  auto refuseFor = [&](Refusal refusal) {
    HttpExchangeResponse response = refuse(refusal);
    response.deviceTag = deviceKey.substr(0, 16);
    return answered(std::move(response));
  };
  // The digest is taken over the body's first signedLength bytes exactly as received, not over the
  // parsed fields, so the body must not be altered before this check. Lower-casing lets a hash
  // sent in capital hex digits match.
  if (lowerCase(form.hash) != md5Hex(std::string_view(request.body).substr(0, form.signedLength))) {
    return refuseFor(Refusal::HashMismatch);
  }
  if (holdsAsterisk(form)) return refuseFor(Refusal::AsteriskFound);
  if (!followsNameRule(form.collectionName)) return refuseFor(Refusal::BadCollectionName);
  const RecordsCheck scales = checkScalesText(form.scales, settings_.limits);
  if (scales.verdict != RecordsVerdict::Valid) {
    // Too many records is reported as TooLarge but with status 200, unlike the 413 for an
    // oversized body.
    return refuseFor(scales.verdict == RecordsVerdict::TooMany ? Refusal::TooLarge : Refusal::BadScales);
  }
  const RecordsCheck routines = checkRoutinesText(form.routines, settings_.limits);
  if (routines.verdict != RecordsVerdict::Valid) {
    return refuseFor(routines.verdict == RecordsVerdict::TooMany ? Refusal::TooLarge : Refusal::BadRoutines);
  }
  if (scales.records + routines.records == 0) return refuseFor(Refusal::EmptyCollection);

  // Protocol answers carry status 200, a failed store included: the app
  // reads only the body.
  Triage triaged;
  triaged.unavailable = refuse(Refusal::StorageFailure);
  triaged.unavailable.deviceTag = deviceKey.substr(0, 16);
  // The closure runs after the request and the form are gone, so it owns its data, and the service
  // must outlive it. It is mutable because it moves the collection out, which also means it can be
  // run only once. The code is left empty for storeCollection to fill in.
  triaged.withDatabase = [this, pours = std::move(pours), unavailable = triaged.unavailable,
                          collection = NewCollection{"", std::move(form.collectionName), std::move(form.scales),
                                                     std::move(form.routines), deviceKey}]() mutable {
    try {
      return storeCollection(std::move(collection), pours);
    } catch (const std::exception& error) {
      std::cerr << "trillora-server: " << error.what() << '\n';
      return unavailable;
    }
  };
  return triaged;
}

// The clock is read again here and for each attempt, since the request may have waited for a
// database thread after triage. Every verdict except CodeTaken ends the loop with an answer.
HttpExchangeResponse ShareService::storeCollection(NewCollection collection, const std::vector<BucketPour>& pours) {
  // Only an upload found valid pours into the buckets every instance shares.
  const BucketOutcome admitted = store_.admit(pours, clock_());
  if (!admitted.admitted) return waitOrBlocked(admitted.retryAfterSeconds);
  const std::string deviceTag = collection.deviceKey.substr(0, 16);
  for (int attempt = 0; attempt < kCodeAttempts; ++attempt) {
    collection.code = makeShareCode();
    const UploadOutcome outcome = store_.storeUpload(collection, settings_.device, clock_());
    HttpExchangeResponse response;
    switch (outcome.verdict) {
      case UploadVerdict::Stored:
        response = answer(uploadSuccessAnswer(collection.code), "success");
        break;
      case UploadVerdict::TooSoon:
        // A remaining wait of 12300 ms is sent as 13 seconds. Longer ones are clamped to 99 by
        // waitAnswer and do not turn into the blocked answer.
        response = answer(waitAnswer(secondsUp(outcome.waitLeftMs / 1000.0)), "0x0");
        break;
      case UploadVerdict::Blocked:
      case UploadVerdict::OverDailyLimit:
        response = answer(blockedAnswer(), "0xb");
        break;
      case UploadVerdict::CodeTaken:
        // Continues the for loop, not the switch, so the next attempt draws a new code and the
        // return below is skipped.
        continue;
    }
    response.deviceTag = deviceTag;
    return response;
  }
  HttpExchangeResponse failed = refuse(Refusal::StorageFailure);
  failed.deviceTag = deviceTag;
  return failed;
}

// The address is charged before the query is parsed, so malformed codes and answers served from
// memory count too.
Triage ShareService::download(const HttpExchangeRequest& request, std::string_view query) {
  const BucketOutcome admitted =
      downloadBuckets_.admit(addressGroup(request.clientAddress), settings_.downloadBucket, clock_());
  if (!admitted.admitted) return answered(refuse(Refusal::TooManyRequests));

  const auto pairs = parseQuery(query);
  if (!pairs) return answered(refuse(Refusal::MalformedCode));
  const std::string* token = nullptr;
  for (const auto& [key, value] : *pairs) {
    if (key != "Token") continue;
    // Token must appear exactly once, as two values would leave it open which code is meant. Other
    // keys are ignored.
    if (token) return answered(refuse(Refusal::MalformedCode));
    token = &value;
  }
  if (!token) return answered(refuse(Refusal::MalformedCode));
  const auto code = normaliseShareCode(*token);
  if (!code) return answered(refuse(Refusal::MalformedCode));
  // The lookup uses the normalised code, so "abcd2345" and "ABCD2345" share one entry.
  if (auto cached = answers_.find(*code)) return answered(answer(*cached, "success"));
  Triage triaged;
  triaged.unavailable = refuse(Refusal::StorageFailure, 503);
  // The code is captured by value because `token` points into `pairs`, which ends with this call.
  triaged.withDatabase = [this, code = *code, unavailable = triaged.unavailable] {
    try {
      const auto found = store_.findCollection(code);
      // Unknown codes are not kept in memory, so a code stored later is found by the next request.
      if (!found) return refuse(Refusal::UnknownCode);
      auto body = std::make_shared<const std::string>(
          downloadSuccessAnswer(found->name, found->scales, found->routines, uploadDate(found->uploadedMs)));
      answers_.keep(code, body);
      return answer(*body, "success");
    } catch (const std::exception& error) {
      std::cerr << "trillora-server: " << error.what() << '\n';
      return unavailable;
    }
  };
  return triaged;
}

// The lock is held across the store call because deletedSince works on the shared cursor, which
// two callers must not use at once. A store failure is passed on to the caller.
void ShareService::forgetDeletedCodes() {
  std::lock_guard lock(deletionsMutex_);
  for (const std::string& code : store_.deletedSince(deletionsCursor_)) answers_.forget(code);
}

Triage ShareService::health() {
  Triage triaged;
  triaged.unavailable = refuse(Refusal::StorageFailure, 503);
  triaged.impatient = true;
  triaged.withDatabase = [this, unavailable = triaged.unavailable] {
    try {
      // The result is ignored, as finding nothing is just as healthy. The name cannot be an issued
      // code: it has eleven characters, not ten, and an L, which the alphabet leaves out.
      store_.findCollection("HEALTHCHECK");  // throws when the database is gone
      return answer("ok", "health");
    } catch (const std::exception&) {
      return unavailable;
    }
  };
  return triaged;
}

}  // namespace trillora
