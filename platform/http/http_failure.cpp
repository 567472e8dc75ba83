/*
 * Gives each failure kind a fixed text, as a string literal the caller must not free.
 */
#include "platform/http/http_client.h"

namespace trillora {

const char* toString(HttpFailure f) {
  switch (f) {
    case HttpFailure::None: return "none";
    case HttpFailure::NoConnection: return "no connection";
    case HttpFailure::TimedOut: return "timed out";
    case HttpFailure::Tls: return "TLS failure";
    case HttpFailure::Refused: return "refused address";
    case HttpFailure::TooLarge: return "answer too large";
    case HttpFailure::Other: return "transport failure";
  }
  // Reached only by a value outside the enum; the result is never null.
  return "transport failure";
}

}  // namespace trillora
