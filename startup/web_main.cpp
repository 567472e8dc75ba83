// The app in the browser. The page (platform/web/site/index.html) has put
// the first content into /assets and the documents, kept in the browser's
// IndexedDB, into /documents before main runs; main builds the host and the
// app and returns, and the page's event loop runs them from then on.
//
// The share service is the page's own origin: the service that serves the
// site. A settings file beside the site (settings.json) may say otherwise.
#include <emscripten.h>

#include <filesystem>

#include "platform/http/http_client.h"
#include "platform/web/web_host.h"
#include "platform/web/web_microphone.h"
#include "platform/web/web_native.h"
#include "startup/app.h"

using namespace trillora;

namespace {

EM_JS(char*, web_origin, (), { return stringToNewUTF8(self.location.origin); });

// A page that asks for it (tests: an array at self.trilloraEvents before
// the app starts) gets the event log, one JSON text a record.
EM_JS(int, web_wants_events, (), { return Array.isArray(self.trilloraEvents) ? 1 : 0; });
EM_JS(void, web_event, (const char* json), { self.trilloraEvents.push(UTF8ToString(json)); });

struct WebApp {
  WebHost host{"/assets"};
  WebNative native;
  HttpClient http{host.runtime()};
  WebRecorder recorder;
  WebCapture capture{[this] { return host.runtime().appTimeAt(host.clock()); }};
  App app;

  explicit WebApp(Settings settings)
      : native(host.runtime(), {"/documents", settings.get("store")}),
        app(host.runtime(), {"/documents", "/assets"}, settings,
            {.sound = &host.sound(), .native = &native, .http = &http, .recorder = &recorder, .capture = &capture}) {}
};

}  // namespace

int main() {
  Settings settings;
  char* origin = web_origin();
  settings.set(std::string("shareservice=") + origin);
  free(origin);
  if (std::filesystem::exists("/assets/settings.json")) settings.loadFile("/assets/settings.json");
  // Lives as long as the page.
  auto* web = new WebApp(std::move(settings));
  if (web_wants_events()) {
    Runtime& rt = web->host.runtime();
    rt.log().setClock([&rt] { return rt.now(); });
    rt.log().setSink([](const nlohmann::json& record) { web_event(record.dump().c_str()); });
  }
  web->app.start();
  web->host.run();
  EM_ASM({ if (Module.trilloraStarted) Module.trilloraStarted(); });
  return 0;
}
