/*
 * Sends collections to the share service, fetches them by code, and turns each answer into a
 * callback or an alert. uploadCollection() and fetchCollection() build the request and return at
 * once; answerUpload() or answerDownload() runs when the answer arrives. A success goes to the
 * screen through its hooks, and everything else ends in showOutcome(). The client and the hooks
 * are copied or moved into the callbacks, because the calls that started the request are over by
 * then.
 */
#include "sharing/shareclient.h"

#include <optional>
#include <utility>
#include <vector>

namespace trillora {

namespace {

const char* const kTransportFailure =
    "Could not contact the TRILLORA server, please check your internet connection and try again.";
const char* const kBlocked =
    "We've noticed a high number of requests from your device. Please contact support to reinstate your upload "
    "priveleges.";
const char* const kUploadFailed =
    "Couldn't generate SHARE CODE. Please try again, or contact support if you continue to experience issues.";
const char* const kInvalidCode =
    "You have entered an invalid SHARE CODE. Double check your entry, and try again. For further assistance, please "
    "contact support.";

// A chosen list's text as the service wants it: the file's lines run together.
std::string chosenListText(const JsonStore& store, const std::string& file, bool chosen) {
  // A list that was not chosen is sent as empty text without looking at its file, so a file left
  // over from an earlier choice is not uploaded.
  if (!chosen) return {};
  std::string text;
  // A file that cannot be read gives empty text as well.
  if (auto lines = store.readLines(file))
    for (const std::string& line : *lines) text += line;
  return text;
}

// An outcome's alert; "Contact Support" (the second button, when there is
// one) opens the support mail with the error code. Whichever button closes
// it, the screen's text field gets the keyboard focus back.
void showOutcome(ShareClient client, const SharingScreenHooks& hooks, std::string title, std::string message,
                 std::optional<std::string> supportCode = std::nullopt) {
  std::vector<std::string> buttons = {"OK"};
  // Whether there is a support button is remembered separately, because the capture below turns a
  // missing code into an empty text.
  const bool withSupport = supportCode.has_value();
  if (withSupport) buttons.emplace_back("Contact Support");
  // The alert must not keep the field alive. If the dialog is closed before the alert is answered,
  // lock() gives null and the focus is left alone.
  std::weak_ptr<TextField> field = hooks.textField;
  client.native.showAlert(std::move(title), std::move(message), std::move(buttons),
                          [client, field, withSupport, code = supportCode.value_or("")](int button) mutable {
                            if (withSupport && button == 1) openSupportMail(client, code);
                            if (auto f = field.lock()) client.native.setKeyboardFocus(f);
                          });
}

void answerUpload(ShareClient client, const SharingScreenHooks& hooks, const HttpAnswer& answer) {
  // The indicator goes first, on success and failure alike, so the screen accepts input again
  // before the code or an alert appears.
  if (hooks.hideBusy) hooks.hideBusy();
  // The body is read only after the transport succeeded. This alert has no support button, and
  // neither has the request to wait.
  if (!answer.ok()) return showOutcome(client, hooks, "Error", kTransportFailure);
  UploadAnswer a = readUploadAnswer(answer.body);
  switch (a.kind) {
    case UploadAnswer::Kind::Success:
      if (hooks.showShareCode) hooks.showShareCode(a.shareCode);
      return;
    case UploadAnswer::Kind::Wait:
      return showOutcome(client, hooks, "Error", "Please wait " + a.waitSeconds + " second(s) before submitting.");
    case UploadAnswer::Kind::Blocked:
      return showOutcome(client, hooks, "Contact Support", kBlocked, a.errorCode);
    case UploadAnswer::Kind::Refused:
      return showOutcome(client, hooks, "Error", std::string(kUploadFailed) + "\n\n" + a.detail, a.errorCode);
    // An answer that fits no known form gets the general failure text without a detail, but still
    // offers support with its error code.
    case UploadAnswer::Kind::Unrecognised:
      return showOutcome(client, hooks, "Error", kUploadFailed, a.errorCode);
  }
}

void answerDownload(ShareClient client, const SharingScreenHooks& hooks, const HttpAnswer& answer) {
  DownloadAnswer a;
  if (answer.ok()) {
    a = readDownloadAnswer(answer.body);
    if (a.kind == DownloadAnswer::Kind::Success) {
      // The indicator is left running on purpose: the screen is still waiting for the singer's yes
      // or no, and confirmImport() takes care of hiding it.
      if (hooks.confirmImport) hooks.confirmImport(a.fields);
      return;
    }
  }
  if (hooks.hideBusy) hooks.hideBusy();
  // Without a usable transport answer, a was never filled in, so this test comes before its kind
  // is looked at.
  if (!answer.ok()) return showOutcome(client, hooks, "Error", kTransportFailure);
  if (a.kind == DownloadAnswer::Kind::Refused)
    return showOutcome(client, hooks, "Error", std::string(kInvalidCode) + "\n\n" + a.detail, a.errorCode);
  showOutcome(client, hooks, "Error", kInvalidCode, a.errorCode);
}

}  // namespace

HttpClient::RequestId uploadCollection(ShareClient client, const std::string& collectionName, bool withScales,
                                       bool withRoutines, SharingScreenHooks hooks) {
  const JsonStore& store = client.app.store;
  // The files are read here and not when the request runs, so the screen may delete them as soon
  // as this function has returned.
  std::string body = uploadBody(collectionName, chosenListText(store, kTempScalesFile, withScales),
                                chosenListText(store, kTempRoutinesFile, withRoutines),
                                client.native.device().identifier);
  HttpHeaders headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                         {"Accept-Language", "en-US"},
                         {"User-Agent", kShareUserAgent},
                         {"Accept", ""}};  // the three headers of the form, and no other
  return client.http.post(uploadUrl(client.app.settings.get("shareservice")), std::move(headers), std::move(body),
                          kShareTimeoutMs, [client, hooks = std::move(hooks)](const HttpAnswer& answer) {
                            answerUpload(client, hooks, answer);
                          });
}

HttpClient::RequestId fetchCollection(ShareClient client, const std::string& shareCode, SharingScreenHooks hooks) {
  HttpHeaders headers = {{"User-Agent", kShareUserAgent}, {"Accept", ""}};  // the only header
  // The code goes into the address, so this request has no body and needs no content type.
  return client.http.get(downloadUrl(client.app.settings.get("shareservice"), shareCode), std::move(headers),
                         kShareTimeoutMs, [client, hooks = std::move(hooks)](const HttpAnswer& answer) {
                           answerDownload(client, hooks, answer);
                         });
}

}  // namespace trillora
