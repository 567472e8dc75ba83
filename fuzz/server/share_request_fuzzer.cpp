// libFuzzer target for the share service's input handling. The first byte
// picks what the rest of the input feeds:
//   0  the upload form parser and the collection rules on its fields
//   1  the request handler with the input as an upload body
//   2  the request handler with the input as a GET target (download, page)
//   3  a well-signed upload whose name, scales and routines texts are the
//      input's NUL-separated parts, so the rules and the store are reached
//   4  the HTTP request head reader, on the whole input and byte by byte
#include "collection_rules.h"
#include "form_parser.h"
#include "http_request.h"
#include "share_service.h"
#include "share_test_support_min.h"
#include "sqlite_store.h"

#include <cstdint>
#include <string>

namespace {

trillora::ShareService& service() {
  static trillora::SqliteStore store(":memory:", 1);
  static trillora::ShareService instance(store, [] {
    trillora::ServiceSettings settings;
    settings.device = {0, 0};
    settings.uploadBucket = {1e12, 1e12};
    settings.uploadsPerDay = {0, 0};
    settings.uploadBytesPerDay = {0, 0};
    settings.downloadBucket = {1e12, 1e12};
    return settings;
  }());
  return instance;
}

void expectAnswer(const std::string& body) {
  // Every protocol answer the service gives must be one the app can read.
  if (!body.starts_with("Success: ") && !body.starts_with("Error: ") && !body.starts_with("<!doctype html>") &&
      body != "ok") {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const trillora::CollectionLimits limits;
  switch (data[0] % 5) {
    case 0: {
      const auto parsed = trillora::parseUploadForm(input);
      if (parsed.form) {
        trillora::followsNameRule(parsed.form->collectionName);
        trillora::checkScalesText(parsed.form->scales, limits);
        trillora::checkRoutinesText(parsed.form->routines, limits);
        if (parsed.form->signedLength > input.size()) __builtin_trap();
      }
      break;
    }
    case 1:
      expectAnswer(service().handle({"POST", "/addroutine.php", input, false, "fuzz"}).body);
      break;
    case 2:
      expectAnswer(service().handle({"GET", "/" + input, "", false, "fuzz"}).body);
      break;
    case 3: {
      const std::size_t first = input.find('\0');
      const std::size_t second = first == std::string::npos ? first : input.find('\0', first + 1);
      const std::string name = input.substr(0, first);
      const std::string scales = first == std::string::npos ? "" : input.substr(first + 1, second - first - 1);
      const std::string routines = second == std::string::npos ? "" : input.substr(second + 1);
      const auto answer =
          service().handle({"POST", "/addroutine.php", fuzzsupport::uploadBody(name, scales, routines), false, "fuzz"});
      expectAnswer(answer.body);
      if (answer.body.starts_with("Success: ")) {
        // What was taken must come back as it was sent.
        const auto back = service().handle({"GET", "/extractroutine.php?Token=" + answer.body.substr(9), "", false, "fuzz"});
        // The app's encoding sends a line feed as CR LF: the texts come back as decoded.
        auto sent = [](const std::string& text) { return trillora::percentDecode(fuzzsupport::percentEncode(text)).value_or(""); };
        const std::string expected =
            "Success: ***" + sent(name) + "******" + sent(scales) + "******" + sent(routines) + "******";
        if (!back.body.starts_with(expected)) __builtin_trap();
      }
      break;
    }
    case 4: {
      // Fed at once or in two parts, the head reads the same; a complete
      // one never claims more bytes than it was given.
      trillora::HeadScan whole;
      const auto once = trillora::readRequestHead(input, whole);
      trillora::HeadScan split;
      auto twice = trillora::readRequestHead(std::string_view(input).substr(0, input.size() / 2), split);
      if (twice.state == trillora::HeadVerdict::State::Incomplete) twice = trillora::readRequestHead(input, split);
      if (once.state == trillora::HeadVerdict::State::Complete && once.headLength > input.size()) __builtin_trap();
      if (twice.state == trillora::HeadVerdict::State::Complete && once.state == trillora::HeadVerdict::State::Complete &&
          (twice.headLength != once.headLength || twice.head.target != once.head.target)) {
        __builtin_trap();
      }
      break;
    }
  }
  return 0;
}
