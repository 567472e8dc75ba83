// The support mail offered from the sharing center's error alerts: a new
// message to the support address with the device, the error code, the store
// the build is made for and the app version filled in below a line.
#pragma once

#include <string>
#include <string_view>

namespace trillora {

struct ShareClient;

struct SupportMailFacts {
  std::string supportAddress;  // the "supportmail" setting
  std::string deviceId;
  std::string errorCode;
  std::string store;           // "apple", "google", …
  std::string appVersion;
};

// "mailto:" + address + "?subject=" + encoded subject + "&body=" + encoded body.
std::string supportMailUrl(const SupportMailFacts& facts);

// Opens the mail app on the support mail for this error code; false when the
// system could not take the link.
bool openSupportMail(ShareClient& client, std::string_view errorCode);

}  // namespace trillora
