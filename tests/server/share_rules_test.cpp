// The upload form's strict reading and the collection rules.
#include "collection_rules.h"
#include "form_parser.h"
#include "share_code.h"
#include "share_test_support.h"

#include <gtest/gtest.h>

#include <set>

namespace trillora {
namespace {

using test::percentEncode;

TEST(PercentDecode, AcceptsTheAppsEncodingAndTheStandardForms) {
  const struct {
    std::string in;
    std::optional<std::string> out;
  } cases[] = {
      {"Rock%20%26%20Roll%21", "Rock & Roll!"},
      {"a%0D%0Ab", "a\r\nb"},
      {"%7b%7D", "{}"},          // lower-case hex digits
      {"a+b", "a b"},            // "+" for a blank
      {"a-b_c.d~e", "a-b_c.d~e"},  // unreserved characters left as they are
      {"", ""},
      {"%", std::nullopt},
      {"%4", std::nullopt},
      {"%G0", std::nullopt},
      {"%00", std::nullopt},  // NUL
      {std::string("a\0b", 3), std::nullopt},
      {"a b", std::nullopt},  // raw blank
      {"a=b", std::nullopt},
      {"\xc3\xa9", std::nullopt},  // raw non-ASCII
      {"a\nb", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(percentDecode(c.in), c.out) << c.in;
}

TEST(PercentDecode, InvertsPercentEncodeOnEveryByte) {
  std::string every;
  for (int b = 1; b < 256; ++b) {
    if (b != '\n') every.push_back(static_cast<char>(b));
  }
  EXPECT_EQ(percentDecode(percentEncode(every)), every);
}

TEST(UploadForm, ReadsTheFiveFieldsAndWhatTheHashCovers) {
  const std::string body = test::uploadBody("A & B=C #1", "[1]", "", "device-42");
  const auto parsed = parseUploadForm(body);
  ASSERT_TRUE(parsed.form);
  EXPECT_EQ(parsed.form->collectionName, "A & B=C #1");
  EXPECT_EQ(parsed.form->scales, "[1]");
  EXPECT_EQ(parsed.form->routines, "");
  EXPECT_EQ(parsed.form->device, "device-42");
  EXPECT_EQ(body.substr(0, parsed.form->signedLength),
            "CollectionName=A%20%26%20B%3DC%20%231&Scales=%5B1%5D&Routines=");
}

TEST(UploadForm, RefusesAnythingButTheFixedForm) {
  std::string manyFields = "CollectionName=a";
  for (int i = 0; i < 100000; ++i) manyFields += "&x=1";
  const struct {
    std::string body;
    Refusal refusal;
  } cases[] = {
      {"", Refusal::MalformedForm},
      {"Scales=&CollectionName=a&Routines=&Hash=h&Gash=d", Refusal::MalformedForm},
      {"CollectionName=a&Scales=&Routines=&Hash=h", Refusal::MalformedForm},
      {"CollectionName=a&Scales=&Scales=&Routines=&Hash=h&Gash=d", Refusal::MalformedForm},
      {"CollectionName=a&Scales=&Routines=&Hash=h&Gash=d&Gash=e", Refusal::MalformedForm},
      {"collectionname=a&Scales=&Routines=&Hash=h&Gash=d", Refusal::MalformedForm},
      {manyFields, Refusal::MalformedForm},
      {"CollectionName=a%2&Scales=&Routines=&Hash=h&Gash=d", Refusal::BadEncoding},
      {"CollectionName=a%00&Scales=&Routines=&Hash=h&Gash=d", Refusal::BadEncoding},
      {std::string("CollectionName=a\0&Scales=&Routines=&Hash=h&Gash=d", 49), Refusal::BadEncoding},
      {"CollectionName=a&Scales=&Routines=&Hash=h&Gash=", Refusal::BadDevice},
      {"CollectionName=a&Scales=&Routines=&Hash=h&Gash=a b", Refusal::BadDevice},
      {"CollectionName=a&Scales=&Routines=&Hash=h&Gash=" + std::string(300, 'd'), Refusal::BadDevice},
  };
  for (const auto& c : cases) {
    const auto parsed = parseUploadForm(c.body);
    EXPECT_FALSE(parsed.form) << c.body.substr(0, 80);
    EXPECT_EQ(parsed.refusal, c.refusal) << c.body.substr(0, 80);
  }
}

TEST(NameRule, AllowsExactlyTheListedCharacters) {
  for (const std::string name : {"My Collection", "Rock & Roll", "a", "(#1) it's/ok: _-@!.,",
                                 "12345678901234567890", "tab\there"}) {
    EXPECT_TRUE(followsNameRule(name)) << name;
  }
  for (const std::string name : {"", "123456789012345678901", "<script>", "a*b", "50%", "\xc3\x9c",
                                 "semi;colon", "quote\"", "{x}"}) {
    EXPECT_FALSE(followsNameRule(name)) << name;
  }
}

TEST(CollectionRules, AcceptsTheRecordsTheAppWrites) {
  const CollectionLimits limits;
  nlohmann::json scales = {test::scaleRecord("up", {0, 2, 4, -1, 87})};
  nlohmann::json routines = {test::routineRecord("warm up", 23)};
  EXPECT_EQ(checkScalesText(scales.dump(), limits).verdict, RecordsVerdict::Valid);
  EXPECT_EQ(checkScalesText(scales.dump(), limits).records, 1u);
  EXPECT_EQ(checkRoutinesText(routines.dump(), limits).verdict, RecordsVerdict::Valid);
  EXPECT_EQ(checkScalesText("", limits).records, 0u);
  EXPECT_EQ(checkScalesText(scales.dump(2), limits).verdict, RecordsVerdict::Valid);  // spacing is free
}

TEST(CollectionRules, RefusesRecordsOfAnyOtherShape) {
  const CollectionLimits limits;
  auto scaleWith = [](const char* key, nlohmann::json value) {
    nlohmann::json record = test::scaleRecord("up", {0, 2});
    if (value.is_null()) record.erase(key);
    else record[key] = value;
    return nlohmann::json::array({record}).dump();
  };
  auto routineWith = [](const char* key, nlohmann::json value) {
    nlohmann::json record = test::routineRecord("r", 2);
    if (value.is_null()) record.erase(key);
    else record[key] = value;
    return nlohmann::json::array({record}).dump();
  };
  const std::string badScales[] = {
      "{}", "[1]", "not json", "[{}]", "[",
      scaleWith("pattern", nullptr),
      scaleWith("pattern", nlohmann::json::array()),
      scaleWith("pattern", {0, -2}),
      scaleWith("pattern", {0, 88}),
      scaleWith("pattern", {0, 1.5}),
      scaleWith("pattern", nlohmann::json::parse("[0, 18446744073709551615]")),  // not a -1 in disguise
      scaleWith("pattern", std::vector<int>(51, 0)),
      scaleWith("hash", "0123456789ABCDEF0123456789abcdef"),
      scaleWith("hash", "abc"),
      scaleWith("name", "bad<name>"),
      scaleWith("name", 7),
      scaleWith("extra", 1),
      std::string(100000, '[') + std::string(100000, ']'),  // deep nesting
  };
  for (const auto& text : badScales) {
    EXPECT_EQ(checkScalesText(text, limits).verdict, RecordsVerdict::Invalid) << text.substr(0, 120);
  }
  const std::string badRoutines[] = {
      routineWith("tempos", {100}),           // shorter than the other lists
      routineWith("tempos", {100, 110}),      // not a listed tempo
      routineWith("tempos", {100, 620}),
      routineWith("startnotes", {0, 1}),
      routineWith("startnotes", {1, 89}),
      routineWith("sounds", {"lah", "la"}),
      routineWith("scales", {"x", "y"}),
      routineWith("hash", nullptr),
      routineWith("scales", nlohmann::json::array()),
  };
  for (const auto& text : badRoutines) {
    EXPECT_EQ(checkRoutinesText(text, limits).verdict, RecordsVerdict::Invalid) << text;
  }
  nlohmann::json tooMany = nlohmann::json::array();
  for (int i = 0; i < 101; ++i) tooMany.push_back(test::scaleRecord("s", {0}));
  EXPECT_EQ(checkScalesText(tooMany.dump(), limits).verdict, RecordsVerdict::TooMany);
}

TEST(ShareCode, IsTenCharactersWithoutLookAlikes) {
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    const std::string code = makeShareCode();
    ASSERT_EQ(code.size(), 10u);
    EXPECT_EQ(code.find_first_not_of(kShareCodeAlphabet), std::string::npos) << code;
    EXPECT_EQ(code.find_first_of("0O1IL"), std::string::npos) << code;
    seen.insert(code);
  }
  EXPECT_EQ(seen.size(), 2000u);
}

TEST(ShareCode, MatchesCaseInsensitivelyAndOnlyWellFormed) {
  EXPECT_EQ(normaliseShareCode("abCD2345ef"), "ABCD2345EF");
  EXPECT_EQ(normaliseShareCode("ABCDEFGH"), "ABCDEFGH");
  EXPECT_EQ(normaliseShareCode("ABCDEFGHJKMN"), "ABCDEFGHJKMN");
  EXPECT_FALSE(normaliseShareCode("ABCDEFG"));
  EXPECT_FALSE(normaliseShareCode("ABCDEFGHJKMNP"));
  EXPECT_FALSE(normaliseShareCode("ABCD-EFGH"));
  EXPECT_FALSE(normaliseShareCode("ABCD%20EFGH"));
}

}  // namespace
}  // namespace trillora
