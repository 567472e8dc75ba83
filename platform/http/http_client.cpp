/*
 * Runs requests on one libcurl multi handle per client and hands answers to their callbacks from a
 * poll. A request waits in transfers while libcurl works on it, in finished once its outcome is
 * known, and in batch during delivery; one that cannot start goes straight to finished. The shared
 * Impl holds all this, and the runtime's hook keeps only a weak reference to it. No lock guards
 * the lists, so sending, cancelling and polling belong on one thread.
 */
#include "platform/http/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/http/url_policy.h"
#include "platform/runtime.h"

namespace trillora {

namespace {

// The size flag is tested first because stopping in onData makes libcurl report a write error,
// which would otherwise come out as Other.
HttpFailure classify(CURLcode code, bool tooLarge) {
  if (tooLarge) return HttpFailure::TooLarge;
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return HttpFailure::NoConnection;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpFailure::TimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
      return HttpFailure::Tls;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return HttpFailure::Refused;
    default:
      return HttpFailure::Other;
  }
}

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

struct HttpClient::Impl {
  // libcurl keeps raw pointers into this object (body, headers, error buffer, write target), so it
  // must stay at one address until release. The vector holds unique_ptrs for that reason: growing
  // it does not move a Transfer.
  struct Transfer {
    RequestId id = 0;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string body;      // kept alive for CURLOPT_POSTFIELDS
    std::string received;
    size_t limit = 0;
    bool tooLarge = false;
    char error[CURL_ERROR_SIZE] = {0};
    Callback callback;
  };
  struct Finished {
    RequestId id;
    Callback callback;
    HttpAnswer answer;
  };

  HttpOptions options;
  CURLM* multi = nullptr;
  RequestId nextId = 1;
  std::vector<std::unique_ptr<Transfer>> transfers;  // on the wire
  std::vector<Finished> finished;                    // answered, callback not yet run
  std::vector<Finished> batch;                       // being delivered now
  bool delivering = false;
  bool closed = false;

  static size_t onData(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    // A body of exactly the limit passes: with a limit of 10 and 8 bytes held, 2 more are kept and
    // 3 more end the transfer.
    if (t->received.size() + n > t->limit) {
      t->tooLarge = true;
      return 0;  // makes libcurl stop with a write error
    }
    t->received.append(data, n);
    return n;
  }

  // The handle leaves the multi before it is freed, and the header list goes after the handle that
  // points to it. Nulled pointers make a second call do nothing.
  void release(Transfer& t) {
    if (t.easy) {
      curl_multi_remove_handle(multi, t.easy);
      curl_easy_cleanup(t.easy);
      t.easy = nullptr;
    }
    if (t.headers) curl_slist_free_all(t.headers);
    t.headers = nullptr;
  }

  // Queues the failure instead of calling back, so the caller has its id before it hears of it.
  void fail(RequestId id, Callback cb, HttpFailure f, std::string detail) {
    HttpAnswer a;
    a.failure = f;
    a.detail = std::move(detail);
    finished.push_back({id, std::move(cb), std::move(a)});
  }

