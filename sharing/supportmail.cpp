#include "sharing/supportmail.h"

#include "app/percentencode.h"
#include "platform/native/native.h"
#include "sharing/shareclient.h"

namespace trillora {

std::string supportMailUrl(const SupportMailFacts& facts) {
  const std::string body = "\n" + std::string(32, '-') + "\nType your message above this line.\n\nDevice ID: " +
                           facts.deviceId + "\n\nError Code: " + facts.errorCode + "\n\nPlatform: " + facts.store +
                           "\n\nVersion: " + facts.appVersion;
  return "mailto:" + facts.supportAddress + "?subject=" + percentEncode("Sharing Center Support") +
         "&body=" + percentEncode(body);
}

bool openSupportMail(ShareClient& client, std::string_view errorCode) {
  const DeviceFacts& device = client.native.device();
  // Start-up hands the store setting to the device facts; a host that was
  // never told still names the store the settings give.
  std::string store = device.targetStore.empty() ? client.app.settings.get("store") : device.targetStore;
  return client.native.openUrl(supportMailUrl({client.app.settings.get("supportmail"), device.identifier,
                                               std::string(errorCode), std::move(store),
                                               client.app.mydata.appVersion}));
}

}  // namespace trillora
