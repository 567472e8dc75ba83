// Reading the head of an HTTP/1.x request, strictly: the request line and the
// header fields the service needs, with every form that two readers could
// take two ways refused (a NUL or a blank in the target, a repeated length,
// a folded line, no Host in HTTP/1.1...). Transport-free, so the fuzz target
// and the tests feed it bytes directly.
#pragma once

#include "share_answers.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace trillora {

struct RequestHeadLimits {
  std::size_t maxLine = 8 << 10;   // the request line (method, target, version)
  std::size_t maxHead = 16 << 10;  // the request line and every header line
  std::size_t maxFields = 100;     // header lines
};

struct RequestHead {
  std::string method;
  std::string target;  // origin form, "/path?query", as sent
  bool http11 = true;  // HTTP/1.1; false for HTTP/1.0
  std::size_t contentLength = 0;
  bool keepAlive = true;
  bool expectContinue = false;  // "Expect: 100-continue"
  std::string realIp;           // X-Real-IP, when sent once
  bool acceptsGzip = false;     // Accept-Encoding lists gzip (the web app's site)
  std::string ifNoneMatch;      // If-None-Match, as sent (the web app's site)
};

// Where the search for the end of a head has got to, so bytes that come one
// at a time are each looked at once.
struct HeadScan {
  std::size_t searched = 0;
  bool lineEnded = false;
};

struct HeadVerdict {
  enum class State { Incomplete, Complete, Refused } state = State::Incomplete;
  std::size_t headLength = 0;  // Complete: bytes up to and with the blank line
  RequestHead head;            // Complete
  int status = 400;            // Refused: 400, 411, 414, 431 or 505
  Refusal refusal = Refusal::BadRequest;
};

// `bytes` are those received so far for this request (none before it);
// call again with more until the verdict is Complete or Refused.
HeadVerdict readRequestHead(std::string_view bytes, HeadScan& scan, const RequestHeadLimits& limits = {});

}  // namespace trillora