  RequestId start(HttpRequest r, Callback cb) {
    RequestId id = nextId++;
    UrlVerdict verdict = checkRequestUrl(r.url);
    if (!verdict.allowed) {
      fail(id, std::move(cb), HttpFailure::Refused, verdict.reason);
      return id;
    }
    auto t = std::make_unique<Transfer>();
    t->id = id;
    t->callback = std::move(cb);
    t->limit = options.maxBodyBytes;
    t->easy = curl_easy_init();
    if (!t->easy || !multi) {
      fail(id, std::move(t->callback), HttpFailure::Other, "libcurl could not start a transfer");
      release(*t);
      return id;
    }
    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);  // an answer is read as it comes; no redirect can lead elsewhere
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, options.caFile.c_str());
    if (verdict.loopback) curl_easy_setopt(e, CURLOPT_PROXY, "");  // this machine is never reached through a proxy
    // libcurl reads 0 as no time-out, so the value is held between 1 ms and one hour: 0 or -5
    // becomes 1, NaN or infinity becomes 15000.
    long timeout = long(std::clamp(std::isfinite(r.timeoutMs) ? r.timeoutMs : 15000.0, 1.0, 3600000.0));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeout);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::onData);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
    for (auto& [name, value] : r.headers) {
      // "Name:" is libcurl's way of leaving a header of its own out.
      std::string line = value.empty() ? name + ":" : name + ": " + value;
      t->headers = curl_slist_append(t->headers, line.c_str());
    }
    if (r.method == HttpRequest::Method::Post) {
      t->headers = curl_slist_append(t->headers, "Expect:");  // no 100-continue round trip
      t->body = std::move(r.body);
      curl_easy_setopt(e, CURLOPT_POST, 1L);
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->body.c_str());
      // With an explicit size a body may contain zero bytes, where libcurl would otherwise stop at
      // the first.
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t->body.size()));
    } else {
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    if (t->headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
    if (curl_multi_add_handle(multi, e) != CURLM_OK) {
      fail(id, std::move(t->callback), HttpFailure::Other, "libcurl could not queue the transfer");
      release(*t);
      return id;
    }
    transfers.push_back(std::move(t));
    return id;
  }

  // Lets libcurl do what it can without blocking, then turns completed transfers into Finished
  // entries. No callback runs here, so only the loop itself changes transfers.
  void collect() {
    if (!multi || transfers.empty()) return;
    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
      if (m->msg != CURLMSG_DONE) continue;
      auto it = std::find_if(transfers.begin(), transfers.end(), [&](auto& t) { return t->easy == m->easy_handle; });
      if (it == transfers.end()) continue;
      Transfer& t = **it;
      // Copied now, because the message becomes invalid once release removes the handle.
      CURLcode code = m->data.result;
      HttpAnswer a;
      // An HTTP 404 is still CURLE_OK and keeps its status and body; a failure leaves status at 0
      // and drops any partial body.
      if (code == CURLE_OK && !t.tooLarge) {
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &a.status);
        a.body = std::move(t.received);
      } else {
        a.failure = classify(code, t.tooLarge);
        a.detail = t.error[0] ? t.error : curl_easy_strerror(code);
      }
      finished.push_back({t.id, std::move(t.callback), std::move(a)});
      release(t);
      transfers.erase(it);
    }
  }

  // Moves the transfers on and runs the callbacks of those that finished. The
  // caller holds a reference, so a callback may destroy the client safely.
  // True when it delivered an answer.
  static bool pump(const std::shared_ptr<Impl>& impl) {
    if (impl->closed || impl->delivering) return false;  // a callback polling again waits for the next tick
    impl->collect();
    if (impl->finished.empty()) return false;
    impl->delivering = true;
    // Delivery walks its own list, so a callback whose new request is refused on the spot can add
    // to finished without disturbing the loop; that answer waits for the next pump.
    impl->batch = std::move(impl->finished);
    impl->finished.clear();
    for (size_t i = 0; i < impl->batch.size() && !impl->closed; ++i) {
      // Taken out before the call, so pending no longer counts it, and a callback cancelling its
      // own id does not destroy the function that is running.
      Callback cb = std::move(impl->batch[i].callback);
      impl->batch[i].callback = nullptr;
      if (cb) cb(impl->batch[i].answer);
    }
    impl->batch.clear();
    impl->delivering = false;
    return true;
  }

  // A transfer on the wire is torn down; an answered one keeps its entry and loses only its
  // callback, since pump may be walking batch by index.
  void cancel(RequestId id) {
    for (auto it = transfers.begin(); it != transfers.end(); ++it) {
      if ((*it)->id != id) continue;
      release(**it);
      transfers.erase(it);
      return;
    }
    for (auto* list : {&finished, &batch})
      for (auto& f : *list)
        if (f.id == id) f.callback = nullptr;
  }

  size_t pending() const {
    size_t n = transfers.size();
    for (auto* list : {&finished, &batch})
      for (auto& f : *list)
        if (f.callback) ++n;
    return n;
  }

  void cancelAll() {
    for (auto& t : transfers) release(*t);
    transfers.clear();
    finished.clear();
    // Not cleared, because this can run inside a callback that still holds a reference to its
    // answer in batch.
    for (auto& f : batch) f.callback = nullptr;
  }
};

HttpClient::HttpClient(Runtime& rt, HttpOptions options) : impl_(std::make_shared<Impl>()) {
  initCurlOnce();
  impl_->options = std::move(options);
  impl_->multi = curl_multi_init();
  // The runtime keeps its hooks for its whole life; the client may go first.
  std::weak_ptr<Impl> weak = impl_;
  rt.addPollHook([weak] {
    auto impl = weak.lock();
    return impl && Impl::pump(impl);
  });
}

// cancelAll has to come before curl_multi_cleanup, because release detaches each handle from a
// multi that must still exist.
HttpClient::~HttpClient() {
  impl_->closed = true;
  impl_->cancelAll();
  if (impl_->multi) curl_multi_cleanup(impl_->multi);
  impl_->multi = nullptr;
}

HttpClient::RequestId HttpClient::send(HttpRequest request, Callback onAnswer) {
  return impl_->start(std::move(request), std::move(onAnswer));
}

HttpClient::RequestId HttpClient::get(std::string url, HttpHeaders headers, double timeoutMs, Callback onAnswer) {
  HttpRequest r;
  r.url = std::move(url);
  r.headers = std::move(headers);
  r.timeoutMs = timeoutMs;
  return send(std::move(r), std::move(onAnswer));
}

HttpClient::RequestId HttpClient::post(std::string url, HttpHeaders headers, std::string body, double timeoutMs,
                                       Callback onAnswer) {
  HttpRequest r;
  r.method = HttpRequest::Method::Post;
  r.url = std::move(url);
  r.headers = std::move(headers);
  r.body = std::move(body);
  r.timeoutMs = timeoutMs;
  return send(std::move(r), std::move(onAnswer));
}

void HttpClient::cancel(RequestId id) { impl_->cancel(id); }

size_t HttpClient::pending() const { return impl_->pending(); }

void HttpClient::poll() { Impl::pump(impl_); }

// With nothing on the wire the wait is skipped, since curl_multi_poll would sleep the full time
// even without sockets. Activity ends the wait early, and a negative ms counts as 0.
void HttpClient::waitForActivity(int ms) {
  if (impl_->multi && !impl_->transfers.empty()) curl_multi_poll(impl_->multi, nullptr, 0, std::max(ms, 0), nullptr);
  poll();
}

}  // namespace trillora
