// The share service's two requests and the reading of their answers, as pure
// functions of text: no network, no alerts. The client (shareclient.h) sends
// what these build and acts on what they read; the fuzz target and the tests
// drive them directly.
//
// Answers are read from their body alone (the HTTP status is not looked at);
// prefixes are compared case-sensitively at the very start of the body.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trillora {

inline constexpr const char* kUploadPath = "/addroutine.php";
inline constexpr const char* kDownloadPath = "/extractroutine.php";
// The service answers the user agent the app has always sent.
inline constexpr const char* kShareUserAgent = "Mozilla/5.0 (compatible; Googlebot/2.1;)";
inline constexpr double kShareTimeoutMs = 15000;

// The upload form: "CollectionName=" + name + "&Scales=" + scales + "&Routines="
// + routines (each percent-encoded), then "&Hash=" + the MD5 of exactly that
// text, then "&Gash=" + the device identifier as it is.
std::string uploadBody(std::string_view name, std::string_view scalesText, std::string_view routinesText,
                       std::string_view deviceId);

// The service's base address (a trailing "/" is dropped) + path.
std::string uploadUrl(std::string_view serviceBase);
std::string downloadUrl(std::string_view serviceBase, std::string_view shareCode);

// What an "Error: " refusal carries: the first 64 bytes without asterisks for
// the alert, bytes 8 to 64 without asterisks for the support mail.
struct RefusalText {
  std::string detail;
  std::string errorCode;
};
RefusalText readRefusal(std::string_view body);

// The error code of an answer the app does not recognise.
inline constexpr const char* kUnrecognisedCode = "0x-";

struct UploadAnswer {
  enum class Kind { Success, Wait, Blocked, Refused, Unrecognised };
  Kind kind = Kind::Unrecognised;
  std::string shareCode;    // Success: everything after "Success: ", unchanged
  std::string waitSeconds;  // Wait: the body's characters 12 and 13
  std::string detail;       // Refused
  std::string errorCode;    // for the support mail (all but Success and Wait)
};
// The upload answers in the order they are tested. A "Success: " with no code
// after it counts as unrecognised: there would be nothing to share.
UploadAnswer readUploadAnswer(std::string_view body);

// The four texts of a download success, each between two "***" markers.
struct ShareFields {
  std::string name;      // the collection name, shown as it is
  std::string scales;    // JSON text of the scale records, empty for none
  std::string routines;  // JSON text of the routine records, empty for none
  std::string extra;     // read past, not used
};
// For each field in turn: past the next marker, up to the following one, past
// that. Absent unless all four fields are complete. The "Success: " prefix
// holds no asterisk, so the whole body may be given.
std::optional<ShareFields> readShareFields(std::string_view body);

struct DownloadAnswer {
  enum class Kind { Success, Refused, Unrecognised };
  Kind kind = Kind::Unrecognised;
  ShareFields fields;     // Success
  std::string detail;     // Refused
  std::string errorCode;  // Refused and Unrecognised
};
// A "Success: " without four complete fields counts as unrecognised.
DownloadAnswer readDownloadAnswer(std::string_view body);

// The records of a scales or routines text: its number of "{" (no record
// holds one of its own).
int countRecords(std::string_view text);

}  // namespace trillora
