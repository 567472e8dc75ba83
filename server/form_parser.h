// Strict reading of the upload form and of query strings.
//
// The upload body is exactly five fields in a fixed order, each once:
//   CollectionName=..&Scales=..&Routines=..&Hash=..&Gash=..
// The first four are percent-encoded; the device identifier in Gash is sent
// as the platform gives it and runs to the end of the body.
#pragma once

#include "share_answers.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trillora {

// Accepts what the app's percentEncode writes (%XX with upper-case digits,
// "%20" for a blank) and the other standard forms: lower-case hex digits, "+"
// for a blank, and unreserved characters (letters, digits, - . _ ~) left as
// they are. Refuses a broken escape, a NUL byte and every other raw byte
// (a blank, "{", "\"", "=", a control or non-ASCII byte...), which a form
// encoder escapes.
std::optional<std::string> percentDecode(std::string_view text);
// As percentDecode, but any other printable ASCII byte but "=" and "&" may
// also stand raw, as in the query of a link a browser or a site has copied.
std::optional<std::string> percentDecodeQueryPart(std::string_view text);

struct UploadForm {
  std::string collectionName;  // decoded
  std::string scales;          // decoded JSON text, may be empty
  std::string routines;        // decoded JSON text, may be empty
  std::string hash;            // as sent
  std::string device;          // as sent
  std::size_t signedLength = 0;  // bytes of the body that Hash covers
};

struct UploadFormResult {
  std::optional<UploadForm> form;
  Refusal refusal = Refusal::MalformedForm;  // meaningful when form is empty
};

UploadFormResult parseUploadForm(std::string_view body);

// "a=1&b=2" into decoded pairs in order; nothing when any part is malformed.
std::optional<std::vector<std::pair<std::string, std::string>>> parseQuery(std::string_view query);

// Calls part(key, value) for each "key=value" part of a query, still encoded
// (value is empty and hasEquals false for a part without "="), until it
// returns false.
template <class Part>
void forEachQueryPart(std::string_view query, Part part) {
  std::size_t pos = 0;
  while (pos <= query.size()) {
    std::size_t end = query.find('&', pos);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view piece = query.substr(pos, end - pos);
    const std::size_t equals = piece.find('=');
    const bool hasEquals = equals != std::string_view::npos;
    if (!part(piece.substr(0, equals), hasEquals ? piece.substr(equals + 1) : std::string_view(), hasEquals)) return;
    pos = end + 1;
  }
}

}  // namespace trillora
