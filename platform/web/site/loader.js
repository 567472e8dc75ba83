// Before the app starts: the documents from the browser's IndexedDB into
// /documents, and the first content into /assets (the fonts, the pictures
// for this screen's scale, the piano with the singing range's keys first, the
// start-up chorus); the rest of the sounds follow in the background once the
// app runs. Content is kept in the Cache Storage as it arrives, so a second
// visit (and an offline one, with the service worker's app files) loads
// nothing. Sounds come compressed (Opus) and the browser decodes them; the
// app finds them as the WAV files it knows.
"use strict";

var Module = (function () {
  const status = document.getElementById("status");
  const say = (text) => { if (status) status.textContent = text; };
  const started = performance.now();

  // The picture variant the app will ask for (DisplayConfig's rule on the viewport).
  function imageSuffix() {
    const c = document.getElementById("canvas").getBoundingClientRect();
    const dpr = self.devicePixelRatio || 1;
    const w = Math.max(180, Math.round(c.width * dpr)), h = Math.max(320, Math.round(c.height * dpr));
    let contentHeight = h >= 2 * w ? Math.floor((360 * h * 92) / (100 * w)) : Math.floor((360 * h) / w);
    contentHeight = Math.max(contentHeight, 480);
    const scale = Math.min(w / 360, h / contentHeight);
    return scale >= 3 ? "@4x" : scale >= 1.5 ? "@2x" : "";
  }

  function variantOf(path) {
    const m = /^(.*?)(@[24]x)?(\.[a-z]+)$/.exec(path);
    return m ? (m[2] || "") : "";
  }

  // The piano's keys, the common singing range (keys 28 to 64) first.
  function pianoOrder(path) {
    const m = /^sound\/(\d+)\.wav$/.exec(path);
    if (!m) return 0;
    const key = Number(m[1]);
    return key >= 28 && key <= 64 ? 1 : 2;
  }

  let cache = null;
  async function openCache(version) {
    try {
      if (self.caches) cache = await caches.open("trillora-content-" + version);
    } catch (e) {
      cache = null;  // a private window may have no Cache Storage
    }
  }

  async function fetchBytes(url) {
    if (cache) {
      const hit = await cache.match(url);
      if (hit) return new Uint8Array(await hit.arrayBuffer());
    }
    const response = await fetch(url);
    if (!response.ok) throw new Error(url + ": " + response.status);
    if (cache) cache.put(url, response.clone()).catch(() => {});
    return new Uint8Array(await response.arrayBuffer());
  }

  let decoder = null;
  // Decoded by the browser and written back as a 16-bit WAV, at the file's own rate.
  async function decodeToWav(bytes) {
    if (!decoder) decoder = new OfflineAudioContext(1, 1, 48000);
    const audio = await decoder.decodeAudioData(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
    const channels = audio.numberOfChannels, frames = audio.length, rate = audio.sampleRate;
    const data = new DataView(new ArrayBuffer(44 + frames * channels * 2));
    const text = (at, s) => { for (let i = 0; i < s.length; ++i) data.setUint8(at + i, s.charCodeAt(i)); };
    text(0, "RIFF"); data.setUint32(4, 36 + frames * channels * 2, true); text(8, "WAVE");
    text(12, "fmt "); data.setUint32(16, 16, true); data.setUint16(20, 1, true); data.setUint16(22, channels, true);
    data.setUint32(24, rate, true); data.setUint32(28, rate * channels * 2, true);
    data.setUint16(32, channels * 2, true); data.setUint16(34, 16, true);
    text(36, "data"); data.setUint32(40, frames * channels * 2, true);
    const planes = [];
    for (let c = 0; c < channels; ++c) planes.push(audio.getChannelData(c));
    let at = 44;
    for (let i = 0; i < frames; ++i) {
      for (let c = 0; c < channels; ++c) {
        const v = Math.max(-1, Math.min(1, planes[c][i]));
        data.setInt16(at, v < 0 ? Math.round(v * 32768) : Math.round(v * 32767), true);
        at += 2;
      }
    }
    return new Uint8Array(data.buffer);
  }

  function writeAsset(path, bytes) {
    const parts = ("/assets/" + path).split("/").filter(Boolean);
    let dir = "";
    for (const p of parts.slice(0, -1)) {
      dir += "/" + p;
      try { Module.FS.mkdir(dir); } catch (e) { /* there already */ }
    }
    Module.FS.writeFile("/assets/" + path, bytes);
  }

  // One file of the site's list: fetched (or taken from the cache), decoded
  // if it is a sound, and put where the app reads it. A file that cannot be
  // had is left out: the app draws without that picture, plays that sound silent.
  async function load(entry) {
    try {
      const bytes = await fetchBytes("assets/" + entry.file);
      writeAsset(entry.path, entry.file.endsWith(".opus") ? await decodeToWav(bytes) : bytes);
    } catch (e) {
      console.warn("trillora: " + entry.path + " not loaded (" + e.message + ")");
    }
  }

  // A few at a time, in the list's order.
  async function loadAll(entries, parallel) {
    let next = 0;
    const worker = async () => { while (next < entries.length) await load(entries[next++]); };
    await Promise.all(Array.from({length: Math.min(parallel, entries.length)}, worker));
  }

  // The documents: IndexedDB under /documents, written back after every
  // save (a stored file is replaced by a rename, or deleted), one write at a time.
  function mountDocuments(done) {
    const FS = Module.FS;
    FS.mkdir("/documents");
    FS.mount(Module.IDBFS || IDBFS, {}, "/documents");
    FS.syncfs(true, (err) => {
      if (err) console.warn("trillora: the stored documents could not be read", err);
      let syncing = false, again = false;
      const sync = () => {
        if (syncing) { again = true; return; }
        syncing = true;
        FS.syncfs(false, (e) => {
          syncing = false;
          if (e) console.warn("trillora: the documents could not be stored", e);
          Module.trilloraSyncs = (Module.trilloraSyncs || 0) + 1;
          if (again) { again = false; sync(); }
        });
      };
      const inDocuments = (p) => typeof p === "string" && p.startsWith("/documents/");
      // Every stored file is saved by a rename over the old one (or deleted).
      const rename = FS.rename, unlink = FS.unlink;
      FS.rename = (from, to) => { const r = rename(from, to); if (inDocuments(to)) sync(); return r; };
      FS.unlink = (path) => { const r = unlink(path); if (inDocuments(path)) sync(); return r; };
      Module.trilloraSyncDocuments = sync;
      done();
    });
    if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(() => {});
  }

  let later = [];
  const module = {
    canvas: document.getElementById("canvas"),
    print: (t) => console.log(t),
    printErr: (t) => console.warn(t),
    preRun: [function () {
      module.addRunDependency("trillora-documents");
      module.addRunDependency("trillora-content");
      mountDocuments(() => module.removeRunDependency("trillora-documents"));
      (async () => {
        // Offline, the service worker answers with the list it keeps.
        const list = await (await fetch("assets/index.json", {cache: "no-cache"})).json();
        await openCache(list.version);
        const suffix = imageSuffix();
        const first = [], rest = [];
        for (const e of list.files) {
          const picture = e.kind === "image";
          const wanted = picture ? (variantOf(e.path) === suffix || variantOf(e.path) === "") : e.first;
          (wanted ? first : rest).push(e);
        }
        first.sort((a, b) => pianoOrder(a.path) - pianoOrder(b.path));
        say("Loading…");
        await loadAll(first, 8);
        later = rest;
        module.trilloraContentMs = performance.now() - started;
        module.removeRunDependency("trillora-content");
      })().catch((e) => say("Trillora could not load: " + e.message));
    }],
  };
  module.trilloraStarted = () => {
    if (status) status.remove();
    // The rest in the background, a couple at a time, so the app stays smooth.
    loadAll(later, 2).then(() => { module.trilloraAllContentMs = performance.now() - started; });
    if (navigator.serviceWorker && location.protocol !== "file:")
      navigator.serviceWorker.register("sw.js").catch((e) => console.warn("trillora: no offline start", e));
  };
  return module;
})();
