// The share client against the real share service on loopback, and against a
// stand-in for the answers the service never gives: every answer row of the
// upload and the download, each outcome's alert with its exact texts and
// buttons, the support mail, and the focus given back to the text field.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <optional>
#include <random>

#include "app/percentencode.h"
#include "catalogue/storedfiles.h"
#include "catalogue/voices.h"
#include "sharing_fixture.h"

using namespace trillora;
using namespace trillora::testing;

namespace {

const std::string kTransport =
    "Could not contact the TRILLORA server, please check your internet connection and try again.";
const std::string kUploadFailed =
    "Couldn't generate SHARE CODE. Please try again, or contact support if you continue to experience issues.";
const std::string kInvalidCode =
    "You have entered an invalid SHARE CODE. Double check your entry, and try again. For further assistance, please "
    "contact support.";
const std::string kBlocked =
    "We've noticed a high number of requests from your device. Please contact support to reinstate your upload "
    "priveleges.";
// The buttons tell the two sorts of alert apart: a wait or a transport failure offers just OK,
// while an alert with an error code also offers the support mail.
const std::vector<std::string> kOk = {"OK"};
const std::vector<std::string> kOkAndSupport = {"OK", "Contact Support"};

// Names hold "&", "#" and "/" so that a value sent without encoding would break the request. Each
// text is a single line, because an upload runs the lines of a file together and the download is
// compared with this text as it stands.
const std::string kScales =
    R"([{"hash":"0123456789abcdef0123456789abcdef","name":"up & down #2","pattern":[0,2,4,-1,2,0]},)"
    R"({"hash":"fedcba9876543210fedcba9876543210","name":"fifths","pattern":[0,7,0]}])";
const std::string kRoutines =
    R"([{"hash":"00112233445566778899aabbccddeeff","name":"warm: up/down","scales":)"
    R"(["0123456789abcdef0123456789abcdef","fedcba9876543210fedcba9876543210"],)"
    R"("sounds":["lip_bubbles","lah"],"startnotes":[28,40],"tempos":[100,240]}])";

// The support mail's error code line as it goes out in the link.
std::string mailedCode(const std::string& code) {
  // The line break belongs to the match, so a mail with a longer code does not pass: for "0xb" the
  // text must end in "0xb%0D%0A". An empty code is checked the same way, with the line break
  // straight after the label.
  return "Error%20Code%3A%20" + percentEncode(code) + "%0D%0A";
}

// Answers the alert on screen; the support mail it opened, if any.
std::string answerAlert(SharingApp& app, const std::string& button) {
  // The count taken before the tap tells a mail opened by this answer from one opened earlier.
  // With no new link the result is empty.
  const size_t before = app.native.openedUrls().size();
  EXPECT_TRUE(app.native.alerts().answerLabel(button));
  // Gives the app a moment to act on the answer before the opened links are counted.
  app.host.advance(5);
  return app.native.openedUrls().size() > before ? app.native.openedUrls().back() : "";
}

// The alert on screen, checked whole, then answered with "Contact Support"
// when it offers it: the mail carries the error code and the text field has
// the keyboard focus again.
void expectAlert(SharingApp& app, const std::string& title, const std::string& message,
                 const std::optional<std::string>& supportCode = std::nullopt, const std::string& what = "") {
  SCOPED_TRACE(what);
  const AlertSpec* alert = app.alert();
  // A failed ASSERT leaves just this helper, not the test that called it. It is needed here
  // because the next lines read through the pointer.
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title, title);
  EXPECT_EQ(alert->message, message);
  // The optional itself decides which buttons are expected. A present but empty code still calls
  // for the support button, as in the refusal with nothing after its prefix.
  EXPECT_EQ(alert->buttons, supportCode ? kOkAndSupport : kOk);
  EXPECT_FALSE(app.fieldHasFocus());
  // Title, message and buttons are read before this point, since answering takes the alert off the
  // screen.
  const std::string mail = answerAlert(app, supportCode ? "Contact Support" : "OK");
  if (supportCode) {
    EXPECT_NE(mail.find(mailedCode(*supportCode)), std::string::npos) << mail;
  } else {
    EXPECT_EQ(mail, "");
  }
  EXPECT_TRUE(app.fieldHasFocus()) << "the focus goes back to the text field";
  // A second alert waiting behind the first would show up here.
  EXPECT_EQ(app.native.alerts().count(), 0u);
}

