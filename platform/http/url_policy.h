// Which addresses the HTTP client may talk to: HTTPS anywhere, plain HTTP only
// to this machine (a local share service during development and tests), and
// no other scheme at all.
#pragma once

#include <string>

namespace trillora {

struct UrlVerdict {
  bool allowed = false;
  bool loopback = false;  // the host is this machine
  std::string reason;     // why not, for a developer
};

UrlVerdict checkRequestUrl(const std::string& url);

// "localhost", 127.0.0.0/8, ::1 and IPv4-mapped 127.x (brackets allowed).
bool isLoopbackHost(const std::string& host);

}  // namespace trillora
