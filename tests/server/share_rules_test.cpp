// The upload form's strict reading and the collection rules.
#include "client_address.h"
#include "collection_rules.h"
#include "form_parser.h"
#include "http_request.h"
#include "leaky_bucket.h"
#include "share_code.h"
#include "share_test_support.h"

#include <gtest/gtest.h>

#include <set>

namespace trillora {
namespace {

using namespace std::string_literals;

using test::percentEncode;

// Checks the server's parsing and rule functions directly, with no socket or store between. Most
// tests run a table of literal inputs through one function and compare the value or the kind of
// refusal; the accepted and refused rows beside each other mark where a rule ends. The uploaded
// text passes through these rules in layers: escapes, form fields, then names and records. The
// bucket tests pass the time in as a number of milliseconds, so hours go by without waiting. The
// record tests also count parser events, to show how much work an input causes.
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
      // JSON's own marks stand raw in no encoder's output.
      {"[{\"a\":1},2]", std::nullopt},
      {"{", std::nullopt},
      {"a,b", std::nullopt},
      {"a:b", std::nullopt},
      {"a!b", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(percentDecode(c.in), c.out) << c.in;
  // A link's query may carry what browsers leave raw there.
  EXPECT_EQ(percentDecodeQueryPart("It's%20(mine)!:/"), "It's (mine)!:/");
  // A raw "=" is refused in both readings, so the looser query form does not blur where a key
  // ends.
  EXPECT_EQ(percentDecodeQueryPart("a=b"), std::nullopt);
}

TEST(PercentDecode, InvertsPercentEncodeOnEveryByte) {
  std::string every;
  // NUL is left out because the decoder refuses "%00". With the newline skipped as well, 254 byte
  // values are tried.
  for (int b = 1; b < 256; ++b) {
    if (b != '\n') every.push_back(static_cast<char>(b));
  }
  // The decoder refuses raw bytes outside its small set, so this also shows that the test's
  // encoder escapes everything it has to.
  EXPECT_EQ(percentDecode(percentEncode(every)), every);
}

// The name holds "&", "=" and "#", the marks that would break the form apart if they were not
// escaped.
TEST(UploadForm, ReadsTheFiveFieldsAndWhatTheHashCovers) {
  const std::string body = test::uploadBody("A & B=C #1", "[1]", "", "device-42");
  const auto parsed = parseUploadForm(body);
  ASSERT_TRUE(parsed.form);
  EXPECT_EQ(parsed.form->collectionName, "A & B=C #1");
  EXPECT_EQ(parsed.form->scales, "[1]");
  EXPECT_EQ(parsed.form->routines, "");
  EXPECT_EQ(parsed.form->device, "device-42");
  // The signed part ends right after the value of Routines, before "&Hash=". That value is empty
  // here, so it ends with "Routines=" and is 62 bytes long, counted in the encoded body and not in
  // the decoded fields.
  EXPECT_EQ(body.substr(0, parsed.form->signedLength),
            "CollectionName=A%20%26%20B%3DC%20%231&Scales=%5B1%5D&Routines=");
}

TEST(UploadForm, RefusesAnythingButTheFixedForm) {
  // 100 001 fields in one body, to be refused like any other wrong form.
  std::string manyFields = "CollectionName=a";
  for (int i = 0; i < 100000; ++i) manyFields += "&x=1";
  // A wrong order, a missing, repeated or renamed field is a matter of form; a broken escape or a
  // NUL in a value is one of encoding. The device has its own refusal, which also covers a raw
  // blank in it. The row with a raw NUL gives its length, 49, since a plain literal would end at
  // the NUL.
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
    // The reason is checked too: without it a row could pass by being refused for something other
    // than what it is there to show.
    EXPECT_EQ(parsed.refusal, c.refusal) << c.body.substr(0, 80);
  }
}

// The length limit lies between two rows: 20 digits are taken and 21 are refused. A tab is
// allowed, while the empty name and non-ASCII letters are not.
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
  // The pattern holds both ends of the allowed range, -1 and 87. The next test refuses -2 and 88.
  nlohmann::json scales = {test::scaleRecord("up", {0, 2, 4, -1, 87})};
  nlohmann::json routines = {test::routineRecord("warm up", 23)};
  EXPECT_EQ(checkScalesText(scales.dump(), limits).verdict, RecordsVerdict::Valid);
  EXPECT_EQ(checkScalesText(scales.dump(), limits).records, 1u);
  EXPECT_EQ(checkRoutinesText(routines.dump(), limits).verdict, RecordsVerdict::Valid);
  // An empty text is a collection without scales and counts as no records; it need not be "[]".
  EXPECT_EQ(checkScalesText("", limits).records, 0u);
  EXPECT_EQ(checkScalesText(scales.dump(2), limits).verdict, RecordsVerdict::Valid);  // spacing is free
}