// An empty text writes no file, so the callers can pass the same text on as the flag that says
// whether the list was chosen.
void writeChosen(SharingApp& app, const std::string& scales, const std::string& routines) {
  if (!scales.empty()) {
    ASSERT_TRUE(app.store.writeText(kTempScalesFile, scales));
  }
  if (!routines.empty()) {
    ASSERT_TRUE(app.store.writeText(kTempRoutinesFile, routines));
  }
}

// A local port with nothing listening on it.
int closedPort() {
  // The address is zeroed, so the port asked for is 0 and the system picks a free one.
  // getsockname() then tells which it was, and closing the socket without ever listening leaves a
  // port that refuses connections.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t length = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
  ::close(s);
  // The port is stored in network byte order and has to be turned round before it is put into a
  // URL.
  return ntohs(a.sin_port);
}

// Starting a service for each test would be repeated work, so the suite shares one and what it has
// stored carries over from test to test. The app is built anew for each test, after
// SetUpTestSuite() has run, which is why its initialiser may read through the pointer.
class AgainstTheService : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { service = new ShareServer(); }
  static void TearDownTestSuite() {
    delete service;
    service = nullptr;
  }
  static ShareServer* service;
  SharingApp app{service->url()};
};
ShareServer* AgainstTheService::service = nullptr;

}  // namespace

TEST_F(AgainstTheService, AnUploadedCollectionComesBackUnderItsCode) {
  const struct {
    std::string what, name, scales, routines;
  } cases[] = {
      {"scales only", "Rock & Roll #1", kScales, ""},
      {"routines only", "Warm-ups: day/night", "", kRoutines},
      {"both", "(Mine!)@home,'ok'_.", kScales, kRoutines},
  };
  // One pass uploads a collection and fetches it again by its code with the same app, then
  // compares the fields with the texts that were written.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SharingApp fresh(service->url());
    writeChosen(fresh, c.scales, c.routines);
    fresh.upload(c.name, !c.scales.empty(), !c.routines.empty());
    EXPECT_EQ(fresh.alert(), nullptr);
    // The busy indicator goes before the code is shown. The list holds the steps of the latest
    // request alone: after the fetch below these two are gone.
    EXPECT_EQ(fresh.screen.steps, (std::vector<std::string>{"hideBusy", "showShareCode"}));
    const std::string code = fresh.screen.shareCode;
    // Ten characters fit the 8 to 12 that the code field of the sharing center accepts.
    EXPECT_EQ(code.size(), 10u) << code;

    fresh.fetch(code);
    EXPECT_EQ(fresh.alert(), nullptr);
    EXPECT_EQ(fresh.screen.steps, std::vector<std::string>{"confirmImport"}) << "the busy indicator stays up";
    EXPECT_EQ(fresh.screen.fields.name, c.name);
    EXPECT_EQ(fresh.screen.fields.scales, c.scales);
    EXPECT_EQ(fresh.screen.fields.routines, c.routines);
    // The count for an absent list is 0, not an error, because the field comes back as an empty
    // text.
    EXPECT_EQ(countRecords(fresh.screen.fields.scales), c.scales.empty() ? 0 : 2);
    EXPECT_EQ(countRecords(fresh.screen.fields.routines), c.routines.empty() ? 0 : 1);
  }
}

