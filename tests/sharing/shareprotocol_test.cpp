// The readings of the share answers that the client tests cannot reach
// through an alert: the field markers, short bodies, the record count.
#include <gtest/gtest.h>

#include "sharing/shareprotocol.h"

using namespace trillora;

// In the row of 21 asterisks there are seven markers: six open and close three empty fields and
// the last opens the fourth, which holds "D". A fifth field is ignored, while a closing marker one
// asterisk short fails the whole answer.
TEST(ShareProtocol, FieldsAreReadBetweenMarkersWhateverStandsBetweenThem) {
  const struct {
    std::string body;
    std::optional<std::vector<std::string>> fields;
  } cases[] = {
      {"Success: ***A******B******C******D***", std::vector<std::string>{"A", "B", "C", "D"}},
      {"Success: ***A*** ***B*** ***C*** ***D***", std::vector<std::string>{"A", "B", "C", "D"}},
      {"Success: " + std::string(21, '*') + "D***", std::vector<std::string>{"", "", "", "D"}},
      {"Success: ***A******B******C******D******E***", std::vector<std::string>{"A", "B", "C", "D"}},
      {"Success: ***A******B******C******D**", std::nullopt},
      {"Success: ***A******B******C***", std::nullopt},
      {"Success: ", std::nullopt},
  };
  for (const auto& c : cases) {
    auto read = readShareFields(c.body);
    // The two must agree on whether there is a result before either is read; a pair of empty ones
    // ends the case.
    ASSERT_EQ(read.has_value(), c.fields.has_value()) << c.body;
    if (!read) continue;
    EXPECT_EQ((std::vector<std::string>{read->name, read->scales, read->routines, read->extra}), *c.fields) << c.body;
  }
}

// A wait without a number is still a wait, with empty seconds. "0xbad" is recognised by its first
// three characters and reported as "0xb". "Error:" without the space after it is no refusal at
// all.
TEST(ShareProtocol, ShortAnswersAreReadWithoutRunningPastTheirEnd) {
  EXPECT_EQ(readUploadAnswer("Error: 0x0").kind, UploadAnswer::Kind::Wait);
  EXPECT_EQ(readUploadAnswer("Error: 0x0").waitSeconds, "");
  EXPECT_EQ(readUploadAnswer("Error: 0x0 123").waitSeconds, "12");  // two characters at most
  EXPECT_EQ(readUploadAnswer("Error: 0xbad").errorCode, "0xb");
  const UploadAnswer refused = readUploadAnswer("Error: ");
  EXPECT_EQ(refused.kind, UploadAnswer::Kind::Refused);
  EXPECT_EQ(refused.detail, "Error: ");
  EXPECT_EQ(refused.errorCode, "");
  EXPECT_EQ(readUploadAnswer("Error:").kind, UploadAnswer::Kind::Unrecognised);
  EXPECT_EQ(readDownloadAnswer("Error:").errorCode, "0x-");
}

TEST(ShareProtocol, RecordsAreCountedByTheirOpeningBraces) {
  EXPECT_EQ(countRecords(""), 0);
  EXPECT_EQ(countRecords("[]"), 0);
  EXPECT_EQ(countRecords(R"([{"name":"a","pattern":[0,2]},{"name":"b","pattern":[0]}])"), 2);
}

// The device identifier lies outside the digest, so another identifier leaves the hash unchanged.
TEST(ShareProtocol, TheDigestCoversTheEncodedFieldsAsSent) {
  // The digest of "CollectionName=Mine&Scales=&Routines=%5B%5D", not of the raw text.
  EXPECT_EQ(uploadBody("Mine", "", "[]", "dev-1"),
            "CollectionName=Mine&Scales=&Routines=%5B%5D&Hash=6372ef08ca71c6c2cc7e5219ceab48a7&Gash=dev-1");
  // The slash that ends the base address is not doubled.
  EXPECT_EQ(downloadUrl("http://127.0.0.1:9/", "AB12cd34"), "http://127.0.0.1:9/extractroutine.php?Token=AB12cd34");
}