TEST(CollectionRules, RefusesRecordsOfAnyOtherShape) {
  const CollectionLimits limits;
  // Changes one key of a record that is otherwise valid, so that the change alone can cause the
  // refusal. A null value removes the key instead of setting it.
  auto scaleWith = [](const char* key, nlohmann::json value) {
    nlohmann::json record = test::scaleRecord("up", {0, 2});
    if (value.is_null()) record.erase(key);
    else record[key] = value;
    return nlohmann::json::array({record}).dump();
  };
  // The same for a routine whose lists have two entries each. A list of another length is already
  // wrong for that reason, so the other rows keep two values.
  auto routineWith = [](const char* key, nlohmann::json value) {
    nlohmann::json record = test::routineRecord("r", 2);
    if (value.is_null()) record.erase(key);
    else record[key] = value;
    return nlohmann::json::array({record}).dump();
  };
  // Each row breaks one thing. The hash with capitals has the right 32 characters, so only its
  // case is wrong. The number 18446744073709551615 is 2^64 - 1, which would turn into the allowed
  // -1 if it were narrowed to a signed integer. The 100 000 nested brackets must be refused
  // without using up the stack.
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
  // Every record is valid by itself, so with 101 of them only the count can be the reason.
  for (int i = 0; i < 101; ++i) tooMany.push_back(test::scaleRecord("s", {0}));
  EXPECT_EQ(checkScalesText(tooMany.dump(), limits).verdict, RecordsVerdict::TooMany);
}

