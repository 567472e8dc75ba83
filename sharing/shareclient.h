// The share service client: uploadCollection and fetchCollection send the
// app's two requests over the platform's HTTP client and, when the answer
// comes (later, on the main thread), either hand the result to the sharing
// screen or show the outcome's alert and give the keyboard focus back to the
// screen's text field. The screen supplies its own steps as hooks; nothing
// here keeps state between calls.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/context.h"
#include "platform/http/http_client.h"
#include "platform/native/native.h"
#include "sharing/shareprotocol.h"
#include "sharing/supportmail.h"

namespace trillora {

// The lists chosen for an upload, written by the sharing screen through the
// JSON table store.
inline const std::string kTempScalesFile = "tempscales.json";
inline const std::string kTempRoutinesFile = "temproutines.json";

// What the requests run on: the settings ("shareservice", "supportmail",
// "store"), the stored files and mydata's app version; the HTTP client; the
// alerts, links, device facts and keyboard focus.
struct ShareClient {
  AppContext& app;
  HttpClient& http;
  Native& native;
};

// The sharing screen's side of the requests. Empty hooks are skipped.
struct SharingScreenHooks {
  std::function<void()> hideBusy;
  std::function<void(const std::string& shareCode)> showShareCode;      // upload success
  std::function<void(const ShareFields& fields)> confirmImport;         // download success, busy still up
  std::weak_ptr<TextField> textField;  // gets the focus back after an alert
};

// Sends the collection: its name, and the texts of tempscales.json and
// temproutines.json for the lists that were chosen (a file that cannot be
// read gives an empty text). On the answer: hideBusy, then showShareCode with
// the code, or the outcome's alert and the focus return.
HttpClient::RequestId uploadCollection(ShareClient client, const std::string& collectionName, bool withScales,
                                       bool withRoutines, SharingScreenHooks hooks);

// Asks for the collection under a share code. On success confirmImport gets
// the four fields with the busy indicator still up; otherwise hideBusy, the
// outcome's alert and the focus return.
HttpClient::RequestId fetchCollection(ShareClient client, const std::string& shareCode, SharingScreenHooks hooks);

}  // namespace trillora
