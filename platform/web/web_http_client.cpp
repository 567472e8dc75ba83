// The HTTP client in the browser: the page's own fetch (emscripten's Fetch
// API), the same contract as the desktop's libcurl client (http_client.h).
//
// The browser already enforces what the desktop's address policy does for
// itself (mixed content, certificates): HTTPS anywhere, and plain HTTP to the
// page's own origin (the share service that serves the app) or to this
// machine. Answers are queued as they land and handed out from poll(), so a
// callback never runs inside send(); a landing answer wakes the host's loop.
#include <emscripten.h>
#include <emscripten/fetch.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <unordered_map>

#include "platform/http/http_client.h"
#include "platform/runtime.h"

namespace trillora {

namespace {

// Whether the page may send to this address: HTTPS, or HTTP to the page's
// origin or to a loopback host. new URL() reads it as the browser will.
EM_JS(int, web_url_allowed, (const char* url), {
  try {
    const u = new URL(UTF8ToString(url));
    if (u.protocol === "https:") return 1;
    if (u.protocol !== "http:") return 0;
    if (u.origin === self.location.origin) return 1;
    const h = u.hostname.replace(/^\[|\]$/g, "");
    return (h === "localhost" || h === "::1" || /^127\./.test(h)) ? 1 : 0;
  } catch (e) {
    return 0;
  }
});

EM_JS(void, web_wake_loop, (), {
  if (Module.trilloraWake) Module.trilloraWake();
});

}  // namespace

struct HttpClient::Impl {
  struct Transfer {
    RequestId id = 0;
    Callback onAnswer;
    HttpRequest request;
    std::vector<std::string> headerText;  // kept alive for the fetch's header list
    std::vector<const char*> headerList;
    double startedMs = 0;
    emscripten_fetch_t* fetch = nullptr;
  };
  struct Done {
    RequestId id;
    Callback onAnswer;
    HttpAnswer answer;
  };

  HttpOptions options;
  RequestId nextId = 1;
  std::unordered_map<RequestId, Transfer> running;
  std::deque<Done> done;
  // The fetch callbacks find the client through this: a client that is gone
  // leaves them nothing to touch.
  std::shared_ptr<Impl*> self;

  static void landed(emscripten_fetch_t* f) {
    auto* weak = static_cast<std::weak_ptr<Impl*>*>(f->userData);
    if (auto alive = weak->lock()) (*alive)->finish(f);
    delete weak;
    emscripten_fetch_close(f);
    web_wake_loop();
  }

  void finish(emscripten_fetch_t* f) {
    auto it = std::find_if(running.begin(), running.end(), [f](const auto& t) { return t.second.fetch == f; });
    if (it == running.end()) return;  // cancelled
    Transfer& t = it->second;
    HttpAnswer a;
    a.status = f->status;
    if (f->status == 0) {
      // No answer at all: the browser says no more than that.
      const bool late = emscripten_get_now() - t.startedMs >= t.request.timeoutMs - 5;
      a.failure = late ? HttpFailure::TimedOut : HttpFailure::NoConnection;
      a.detail = late ? "no answer within the time-out" : "the request got no answer";
    } else if (size_t(f->numBytes) > options.maxBodyBytes) {
      a.failure = HttpFailure::TooLarge;
      a.detail = "the answer is larger than allowed";
    } else {
      a.body.assign(f->data, size_t(f->numBytes));
    }
    done.push_back({t.id, std::move(t.onAnswer), std::move(a)});
    running.erase(it);
  }

  RequestId send(HttpRequest r, Callback cb) {
    const RequestId id = nextId++;
    if (!web_url_allowed(r.url.c_str())) {
      HttpAnswer a;
      a.failure = HttpFailure::Refused;
      a.detail = "only HTTPS, the page's own origin or this machine";
      done.push_back({id, std::move(cb), std::move(a)});
      web_wake_loop();
      return id;
    }
    Transfer& t = running[id];
    t.id = id;
    t.onAnswer = std::move(cb);
    t.request = std::move(r);
    for (const auto& [name, value] : t.request.headers) {
      if (value.empty()) continue;  // as on the desktop: an empty value sends no header
      t.headerText.push_back(name);
      t.headerText.push_back(value);
    }
    for (const std::string& s : t.headerText) t.headerList.push_back(s.c_str());
    t.headerList.push_back(nullptr);
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, t.request.method == HttpRequest::Method::Post ? "POST" : "GET");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.timeoutMSecs = static_cast<unsigned long>(std::max(1.0, t.request.timeoutMs));
    attr.requestHeaders = t.headerList.data();
    if (t.request.method == HttpRequest::Method::Post) {
      attr.requestData = t.request.body.data();
      attr.requestDataSize = t.request.body.size();
    }
    attr.onsuccess = &Impl::landed;
    attr.onerror = &Impl::landed;
    attr.userData = new std::weak_ptr<Impl*>(self);
    t.startedMs = emscripten_get_now();
    t.fetch = emscripten_fetch(&attr, t.request.url.c_str());
    return id;
  }

  void cancel(RequestId id) {
    if (auto it = running.find(id); it != running.end()) {
      // The fetch runs on; its landing finds no transfer and is dropped.
      running.erase(it);
      return;
    }
    done.erase(std::remove_if(done.begin(), done.end(), [id](const Done& d) { return d.id == id; }), done.end());
  }

  // True when it delivered an answer.
  bool poll() {
    // Callbacks may send or cancel: take the answers out first.
    std::deque<Done> ready;
    ready.swap(done);
    bool delivered = false;
    while (!ready.empty()) {
      Done d = std::move(ready.front());
      ready.pop_front();
      if (d.onAnswer) {
        d.onAnswer(d.answer);
        delivered = true;
      }
    }
    return delivered;
  }
};

HttpClient::HttpClient(Runtime& rt, HttpOptions options) : impl_(std::make_shared<Impl>()) {
  impl_->options = std::move(options);
  impl_->self = std::make_shared<Impl*>(impl_.get());
  std::weak_ptr<Impl> weak = impl_;
  rt.addPollHook([weak] {
    auto impl = weak.lock();
    return impl && impl->poll();
  });
}

HttpClient::~HttpClient() {
  impl_->self.reset();
  impl_->running.clear();
  impl_->done.clear();
}

HttpClient::RequestId HttpClient::send(HttpRequest request, Callback onAnswer) {
  return impl_->send(std::move(request), std::move(onAnswer));
}

HttpClient::RequestId HttpClient::get(std::string url, HttpHeaders headers, double timeoutMs, Callback onAnswer) {
  return send({HttpRequest::Method::Get, std::move(url), std::move(headers), {}, timeoutMs}, std::move(onAnswer));
}

HttpClient::RequestId HttpClient::post(std::string url, HttpHeaders headers, std::string body, double timeoutMs,
                                       Callback onAnswer) {
  return send({HttpRequest::Method::Post, std::move(url), std::move(headers), std::move(body), timeoutMs},
              std::move(onAnswer));
}

void HttpClient::cancel(RequestId id) { impl_->cancel(id); }

size_t HttpClient::pending() const { return impl_->running.size() + impl_->done.size(); }

void HttpClient::poll() { impl_->poll(); }

void HttpClient::waitForActivity(int) { impl_->poll(); }

}  // namespace trillora