TEST_F(AgainstTheService, RefusedUploadsShowTheDetailAndMailTheCode) {
  // Download answers mark their fields off with "***", so an asterisk inside a record could be
  // taken for part of a marker. The service turns such a record away at the upload.
  const std::string asterisk =
      R"([{"hash":"0123456789abcdef0123456789abcdef","name":"a*b","pattern":[0,2]}])";
  const std::string badHash = R"([{"hash":"NOT-A-HASH","name":"up","pattern":[0,2]}])";
  const struct {
    std::string what, name, scales, detail;
  } cases[] = {
      // The "=" is encoded, so the service reads one whole name and judges it.
      {"a name holding =", "a=b", kScales, "Error: 0x4 bad collection name"},
      {"a bad scale record", "Mine", badHash, "Error: 0x5 bad scales"},
      {"an asterisk in a record", "Mine", asterisk, "Error: 0x7 asterisk not allowed"},
      {"nothing chosen", "Mine", "", "Error: 0x8 empty collection"},
  };
  // Each case gets its own app, so no chosen file of the case before is left in the store.
  // "Nothing chosen" writes no file and sends both lists empty.
  for (const auto& c : cases) {
    SharingApp fresh(service->url());
    writeChosen(fresh, c.scales, "");
    fresh.upload(c.name, !c.scales.empty(), false);
    EXPECT_EQ(fresh.screen.steps, std::vector<std::string>{"hideBusy"}) << c.what;
    // The error code is the body from its 8th character on, asterisks removed.
    expectAlert(fresh, "Error", kUploadFailed + "\n\n" + c.detail, c.detail.substr(7), c.what);
  }
}

// The first code has the right form but was never given out; the other two fail on their form. The
// one with "&" and "=" must arrive as a single token, otherwise the service would judge just the
// part before the "&".
TEST_F(AgainstTheService, RefusedDownloadsCallTheCodeInvalid) {
  const struct {
    std::string code, detail;
  } cases[] = {
      {"ABCDEFGH23", "Error: 0xe unknown code"},
      {"abc", "Error: 0xd malformed code"},
      {"AB CD&EF=12", "Error: 0xd malformed code"},
  };
  for (const auto& c : cases) {
    // The same app serves the three cases. expectAlert() answers each alert, so the next fetch
    // starts with a clear screen and the focus back in the field.
    app.fetch(c.code);
    EXPECT_EQ(app.screen.steps, std::vector<std::string>{"hideBusy"}) << c.code;
    expectAlert(app, "Error", kInvalidCode + "\n\n" + c.detail, c.detail.substr(7), c.code);
  }
}