TEST(CollectionRules, CountsRecordsBeforeParsingAndReadsEachValueOnce) {
  // 330 000 empty objects fit in a 1 MB body: refused by their count alone.
  std::string empties = "[{}";
  // The text starts with one object and the loop adds 329 999. That makes 660 000 braces, 329 999
  // commas and two brackets, 990 001 bytes in all.
  for (int i = 1; i < 330'000; ++i) empties += ",{}";
  empties += "]";
  const RecordsCheck flood = checkScalesText(empties, CollectionLimits{});
  EXPECT_EQ(flood.verdict, RecordsVerdict::TooMany);
  // No parser event at all shows that the records were counted on the raw text first.
  EXPECT_EQ(flood.parseEvents, 0u);

  // Under a limit that lets them through, the first record out of shape
  // ends the reading.
  CollectionLimits roomy;
  // Above the 330 000 objects, so that the count no longer refuses them and the parser gets to
  // run.
  roomy.maxRecords = 400'000;
  const RecordsCheck stopped = checkScalesText(empties, roomy);
  EXPECT_EQ(stopped.verdict, RecordsVerdict::Invalid);
  // Reading on to the end would take at least two events for each object, over 660 000.
  EXPECT_LT(stopped.parseEvents, 8u);

  // Valid lists cost the same per record however long they are.
  for (const std::size_t records : {1'000u, 8'000u, 64'000u}) {
    // Names the list length in a failure's message.
    SCOPED_TRACE(records);
    std::string text = "[";
    const std::string record = test::scaleRecord("up", {0, 2, 4, -1}).dump();
    for (std::size_t i = 0; i < records; ++i) {
      if (i > 0) text += ',';
      text += record;
    }
    text += "]";
    const RecordsCheck check = checkScalesText(text, roomy);
    ASSERT_EQ(check.verdict, RecordsVerdict::Valid);
    EXPECT_EQ(check.records, records);
    // Per record: its two braces, 3 keys, 2 texts, the pattern's brackets and 4 steps.
    EXPECT_LE(check.parseEvents, 13 * records + 2);
  }
}

TEST(CollectionRules, RefusesRepeatedKeysWhatevertheirValues) {
  // The parser keeps the last of a repeated key; the stored text keeps both
  // and the app's record count counts every brace.
  const CollectionLimits limits;
  const std::string hash = "\"hash\":\"0123456789abcdef0123456789abcdef\"";
  // The earlier of the two values is the bad one in the first three rows, so a check that saw only
  // the last would let them through. The last row repeats nothing: it adds four unknown keys to a
  // complete record.
  const std::string badScales[] = {
      "[{\"name\":\"x{{{{{{\",\"name\":\"ok\"," + hash + ",\"pattern\":[999999],\"pattern\":[0]}]",
      "[{\"name\":{\"a\":1},\"name\":\"ok\"," + hash + ",\"pattern\":[0]}]",
      "[{\"name\":\"" + std::string(900, ' ') + "\",\"name\":\"ok\"," + hash + ",\"pattern\":[0]}]",
      "[{\"n\\u0061me\":\"a\",\"name\":\"ok\"," + hash + ",\"pattern\":[0]}]",  // the same key, escaped
      "[{\"name\":\"ok\"," + hash + "," + hash + ",\"pattern\":[0]}]",
      "[{\"name\":\"ok\"," + hash + ",\"pattern\":[0],\"a\":1,\"b\":2,\"c\":3,\"d\":4}]",
  };
  for (const auto& text : badScales) {
    EXPECT_EQ(checkScalesText(text, limits).verdict, RecordsVerdict::Invalid) << text.substr(0, 120);
  }
  nlohmann::json routine = test::routineRecord("r", 2);
  std::string repeated = nlohmann::json::array({routine}).dump();
  // The last closing brace is the end of the only record, so the second "sounds" lands inside it.
  // Its value is as valid as the first, which leaves the repetition as the only fault.
  repeated.insert(repeated.rfind('}'), ",\"sounds\":[\"lah\",\"lah\"]");
  EXPECT_EQ(checkRoutinesText(repeated, limits).verdict, RecordsVerdict::Invalid) << repeated;
  // The same records, each key once, are taken; so are keys in any order.
  EXPECT_EQ(checkScalesText("[{\"pattern\":[0]," + hash + ",\"name\":\"ok\"}]", limits).verdict, RecordsVerdict::Valid);
  // The same routine without the inserted key, to show that nothing else in it was refused.
  EXPECT_EQ(checkRoutinesText(nlohmann::json::array({routine}).dump(), limits).verdict, RecordsVerdict::Valid);
}

TEST(AddressGroup, CountsAnIpv6Slash64AsOneAddress) {
  // An IPv4 address written as IPv6 is counted as the IPv4 address it stands for, so one client
  // cannot have two counts by changing the notation. Text that is no address comes back as it is
  // and forms its own group.
  const struct {
    std::string in, out;
  } cases[] = {
      {"203.0.113.9", "203.0.113.9"},
      {"2001:db8:1:2:a:b:c:d", "2001:db8:1:2::/64"},
      {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
      {"::ffff:198.51.100.7", "198.51.100.7"},
      {"::1", "::/64"},
      {"not an address", "not an address"},
  };
  for (const auto& c : cases) EXPECT_EQ(addressGroup(c.in), c.out) << c.in;
  // Connections also count by the wider prefixes a provider hands out.
  EXPECT_EQ(connectionGroups("2001:db8:ab:cdef:1:2:3:4"),
            (std::vector<std::string>{"2001:db8:ab:cdef::/64", "2001:db8:ab:cd00::/56", "2001:db8:ab::/48"}));
  // An IPv4 address has a single group, the address itself.
  EXPECT_EQ(connectionGroups("203.0.113.9"), std::vector<std::string>{"203.0.113.9"});
  EXPECT_EQ(connectionGroups("::ffff:198.51.100.7"), std::vector<std::string>{"198.51.100.7"});
}

TEST(MemoryBuckets, OneOffAddressesCannotGrowTheTableWithoutBound) {
  // 200 000 addresses, each seen once, 10 000 a second: a bucket of one
  // request drains in a second, so about one second's worth is held.
  MemoryBuckets buckets;
  // Room for 30 requests, with one draining away each second.
  const BucketRule rule{30, 1};
  std::int64_t now = 1'700'000'000'000;
  std::size_t most = 0;
  for (int i = 0; i < 200'000; ++i) {
    // One millisecond passes for every ten addresses, so the loop covers 20 seconds.
    if (i % 10 == 0) now += 1;
    ASSERT_TRUE(buckets.admit("203.0." + std::to_string(i), rule, now).admitted);
    if (i % 1000 == 0) most = std::max(most, buckets.size());
  }
  // About 10 000 buckets are not yet drained at any moment. The bound is four times that, so
  // drained buckets may linger for a while before they are removed.
  EXPECT_LE(most, 40'000u);
  // Buckets that drain slowly (a day's uploads) stay under the ceiling.
  MemoryBuckets small(50'000);
  // A hundred a day is one in 864 seconds, and the loop below covers only 200. None of its buckets
  // can drain in that time, so only the ceiling of 50 000 keeps the table small.
  const BucketRule daily{100, 100.0 / 86400};
  for (int i = 0; i < 200'000; ++i) small.admit("upload-day:" + std::to_string(i), daily, now + i);
  EXPECT_LE(small.size(), 50'000u);
  // A busy address keeps its level through the sweeps.
  MemoryBuckets kept(50'000);
  const BucketRule tight{5, 0.0001};
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(kept.admit("busy", tight, now).admitted);
  // These addresses come 10 ms apart and drain in a second, which gives the table plenty to clear
  // away around the busy one.
  for (int i = 0; i < 200'000; ++i) kept.admit("other:" + std::to_string(i), rule, now + 10 * i);
  // In 1 000 seconds only 0.1 of a request has drained. The level is 4.9, and one more would make
  // 5.9 against a limit of 5. A bucket that had been dropped and begun anew would admit it.
  EXPECT_FALSE(kept.admit("busy", tight, now + 1'000'000).admitted);
}

TEST(MemoryBuckets, PoursAmountsAndTellsTheWait) {
  MemoryBuckets buckets;
  const BucketRule bytes{1000, 10};  // 1000 bytes, 10 a second back
  EXPECT_TRUE(buckets.admit("a", bytes, 0, 800).admitted);
  // 800 + 400 is 200 above the limit of 1000, and at 10 a second that takes 20 seconds to drain.
  const BucketOutcome refused = buckets.admit("a", bytes, 0, 400);
  EXPECT_FALSE(refused.admitted);
  EXPECT_DOUBLE_EQ(refused.retryAfterSeconds, 20);
  // After 20 seconds the level is 600, and 400 more fill the bucket exactly. The refused amount
  // was not poured in, or this would not fit.
  EXPECT_TRUE(buckets.admit("a", bytes, 20'000, 400).admitted);
  // More than the whole bucket waits for it to be empty, then fits.
  EXPECT_TRUE(buckets.admit("b", bytes, 0, 5000).admitted);
  // The 5000 went into an empty bucket and left it far above its limit, so even one byte has to
  // wait.
  EXPECT_FALSE(buckets.admit("b", bytes, 0, 1).admitted);
}

TEST(RequestHead, ReadsWhatClientsSendAndRefusesWhatTwoReadersCouldReadTwoWays) {
  const std::string app = "POST /addroutine.php HTTP/1.1\r\nHost: share.example\r\nContent-Length: 12\r\n"
                          "Content-Type: application/x-www-form-urlencoded\r\nAccept-Language: en-US\r\n\r\n";
  // A refused row carries the HTTP status the client should get, and the others have 0, which is
  // not compared. Rows with a NUL are written as std::string literals, because a plain literal
  // would be cut off there and test something else.
  const struct {
    std::string what;
    std::string head;
    HeadVerdict::State state;
    int status;
  } cases[] = {
      {"the app's upload", app, HeadVerdict::State::Complete, 0},
      {"a bare LF", "GET /healthz HTTP/1.1\nHost: x\n\n", HeadVerdict::State::Complete, 0},
      {"HTTP/1.0 without Host", "GET /healthz HTTP/1.0\r\n\r\n", HeadVerdict::State::Complete, 0},
      {"absolute form", "GET http://x/healthz?a=1 HTTP/1.1\r\nHost: x\r\n\r\n", HeadVerdict::State::Complete, 0},
      {"not yet all in", "GET /healthz HTTP/1.1\r\nHost: x\r\n", HeadVerdict::State::Incomplete, 0},
      {"HTTP/1.1 without Host", "GET /healthz HTTP/1.1\r\n\r\n", HeadVerdict::State::Refused, 400},
      {"two Hosts", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", HeadVerdict::State::Refused, 400},
      {"NUL in the target", "GET /healthz\0/x HTTP/1.1\r\nHost: x\r\n\r\n"s, HeadVerdict::State::Refused, 400},
      {"blank in the target", "GET /a b HTTP/1.1\r\nHost: x\r\n\r\n", HeadVerdict::State::Refused, 400},
      {"non-ASCII target", "GET /\xc3\xa9 HTTP/1.1\r\nHost: x\r\n\r\n", HeadVerdict::State::Refused, 400},
      {"two lengths", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\n",
       HeadVerdict::State::Refused, 400},
      {"signed length", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n", HeadVerdict::State::Refused, 400},
      {"chunked body", "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n", HeadVerdict::State::Refused, 411},
      {"blank before colon", "GET / HTTP/1.1\r\nHost : x\r\n\r\n", HeadVerdict::State::Refused, 400},
      {"folded line", "GET / HTTP/1.1\r\nHost: x\r\n y\r\n\r\n", HeadVerdict::State::Refused, 400},
      {"NUL in a value", "GET / HTTP/1.1\r\nHost: x\0y\r\n\r\n"s, HeadVerdict::State::Refused, 400},
      {"HTTP/2.0", "GET / HTTP/2.0\r\nHost: x\r\n\r\n", HeadVerdict::State::Refused, 505},
      {"no version", "GET /\r\n\r\n", HeadVerdict::State::Refused, 400},
      {"long target", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", HeadVerdict::State::Refused, 414},
      {"long target, still coming", "GET /" + std::string(9000, 'a'), HeadVerdict::State::Refused, 414},
      {"large headers", "GET / HTTP/1.1\r\nHost: x\r\nCookie: " + std::string(20000, 'c') + "\r\n\r\n",
       HeadVerdict::State::Refused, 431},
  };
  for (const auto& c : cases) {
    // The scan is carried from call to call over the same growing input, so each head needs its
    // own, and the slow reading below has one apart from this.
    HeadScan scan;
    const HeadVerdict whole = readRequestHead(c.head, scan);
    EXPECT_EQ(whole.state, c.state) << c.what;
    if (c.state == HeadVerdict::State::Refused) EXPECT_EQ(whole.status, c.status) << c.what;
    // Byte by byte, the same verdict.
    HeadScan slow;
    HeadVerdict last;
    // The input grows by one byte a round until there is a verdict. An overlong target may thus be
    // refused long before its end, and a verdict must not depend on how the network cut the data
    // up.
    for (std::size_t n = 1; n <= c.head.size(); ++n) {
      last = readRequestHead(std::string_view(c.head).substr(0, n), slow);
      if (last.state != HeadVerdict::State::Incomplete) break;
    }
    EXPECT_EQ(last.state, c.state) << c.what << " (byte by byte)";
  }
  HeadScan scan;
  // The twelve bytes after the head are the body that Content-Length announces. They must be left
  // out of headLength, which tells where the body starts.
  const HeadVerdict upload = readRequestHead(app + "CollectionNa", scan);
  ASSERT_EQ(upload.state, HeadVerdict::State::Complete);
  EXPECT_EQ(upload.headLength, app.size());
  EXPECT_EQ(upload.head.method, "POST");
  EXPECT_EQ(upload.head.target, "/addroutine.php");
  EXPECT_EQ(upload.head.contentLength, 12u);
  EXPECT_TRUE(upload.head.keepAlive);

  const struct {
    std::string head;
    bool keepAlive;
    bool expectContinue;
    std::string target;
  } forms[] = {
      {"GET /a HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", false, false, "/a"},
      {"GET /a HTTP/1.0\r\n\r\n", false, false, "/a"},
      {"GET /a HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", true, false, "/a"},
      {"POST /a HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 9\r\n\r\n", true, true, "/a"},
      {"GET HTTP://x:8/p?q=1 HTTP/1.1\r\nHost: x\r\n\r\n", true, false, "/p?q=1"},
  };
  for (const auto& f : forms) {
    HeadScan s;
    const HeadVerdict verdict = readRequestHead(f.head, s);
    ASSERT_EQ(verdict.state, HeadVerdict::State::Complete) << f.head;
    EXPECT_EQ(verdict.head.keepAlive, f.keepAlive) << f.head;
    EXPECT_EQ(verdict.head.expectContinue, f.expectContinue) << f.head;
    EXPECT_EQ(verdict.head.target, f.target) << f.head;
  }
}

TEST(ShareCode, IsTenCharactersWithoutLookAlikes) {
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    const std::string code = makeShareCode();
    ASSERT_EQ(code.size(), 10u);
    EXPECT_EQ(code.find_first_not_of(kShareCodeAlphabet), std::string::npos) << code;
    // Checked apart from the alphabet above, so that adding a look-alike to the alphabet itself
    // would fail here.
    EXPECT_EQ(code.find_first_of("0O1IL"), std::string::npos) << code;
    seen.insert(code);
  }
  // A repeat makes the set smaller than the 2 000 codes drawn.
  EXPECT_EQ(seen.size(), 2000u);
}

// Normalising takes 8 to 12 characters: the rows with 7 and 13 are refused. The code is put into
// upper case, and a hyphen or an escape inside it is not skipped but refuses the whole.
TEST(ShareCode, MatchesCaseInsensitivelyAndOnlyWellFormed) {
  EXPECT_EQ(normaliseShareCode("abCD2345ef"), "ABCD2345EF");
  EXPECT_EQ(normaliseShareCode("ABCDEFGH"), "ABCDEFGH");
  EXPECT_EQ(normaliseShareCode("ABCDEFGHJKMN"), "ABCDEFGHJKMN");
  EXPECT_FALSE(normaliseShareCode("ABCDEFG"));
  EXPECT_FALSE(normaliseShareCode("ABCDEFGHJKMNP"));
  EXPECT_FALSE(normaliseShareCode("ABCD-EFGH"));
  EXPECT_FALSE(normaliseShareCode("ABCD%20EFGH"));
  // The form this service hands out, for the shared-code page.
  EXPECT_EQ(issuedShareCode("abcd2345ef"), "ABCD2345EF");
  // The issued form is stricter: exactly ten characters of the alphabet. "ABCDEFGH" passes the
  // looser check above and fails here. "CALLMENOW1" has the right length but holds L, O and 1, so
  // a readable message cannot pass as a code.
  for (const char* other : {"CALL 555-0100 NOW", "CALLMENOW1", "ABCDEFGH", "ABCD2345EFG", "ABCD0345EF", ""}) {
    EXPECT_FALSE(issuedShareCode(other)) << other;
  }
}

}  // namespace
}  // namespace trillora
