// The service worker: keeps the app's own files so the app starts offline
// after the first visit. The content (pictures, sounds, fonts) is kept by the
// page itself as it loads it (loader.js), in the cache of the same version.
// The share service's requests are never kept: they always go to the network.
"use strict";
const VERSION = "@VERSION@";
const APP = "trillora-app-" + VERSION, CONTENT = "trillora-content-" + VERSION;
const SHELL = ["./", "index.html", "loader.js", "app.js", "app.wasm", "app.worker.js", "manifest.webmanifest",
               "icons/icon-192.png", "icons/icon-512.png", "assets/index.json"];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(APP).then((c) => c.addAll(SHELL)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith("trillora-") && n !== APP && n !== CONTENT)
      .map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// The site's files: the page, the app, its list of content, the content.
function ours(url) {
  if (url.origin !== self.location.origin) return false;
  const scope = new URL(self.registration.scope);
  if (!url.pathname.startsWith(scope.pathname)) return false;
  const path = url.pathname.slice(scope.pathname.length);
  return path === "" || SHELL.includes(path) || path.startsWith("assets/");
}

self.addEventListener("fetch", (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== "GET" || !ours(url)) return;
  const path = url.pathname.slice(new URL(self.registration.scope).pathname.length);
  // The page and the content list from the network while there is one (a
  // new version shows at once); everything else from the cache first.
  if (request.mode === "navigate" || path === "" || path === "index.html" || path === "assets/index.json") {
    event.respondWith(fetch(request).then((response) => {
      if (response.ok) {
        const copy = response.clone();
        caches.open(APP).then((c) => c.put(path === "" ? "./" : request, copy));
      }
      return response;
    }).catch(() => caches.match(request, {ignoreSearch: true}).then((r) => r || caches.match("./"))));
    return;
  }
  event.respondWith(caches.match(request, {ignoreSearch: true}).then((hit) => hit || fetch(request)));
});