TEST_F(AgainstTheService, RandomCollectionsRoundTripByteForByte) {
  // Names from the whole allowed set, up to 50 scales and 50 routines, written
  // through the JSON table store as the sharing screen writes them.
  const std::string allowed = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 !.,'()-_@&:/#";
  // A fixed seed makes the generator give the same numbers on each run, so a failing collection
  // can be met again by its number in the trace.
  std::mt19937 rng(7001);
  // Both ends are included, hence the "- 1" wherever the result is used as an index.
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto name = [&] {
    // Spaces may fall at either end, or fill the whole name, so the comparison further down also
    // catches trimming on the way.
    std::string n(size_t(pick(1, 20)), ' ');
    for (char& ch : n) ch = allowed[size_t(pick(0, int(allowed.size()) - 1))];
    return n;
  };
  auto hash = [&] {
    std::string h(32, '0');
    for (char& ch : h) ch = "0123456789abcdef"[pick(0, 15)];
    return h;
  };
  const auto& sounds = vocalSounds();
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE("collection " + std::to_string(round));
    std::vector<ScaleRecord> scales(size_t(pick(0, 50)));
    // Without scales there must be at least one routine, since the service refuses an empty
    // collection with 0x8.
    std::vector<RoutineRecord> routines(size_t(scales.empty() ? pick(1, 50) : pick(0, 50)));
    for (auto& s : scales) {
      s.name = name();
      s.hash = hash();
      s.pattern.resize(size_t(pick(1, 50)));
      for (int& step : s.pattern) step = pick(-1, 19);
    }
    for (auto& r : routines) {
      r.name = name();
      r.hash = hash();
      // The number of steps is drawn once, when the loop starts. Each turn adds one entry to the
      // four lists, which keeps them equally long, from 1 to 12 entries.
      for (int step = pick(1, 12); step > 0; --step) {
        // These hashes are drawn afresh instead of being taken from the scales above. The upload
        // is expected to succeed without the scales a routine names being part of the collection.
        r.scales.push_back(hash());
        // Tempos run from 100 to 600 in steps of 20: the highest draw gives 100 + 20 * 25.
        r.tempos.push_back(100 + 20 * pick(0, 25));
        r.startnotes.push_back(pick(1, 88));
        r.sounds.push_back(sounds[size_t(pick(0, int(sounds.size()) - 1))]);
      }
    }
    SharingApp fresh(service->url());
    if (!scales.empty()) {
      // The table store decides the exact text of the file. Reading that file again after the
      // fetch gives the expected bytes, so the test needs no second idea of the format.
      ASSERT_TRUE(saveScaleList(fresh.store, kTempScalesFile, scales));
    }
    if (!routines.empty()) {
      ASSERT_TRUE(saveRoutineList(fresh.store, kTempRoutinesFile, routines));
    }
    const std::string collection = name();
    fresh.upload(collection, !scales.empty(), !routines.empty());
    // The message is built just when the assertion fails, and then there is an alert to read from.
    ASSERT_EQ(fresh.alert(), nullptr) << fresh.alert()->message;
    ASSERT_EQ(fresh.screen.shareCode.size(), 10u) << fresh.screen.shareCode;
    fresh.fetch(fresh.screen.shareCode);
    ASSERT_EQ(fresh.alert(), nullptr) << fresh.alert()->message;
    EXPECT_EQ(fresh.screen.fields.name, collection);
    // A list that was not drawn has no file, and the empty text put in its place matches the empty
    // field of the answer.
    EXPECT_EQ(fresh.screen.fields.scales, fresh.store.readText(kTempScalesFile).value_or(""));
    EXPECT_EQ(fresh.screen.fields.routines, fresh.store.readText(kTempRoutinesFile).value_or(""));
    // The allowed names hold no braces, so counting opening braces gives the true number of
    // records.
    EXPECT_EQ(countRecords(fresh.screen.fields.scales), int(scales.size()));
    EXPECT_EQ(countRecords(fresh.screen.fields.routines), int(routines.size()));
  }
}

