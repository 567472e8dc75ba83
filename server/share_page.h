// The web pages the service serves beside the protocol: the shared-code page
// that social posts link to, and the terms the app links to. Both are static
// HTML with inline style and script allowed only by their hashes in a strict
// Content-Security-Policy, and every value from the link is escaped.
#pragma once

#include "share_service.h"

#include <string>
#include <string_view>

namespace trillora {

std::string htmlEscape(std::string_view text);

// "code=...&collection=..." as a social network hands the link on.
HttpExchangeResponse shareCodePage(std::string_view query);
HttpExchangeResponse termsPage(const std::string& termsText);
std::string defaultTermsText();

}  // namespace trillora
