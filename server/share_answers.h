// The answer bodies the app understands, and the service's own refusal codes.
// The app reads only the body: "Success: " or "Error: " at the very start,
// "Error: 0x0 <seconds>" for a wait and "Error: 0xb" for a blocked device.
// Every other refusal is "Error: ***0x<code>*** <reason>", kept under 64 bytes
// because the app shows (and mails) only the first 64 characters.
#pragma once

#include <string>
#include <string_view>

namespace trillora {

enum class Refusal {
  MalformedForm = 0x1,      // fields missing, out of order, repeated or unnamed
  BadEncoding = 0x2,        // a percent escape or raw byte no encoder produces
  HashMismatch = 0x3,       // Hash is not the MD5 of the first three fields
  BadCollectionName = 0x4,  // outside the name rule
  BadScales = 0x5,          // scales text is not a list of valid scale records
  BadRoutines = 0x6,        // routines text is not a list of valid routine records
  AsteriskFound = 0x7,      // an asterisk would break the download's markers
  EmptyCollection = 0x8,    // neither a scale nor a routine
  TooLarge = 0x9,           // body, record count or list length over its limit
  BadDevice = 0xa,          // Gash missing or not printable ASCII
  StorageFailure = 0xc,     // the database did not take the collection
  MalformedCode = 0xd,      // Token is not 8 to 12 letters and digits
  UnknownCode = 0xe,        // no collection under that code
  TooManyRequests = 0xf,    // the client address is over its download limit
  NotFound = 0x10,          // no such page
  WrongMethod = 0x11,       // a known page asked with the wrong method
  BadRequest = 0x12,        // not a request this service reads (no Host, a NUL, two lengths...)
  TargetTooLong = 0x13,     // the request line is over its limit
  HeadersTooLarge = 0x14,   // the request's header section is over its limit
};

// "Error: ***0x5*** bad scales"
std::string refusalAnswer(Refusal refusal);
std::string_view refusalReason(Refusal refusal);
// "0x5": the code as it appears in the answer and the access log.
std::string refusalCode(Refusal refusal);

// "Error: 0x0 30": the wait, shown by the app from characters 12 and 13, so it
// is clamped to 1..99 seconds.
std::string waitAnswer(long long seconds);
std::string blockedAnswer();  // "Error: 0xb"

std::string uploadSuccessAnswer(std::string_view code);
std::string downloadSuccessAnswer(std::string_view name, std::string_view scales,
                                  std::string_view routines, std::string_view date);

}  // namespace trillora