TEST(ShareClientLimits, TooSoonAndBlockedUploadsGetTheirAlerts) {
  // One wait of two digits and one of a single digit, because the client has to cut the number out
  // of the answer itself.
  for (int wait : {30, 7}) {
    ShareServer service({"--wait-seconds", std::to_string(wait)});
    SharingApp app(service.url());
    writeChosen(app, kScales, "");
    app.upload("First", true, false);
    // The first upload has to succeed, otherwise the second would have nothing to wait for.
    ASSERT_EQ(app.screen.steps.back(), "showShareCode");
    app.upload("Second", true, false);
    EXPECT_EQ(app.screen.steps, std::vector<std::string>{"hideBusy"});
    expectAlert(app, "Error", "Please wait " + std::to_string(wait) + " second(s) before submitting.");
  }
  {
    // With a limit of one, the second upload is the first to be refused. It ends in the same code,
    // 0xb, and the same alert as a blocked device below.
    ShareServer service({"--daily-limit", "1"});
    SharingApp app(service.url());
    writeChosen(app, kScales, "");
    app.upload("First", true, false);
    ASSERT_EQ(app.screen.steps.back(), "showShareCode");
    app.upload("Over the limit", true, false);
    expectAlert(app, "Contact Support", kBlocked, "0xb", "over the daily limit");
  }
  {
    ShareServer service;
    SharingApp app(service.url());
    // The block goes by the device identifier, which the client sends with each upload, so even
    // the first upload of this app is refused.
    ASSERT_TRUE(service.block(app.native.device().identifier));
    writeChosen(app, kScales, "");
    app.upload("Blocked", true, false);
    expectAlert(app, "Contact Support", kBlocked, "0xb", "blocked by an operator");
    // The whole support mail, as the error alert opens it.
    std::string hyphens;
    // The encoder also escapes hyphens, so the dividing line of 32 characters becomes 32 times
    // "%2D" in the link. The full stop of the sentence after it appears as %2E for the same
    // reason.
    for (int i = 0; i < 32; ++i) hyphens += "%2D";
    EXPECT_EQ(app.native.openedUrls().back(),
              "mailto:help@trillora.test?subject=Sharing%20Center%20Support&body=%0D%0A" + hyphens +
                  "%0D%0AType%20your%20message%20above%20this%20line%2E%0D%0A%0D%0A"
                  "Device%20ID%3A%2000000000%2D0000%2D4000%2D8000%2D000000000001%0D%0A%0D%0A"
                  "Error%20Code%3A%200xb%0D%0A%0D%0APlatform%3A%20google%0D%0A%0D%0AVersion%3A%202%2E1%2E0");
  }
}

// With no answer there is no error code to report, so neither direction offers the support mail.
// The busy indicator still has to go and the focus has to return to the field.
TEST(ShareClientTransport, NoAnswerAtAllIsATransportFailure) {
  SharingApp app("http://127.0.0.1:" + std::to_string(closedPort()));
  writeChosen(app, kScales, "");
  app.upload("Mine", true, false);
  EXPECT_EQ(app.screen.steps, std::vector<std::string>{"hideBusy"});
  expectAlert(app, "Error", kTransport, std::nullopt, "upload");
  app.fetch("ABCDEFGH23");
  EXPECT_EQ(app.screen.steps, std::vector<std::string>{"hideBusy"});
  expectAlert(app, "Error", kTransport, std::nullopt, "download");
}

// Answers the real service never gives.
TEST(ShareClientAnswers, UploadAnswersAreReadInTheirOrder) {
  StubServer stub;
  SharingApp app(stub.url());
  writeChosen(app, kScales, "");
  // The cut at 64 comes before the asterisks are removed. The prefix with its markers takes 17
  // characters, the x's bring it to 57 and the lone asterisk to 58, which leaves room for six of
  // the y's. Removing seven asterisks then leaves a detail of 57 characters.
  const std::string longRefusal = "Error: ***0x9*** " + std::string(40, 'x') + "*" + std::string(40, 'y');
  const struct {
    std::string what, body;
    int status;
    std::string title, message;
    std::optional<std::string> supportCode;
  } cases[] = {
      {"wait of two digits", "Error: 0x0 30", 200, "Error", "Please wait 30 second(s) before submitting.", std::nullopt},
      {"wait of one digit, ending there", "Error: 0x0 7", 200, "Error", "Please wait 7 second(s) before submitting.", std::nullopt},
      {"blocked", "Error: 0xb", 200, "Contact Support", kBlocked, "0xb"},
      {"refusal in markers", "Error: ***0x5***", 200, "Error", kUploadFailed + "\n\nError: 0x5", "0x5"},
      {"refusal with nothing after the prefix", "Error: ***", 200, "Error", kUploadFailed + "\n\nError: ", ""},
      {"refusal cut at 64 characters", longRefusal, 200, "Error",
       kUploadFailed + "\n\nError: 0x9 " + std::string(40, 'x') + std::string(6, 'y'),
       "0x9 " + std::string(40, 'x') + std::string(6, 'y')},
      {"success in lower case", "success: ABCDEFGH23", 200, "Error", kUploadFailed, "0x-"},
      {"a server's error page", "<html><body><h1>502 Bad Gateway</h1></body></html>", 502, "Error", kUploadFailed,
       "0x-"},
      {"an empty body", "", 200, "Error", kUploadFailed, "0x-"},
      {"success without a code", "Success: ", 200, "Error", kUploadFailed, "0x-"},
  };
  // An answer that fits none of the known forms gets the plain failure text and the code "0x-".
  // That includes "success:" in lower case, since the prefix is matched with its capital, and a
  // success that carries no code.
  for (const auto& c : cases) {
    stub.answer(c.body, c.status);
    app.upload("Mine", true, false);
    EXPECT_EQ(app.screen.steps, std::vector<std::string>{"hideBusy"}) << c.what;
    expectAlert(app, c.title, c.message, c.supportCode, c.what);
  }
  // The code is everything after the prefix, to the end of the body.
  stub.answer("Success: ab12 CD34\n<!-- -->", 500);
  app.upload("Mine", true, false);
  EXPECT_EQ(app.screen.steps, (std::vector<std::string>{"hideBusy", "showShareCode"}));
  EXPECT_EQ(app.screen.shareCode, "ab12 CD34\n<!-- -->");
  EXPECT_EQ(app.alert(), nullptr);
}

