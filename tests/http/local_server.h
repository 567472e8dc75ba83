// A test server on loopback (cpp-httplib on its own thread), a self-signed
// certificate for the HTTPS cases, and a main loop that runs the runtime on
// the real clock the way the SDL host does.
#pragma once

#include <httplib.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/headless/headless_host.h"
#include "platform/http/http_client.h"

namespace trillora::testing {

// A key and a certificate for "localhost" and 127.0.0.1 that signs itself.
struct SelfSignedCert {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  std::filesystem::path pemFile;

  SelfSignedCert() {
    key = EVP_EC_gen("P-256");
    cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1"},
                              std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
      X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
      X509_add_ext(cert, ext, -1);
      X509_EXTENSION_free(ext);
    }
    X509_sign(cert, key, EVP_sha256());
    pemFile = std::filesystem::temp_directory_path() / ("trillora-test-ca-" + std::to_string(::getpid()) + ".pem");
    FILE* f = std::fopen(pemFile.c_str(), "w");
    PEM_write_X509(f, cert);
    std::fclose(f);
  }
  ~SelfSignedCert() {
    std::error_code ec;
    std::filesystem::remove(pemFile, ec);
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

class LocalServer {
 public:
  // Plain HTTP, or HTTPS with the given certificate.
  explicit LocalServer(const std::function<void(httplib::Server&, LocalServer&)>& routes,
                       const SelfSignedCert* tls = nullptr) {
    if (tls) server_ = std::make_unique<httplib::SSLServer>(tls->cert, tls->key);
    else server_ = std::make_unique<httplib::Server>();
    routes(*server_, *this);
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LocalServer() {
    release();
    server_->stop();
    thread_.join();
  }
  int port() const { return port_; }
  std::string url(const std::string& path, const std::string& scheme = "http") const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
  }
  // A slow handler waits here until the time passes or the test ends.
  void holdFor(std::chrono::milliseconds ms) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, ms, [this] { return released_; });
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool released_ = false;
};

// The runtime on the real clock, polled like the SDL host's loop does.
class RealTimeLoop {
 public:
  explicit RealTimeLoop(HeadlessHost& host) : host_(host), start_(std::chrono::steady_clock::now()) {}
  double nowMs() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
  }
  // One tick: timers and frames up to now, then the poll hooks.
  void tick() {
    host_.runtime().advanceTo(nowMs());
    host_.runtime().poll();
  }
  // Ticks until done() or the real time runs out; true when done.
  bool runUntil(const std::function<bool()>& done, double maxMs = 10000) {
    double end = nowMs() + maxMs;
    while (!done()) {
      if (nowMs() > end) return false;
      tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

 private:
  HeadlessHost& host_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace trillora::testing
