/*
 * Builds the plain-text bodies sent to the app, whose exact spelling and character positions are
 * the protocol. Refusals combine a hexadecimal code with a short reason; waits, blocks and
 * successes have fixed shapes of their own.
 */
#include "share_answers.h"

#include <algorithm>
#include <cstdio>

namespace trillora {

// Returns views of string literals, which stay valid for the whole run. There is no default label,
// so a compiler that warns about unhandled enumerators will point at a newly added one.
std::string_view refusalReason(Refusal refusal) {
  switch (refusal) {
    case Refusal::MalformedForm: return "malformed form";
    case Refusal::BadEncoding: return "bad percent-encoding";
    case Refusal::HashMismatch: return "hash mismatch";
    case Refusal::BadCollectionName: return "bad collection name";
    case Refusal::BadScales: return "bad scales";
    case Refusal::BadRoutines: return "bad routines";
    case Refusal::AsteriskFound: return "asterisk not allowed";
    case Refusal::EmptyCollection: return "empty collection";
    case Refusal::TooLarge: return "collection too large";
    case Refusal::BadDevice: return "bad device identifier";
    case Refusal::StorageFailure: return "storage unavailable, try again";
    case Refusal::MalformedCode: return "malformed code";
    case Refusal::UnknownCode: return "unknown code";
    case Refusal::TooManyRequests: return "too many requests, try later";
    case Refusal::NotFound: return "not found";
    case Refusal::WrongMethod: return "method not allowed";
    case Refusal::BadRequest: return "bad request";
    case Refusal::TargetTooLong: return "request target too long";
    case Refusal::HeadersTooLarge: return "request headers too large";
  }
  return "refused";
}

std::string refusalCode(Refusal refusal) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%x", static_cast<unsigned>(refusal));
  return code;
}

// The longest answer now is the one for StorageFailure, at 47 bytes. With a four-character code a
// reason may have up to 45 bytes before the 64-byte rule breaks.
std::string refusalAnswer(Refusal refusal) {
  return "Error: ***" + refusalCode(refusal) + "*** " + std::string(refusalReason(refusal));
}

// The prefix is 11 characters long, which puts the number at character 12. Clamping turns 0 into 1
// and 250 into 99.
std::string waitAnswer(long long seconds) {
  return "Error: 0x0 " + std::to_string(std::clamp(seconds, 1LL, 99LL));
}

// The Refusal list skips 0xb, so this answer cannot be mistaken for one of its codes.
std::string blockedAnswer() { return "Error: 0xb"; }

std::string uploadSuccessAnswer(std::string_view code) { return "Success: " + std::string(code); }

// The parts are joined unescaped, so they must hold no asterisks. An empty part keeps its place:
// empty scales leave twelve asterisks between name and routines.
std::string downloadSuccessAnswer(std::string_view name, std::string_view scales,
                                  std::string_view routines, std::string_view date) {
  std::string body;
  body.reserve(32 + name.size() + scales.size() + routines.size() + date.size());
  body.append("Success: ***").append(name).append("******").append(scales);
  body.append("******").append(routines).append("******").append(date).append("***");
  return body;
}

}  // namespace trillora