TEST(ShareClientAnswers, DownloadAnswersAreReadInTheirOrder) {
  StubServer stub;
  SharingApp app(stub.url());
  // In the first answer twelve asterisks follow the name. Three close it, three open the scales,
  // three close them again with nothing inside and three open the routines. In the second, the
  // text after the fourth closing marker is ignored.
  const struct {
    std::string what, body;
    ShareFields fields;
  } successes[] = {
      {"no scales", "Success: ***Mine************" + kRoutines + "******2024-05-01***", {"Mine", "", kRoutines, "2024-05-01"}},
      {"anything between the markers is skipped", "Success: ***A*** ***B***\nxyz***C******D***tail",
       {"A", "B", "C", "D"}},
  };
  for (const auto& c : successes) {
    stub.answer(c.body);
    app.fetch("ABCDEFGH23");
    ASSERT_EQ(app.alert(), nullptr) << c.what;
    EXPECT_EQ(app.screen.steps, std::vector<std::string>{"confirmImport"}) << c.what;
    EXPECT_EQ(app.screen.fields.name, c.fields.name) << c.what;
    EXPECT_EQ(app.screen.fields.scales, c.fields.scales) << c.what;
    EXPECT_EQ(app.screen.fields.routines, c.fields.routines) << c.what;
    EXPECT_EQ(app.screen.fields.extra, c.fields.extra) << c.what;
  }
  // The last answer's scales field is the plain text "B", which holds no brace and so counts as no
  // records.
  EXPECT_EQ(countRecords(app.screen.fields.scales), 0);

  // A download has no answer of its own for a wait, so "0x0 30" ends up whole as the error code. A
  // success needs four closed fields: three of them, or a fourth without its closing marker, make
  // the answer unrecognised.
  const struct {
    std::string what, body, message, supportCode;
  } failures[] = {
      {"refusal in markers", "Error: ***0xe***", kInvalidCode + "\n\nError: 0xe", "0xe"},
      {"a wait is just a refusal here", "Error: 0x0 30", kInvalidCode + "\n\nError: 0x0 30", "0x0 30"},
      {"success in lower case", "success: ***A******B******C******D***", kInvalidCode, "0x-"},
      {"three fields only", "Success: ***A******B******C***", kInvalidCode, "0x-"},
      {"a fourth field never closed", "Success: ***A******B******C******2024-05-01", kInvalidCode, "0x-"},
      {"a server's error page", "<html><body>500 Internal Server Error</body></html>", kInvalidCode, "0x-"},
  };
  for (const auto& c : failures) {
    // Each failure comes with status 500, yet the refusals still show their detail, as the client
    // goes by the body.
    stub.answer(c.body, 500);
    app.fetch("ABCDEFGH23");
    EXPECT_EQ(app.screen.steps, std::vector<std::string>{"hideBusy"}) << c.what;
    expectAlert(app, "Error", c.message, c.supportCode, c.what);
  }
}

