// The web app's site beside the protocol: which requests it takes, and what
// its answers say (type, validators, compression, isolation).
#include "static_site.h"

#include "http_request.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace trillora {
namespace {

namespace fs = std::filesystem;

// Each test builds a small site in a temporary folder named after the process id and removes it
// afterwards. The served root sits one level below base_, so outside.txt is a real file that a
// target with ".." would reach if the site followed it.
class StaticSiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("trillora-site-" + std::to_string(::getpid()));
    fs::remove_all(base_);
    root_ = base_ / "site";
    fs::create_directories(root_ / "assets" / "graphic");
    write(root_ / "index.html", "<!doctype html>");
    // The length is given because the text starts with a zero byte: built from the bare literal,
    // the string would be empty.
    write(root_ / "app.wasm", std::string("\0asm", 4));
    // Plain text rather than real gzip data, so the body of an answer shows at once which of the
    // two files was sent.
    write(root_ / "app.wasm.gz", "compressed");
    write(root_ / "assets" / "graphic" / "back@2x.png", "png");
    write(root_ / ".hidden", "secret");
    write(base_ / "outside.txt", "outside");
    fs::create_symlink(base_ / "outside.txt", root_ / "escape.txt");
  }
  void TearDown() override { fs::remove_all(base_); }
  static void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  static RequestHead get(std::string target) {
    RequestHead h;
    h.method = "GET";
    h.target = std::move(target);
    return h;
  }
  // Gives the value of the first header whose name matches exactly, upper and lower case included.
  // A missing header and an empty one both give "", so a comparison with "" also passes when the
  // header was not sent.
  static std::string header(const HttpExchangeResponse& r, const std::string& name) {
    for (const auto& [n, v] : r.headers)
      if (n == name) return v;
    return {};
  }
  fs::path base_, root_;
};

TEST_F(StaticSiteTest, TakesOnlyPlainPathsOfFilesInsideTheFolder) {
  StaticSite site(root_);
  struct Case {
    const char* target;
    bool served;
  } cases[] = {
      {"/", true},
      {"/index.html?v=1", true},
      {"/assets/graphic/back@2x.png", true},
      {"/app.wasm", true},
      {"/missing.js", false},
      {"/addroutine.php", false},  // the protocol's, not the site's
      {"/../outside.txt", false},
      {"/assets/../../outside.txt", false},
      {"/%2e%2e/outside.txt", false},
      {"/escape.txt", false},  // a symlink out of the folder
      {"/.hidden", false},
      {"/assets", false},  // a folder
      {"//etc/passwd", false},
      {"relative.html", false},
  };
  // fileFor answers a refused target with an empty path, so "served" means no more than a path
  // that is not empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(!site.fileFor(get(c.target)).empty(), c.served);
  }
  // The same target passes as a GET in the table above, so only the method can be the cause of
  // this refusal.
  RequestHead post = get("/index.html");
  post.method = "POST";
  EXPECT_TRUE(site.fileFor(post).empty());
}

TEST_F(StaticSiteTest, AnswersWithTypeValidatorAndIsolation) {
  StaticSite site(root_);
  const RequestHead head = get("/app.wasm");
  const HttpExchangeResponse r = site.serve(head, site.fileFor(head));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.contentType, "application/wasm");
  EXPECT_EQ(r.body, std::string("\0asm", 4));
  EXPECT_EQ(header(r, "Cross-Origin-Opener-Policy"), "same-origin");
  EXPECT_EQ(header(r, "Cross-Origin-Embedder-Policy"), "require-corp");
  EXPECT_EQ(header(r, "Cache-Control"), "no-cache");
  EXPECT_EQ(header(r, "Content-Encoding"), "");
  const std::string etag = header(r, "ETag");
  ASSERT_FALSE(etag.empty());

  RequestHead again = head;
  again.ifNoneMatch = etag;
  const HttpExchangeResponse unchanged = site.serve(again, site.fileFor(again));
  EXPECT_EQ(unchanged.status, 304);
  EXPECT_TRUE(unchanged.body.empty());
}

TEST_F(StaticSiteTest, SendsThePrecompressedCopyOnlyToClientsThatTakeGzip) {
  StaticSite site(root_);
  RequestHead head = get("/app.wasm");
  head.acceptsGzip = true;
  const HttpExchangeResponse r = site.serve(head, site.fileFor(head));
  EXPECT_EQ(r.body, "compressed");
  EXPECT_EQ(header(r, "Content-Encoding"), "gzip");
  EXPECT_EQ(header(r, "Vary"), "Accept-Encoding");
  EXPECT_EQ(r.contentType, "application/wasm");
  // The compressed copy has a validator of its own.
  head.acceptsGzip = false;
  // The ETag of the gzip answer is offered while asking for the plain file. It must not match: a
  // 304 here would let a client keep compressed bytes as if they were the plain ones.
  head.ifNoneMatch = header(r, "ETag");
  EXPECT_EQ(site.serve(head, site.fileFor(head)).status, 200);
}

TEST_F(StaticSiteTest, ReadsAcceptEncodingAndIfNoneMatchFromTheHead) {
  // gzip stands second in the list and carries a q value, so looking for a header that equals
  // "gzip" would miss it. The validator is expected back with its quotes.
  const std::string request = "GET /app.wasm HTTP/1.1\r\nHost: x\r\nAccept-Encoding: br, gzip;q=1\r\n"
                              "If-None-Match: \"12-34\"\r\n\r\n";
  HeadScan scan;
  const HeadVerdict v = readRequestHead(request, scan);
  ASSERT_EQ(v.state, HeadVerdict::State::Complete);
  EXPECT_TRUE(v.head.acceptsGzip);
  EXPECT_EQ(v.head.ifNoneMatch, "\"12-34\"");
}

TEST_F(StaticSiteTest, RefusesAFolderThatIsNotThere) {
  EXPECT_THROW(StaticSite(base_ / "nowhere"), std::runtime_error);
}

}  // namespace
}  // namespace trillora
