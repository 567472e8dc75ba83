/*
 * Decides whether an address may be requested and, if not, says why. checkRequestUrl lets
 * libcurl's own URL parser split the text, then judges the scheme and host it gets back;
 * isLoopbackHost settles whether plain HTTP passes. Nothing is resolved or connected here, so a
 * verdict rests on the text alone.
 */
#include "platform/http/url_policy.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace trillora {

namespace {
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// One part of a parsed URL, or "" when it has none.
std::string urlPart(CURLU* u, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(u, part, &text, 0) != CURLUE_OK || !text) return {};
  std::string out = text;
  curl_free(text);
  return out;
}
}  // namespace

bool isLoopbackHost(const std::string& hostIn) {
  std::string host = lower(hostIn);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host == "localhost") return true;  // libcurl resolves it to loopback itself, never through DNS
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
  }
  return false;
}

UrlVerdict checkRequestUrl(const std::string& url) {
  UrlVerdict v;
  // A NUL inside the string is caught here too, so c_str() below cannot cut the address short.
  if (url.empty() || std::any_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x21 || c == 0x7f; })) {
    v.reason = "the address is empty or holds blanks or control characters";
    return v;
  }
  CURLU* u = curl_url();
  if (!u) {
    v.reason = "out of memory";
    return v;
  }
  // With no flags set libcurl guesses no scheme, so "example.com/x" already fails here.
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    curl_url_cleanup(u);
    v.reason = "the address cannot be read";
    return v;
  }
  std::string scheme = lower(urlPart(u, CURLUPART_SCHEME));
  std::string host = urlPart(u, CURLUPART_HOST);
  curl_url_cleanup(u);
  v.loopback = isLoopbackHost(host);
  if (host.empty()) {
    v.reason = "the address names no host";
  } else if (scheme == "https") {
    v.allowed = true;
  } else if (scheme == "http") {
    v.allowed = v.loopback;
    if (!v.allowed) v.reason = "plain HTTP is allowed to this machine only; use HTTPS";
  } else {
    v.reason = "only HTTPS (and HTTP to this machine) is supported";
  }
  return v;
}

}  // namespace trillora
