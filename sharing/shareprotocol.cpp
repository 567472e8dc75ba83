/*
 * Turns an upload or download into request text and an answer body into a typed result. The two
 * answer readers test prefixes in turn, the first match decides, and both fall back on
 * refusedOrUnrecognised. An answer starts out as Unrecognised, so a body that matches nothing only
 * needs its error code set. Positions are byte offsets clipped at the body's end, so a truncated
 * answer yields shorter or empty texts.
 */
#include "sharing/shareprotocol.h"

#include <algorithm>

#include "app/percentencode.h"
#include "catalogue/hashes.h"

namespace trillora {

namespace {

constexpr std::string_view kSuccess = "Success: ";
constexpr std::string_view kError = "Error: ";
constexpr std::string_view kWait = "Error: 0x0";
constexpr std::string_view kBlocked = "Error: 0xb";
constexpr std::string_view kMarker = "***";

// Bytes [from, from + count) of text, 0-based, clipped to its end.
std::string_view cut(std::string_view text, size_t from, size_t count) {
  if (from >= text.size()) return {};
  return text.substr(from, count);
}

std::string withoutAsterisks(std::string_view text) {
  std::string out(text);
  out.erase(std::remove(out.begin(), out.end(), '*'), out.end());
  return out;
}

std::string serviceAddress(std::string_view base, std::string_view path) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return std::string(base) + std::string(path);
}

}  // namespace

std::string uploadBody(std::string_view name, std::string_view scalesText, std::string_view routinesText,
                       std::string_view deviceId) {
  std::string body = "CollectionName=" + percentEncode(name) + "&Scales=" + percentEncode(scalesText) +
                     "&Routines=" + percentEncode(routinesText);
  // The digest covers the three fields exactly as they go out, encoded.
  const std::string digest = md5Hex(body);
  body += "&Hash=" + digest;
  // Added after the digest was taken, so the device identifier is not covered by it.
  body += "&Gash=";
  body += deviceId;
  return body;
}

std::string uploadUrl(std::string_view serviceBase) { return serviceAddress(serviceBase, kUploadPath); }

std::string downloadUrl(std::string_view serviceBase, std::string_view shareCode) {
  return serviceAddress(serviceBase, kDownloadPath) + "?Token=" + percentEncode(shareCode);
}

// The cut comes before the asterisks are removed, so the texts can end up shorter than 64 and 57
// bytes. "Error: 0x5***" gives the detail "Error: 0x5" and the code "0x5".
RefusalText readRefusal(std::string_view body) {
  // Characters 1 to 64 and 8 to 64, counted from 1.
  return {withoutAsterisks(cut(body, 0, 64)), withoutAsterisks(cut(body, 7, 57))};
}

// The tail both answer tables share: an "Error: " answer is a refusal with
// its reason and code; anything else is not recognised.
template <class Answer>
Answer refusedOrUnrecognised(Answer& a, std::string_view body) {
  if (body.starts_with(kError)) {
    a.kind = Answer::Kind::Refused;
    RefusalText r = readRefusal(body);
    a.detail = std::move(r.detail);
    a.errorCode = std::move(r.errorCode);
  } else {
    a.errorCode = kUnrecognisedCode;
  }
  return a;
}

UploadAnswer readUploadAnswer(std::string_view body) {
  UploadAnswer a;
  if (body.starts_with(kSuccess)) {
    a.shareCode = std::string(body.substr(kSuccess.size()));
    if (!a.shareCode.empty()) {
      a.kind = UploadAnswer::Kind::Success;
      return a;
    }
    a.errorCode = kUnrecognisedCode;
    return a;
  }
  // The wait and blocked prefixes also begin with "Error: ", so both must be tested before the
  // general refusal.
  if (body.starts_with(kWait)) {
    a.kind = UploadAnswer::Kind::Wait;
    // The byte after the prefix, at offset 10, is skipped: "Error: 0x0 45" gives "45".
    a.waitSeconds = std::string(cut(body, 11, 2));
    return a;
  }
  if (body.starts_with(kBlocked)) {
    a.kind = UploadAnswer::Kind::Blocked;
    a.errorCode = std::string(cut(body, 7, 3));
    return a;
  }
  return refusedOrUnrecognised(a, body);
}

std::optional<ShareFields> readShareFields(std::string_view body) {
  std::string fields[4];
  size_t pos = 0;
  // Text between a closing marker and the next opening one is skipped. In "Success:
  // ***Warm******[]***" the first field opens at 9 and closes at 16, giving "Warm"; the search
  // resumes at 19 and the second field is "[]".
  for (std::string& field : fields) {
    const size_t open = body.find(kMarker, pos);
    if (open == std::string_view::npos) return std::nullopt;
    const size_t start = open + kMarker.size();
    const size_t close = body.find(kMarker, start);
    if (close == std::string_view::npos) return std::nullopt;
    field = std::string(body.substr(start, close - start));
    pos = close + kMarker.size();
  }
  return ShareFields{std::move(fields[0]), std::move(fields[1]), std::move(fields[2]), std::move(fields[3])};
}

DownloadAnswer readDownloadAnswer(std::string_view body) {
  DownloadAnswer a;
  if (body.starts_with(kSuccess)) {
    if (auto fields = readShareFields(body)) {
      a.kind = DownloadAnswer::Kind::Success;
      a.fields = std::move(*fields);
      return a;
    }
    a.errorCode = kUnrecognisedCode;
    return a;
  }
  // There is no wait or blocked case here, so "Error: 0x0" is read as a refusal with the code
  // "0x0".
  return refusedOrUnrecognised(a, body);
}

// Counts braces without parsing: an empty text gives 0 and "[{},{}]" gives 2.
int countRecords(std::string_view text) { return int(std::count(text.begin(), text.end(), '{')); }

}  // namespace trillora