TEST(ShareClientRequests, BothRequestsGoOutExactlyAsTheServiceExpects) {
  StubServer stub;
  SharingApp app(stub.url() + "/");  // a trailing "/" on the setting changes nothing
  stub.answer("Success: ABCDEFGH23");
  // The file's lines are run together; a list that was not chosen is not read.
  ASSERT_TRUE(app.store.writeText(kTempScalesFile, "[\n{\"name\":\"up\"}\n]\n"));
  // The flag for routines is false in the upload below, so this text must not appear in the
  // request, whose Routines value is expected to be empty.
  ASSERT_TRUE(app.store.writeText(kTempRoutinesFile, "[{\"name\":\"stale\"}]"));
  app.upload("Rock & Roll=#1", true, false);
  httplib::Request sent = stub.lastRequest();
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.path, "/addroutine.php");
  // The body is compared whole, which fixes the order of the fields and the encoding: a space is
  // sent as %20, not as "+", and the line breaks of the file are gone.
  EXPECT_EQ(sent.body,
            "CollectionName=Rock%20%26%20Roll%3D%231&Scales=%5B%7B%22name%22%3A%22up%22%7D%5D&Routines="
            "&Hash=36ae135a11885c36c51851039093d028&Gash=" +
                app.native.device().identifier);
  // The exact set is compared, so a header added by the HTTP library on its own account would fail
  // the test.
  std::multimap<std::string, std::string> expected = {
      {"Content-Type", "application/x-www-form-urlencoded"},
      {"Accept-Language", "en-US"},
      {"User-Agent", "Mozilla/5.0 (compatible; Googlebot/2.1;)"},
      {"Content-Length", std::to_string(sent.body.size())},
  };
  // Host changes with the stub's port, and the REMOTE_ and LOCAL_ entries are put in by the
  // receiving server, so none of them belongs to what the client sent. A multimap keeps repeated
  // headers visible.
  auto headersOf = [](const httplib::Request& r) {
    std::multimap<std::string, std::string> out;
    for (const auto& [name, value] : r.headers)
      if (name != "Host" && !name.starts_with("REMOTE_") && !name.starts_with("LOCAL_")) out.emplace(name, value);
    return out;
  };
  EXPECT_EQ(headersOf(sent), expected);

  // Routines only: an empty Scales value; a missing file gives an empty text.
  ASSERT_TRUE(app.store.remove(kTempScalesFile));
  ASSERT_TRUE(app.store.writeText(kTempRoutinesFile, "[]"));
  app.upload("Mine", true, true);
  EXPECT_EQ(stub.lastRequest().body, "CollectionName=Mine&Scales=&Routines=%5B%5D&Hash=6372ef08ca71c6c2cc7e5219ceab48a7&Gash=" +
                                         app.native.device().identifier);

  stub.answer("Error: ***0xe***");
  app.fetch("AB12cd34");
  sent = stub.lastRequest();
  EXPECT_EQ(sent.method, "GET");
  // The target keeps the query, which the path compared for the upload leaves out.
  EXPECT_EQ(sent.target, "/extractroutine.php?Token=AB12cd34");
  EXPECT_EQ(sent.body, "");
  // A download carries no body, so the headers that describe one are absent too.
  EXPECT_EQ(headersOf(sent), (std::multimap<std::string, std::string>{{"User-Agent", "Mozilla/5.0 (compatible; Googlebot/2.1;)"}}));
  // The refusal was just a means to end the request, and its alert is answered so that none is
  // left open.
  answerAlert(app, "OK");
}
