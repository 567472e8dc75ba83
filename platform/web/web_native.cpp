/*
 * Carries input and requests between the app and the browser page, with the JavaScript written
 * inline through EM_JS. Inward, an invisible DOM input made by the constructor turns browser
 * events into calls of the two exported C functions, which go through typed() and editKey() to the
 * keyboard if a field has the focus. Outward, the platform overrides convert their arguments and
 * hand them to small JavaScript functions. State on the JavaScript side, the input element and the
 * wake lock, is kept on Module.
 */
#include "platform/web/web_native.h"

#include <emscripten.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

using trillora::WebNative;

extern "C" {
// The page frees the text as soon as this returns; typed() takes a std::string, so the characters
// are copied first.
EMSCRIPTEN_KEEPALIVE void trillora_native_typed(WebNative* n, const char* text) { n->typed(text); }
EMSCRIPTEN_KEEPALIVE void trillora_native_edit(WebNative* n, int key) { n->editKey(key); }
}

namespace trillora {

namespace {

// "Android", "iPhone OS" (an iPad asking for the desktop site too), or the web.
EM_JS(char*, web_platform_name, (), {
  const ua = navigator.userAgent || "";
  let name = "Web";
  if (/Android/.test(ua)) name = "Android";
  else if (/iPhone|iPad|iPod/.test(ua) || (/Macintosh/.test(ua) && navigator.maxTouchPoints > 1)) name = "iPhone OS";
  return stringToNewUTF8(name);
});

// The <input> over the field. Its text is ours: every change is taken out of
// it at once and handed to the field.
EM_JS(void, web_text_install, (WebNative* native, int backspace, int del, int left, int right, int home, int end,
                               int submit), {
  const input = document.createElement("input");
  input.id = "trillora-text";
  input.type = "text";
  input.autocomplete = "off";
  input.setAttribute("autocapitalize", "off");
  input.setAttribute("autocorrect", "off");
  input.spellcheck = false;
  input.style.cssText = "position:fixed;opacity:0;border:0;padding:0;margin:0;background:transparent;" +
                        "color:transparent;caret-color:transparent;font-size:16px;left:-1000px;top:0;width:10px;height:10px";
  document.body.appendChild(input);
  const typed = (text) => {
    if (!text) return;
    const p = stringToNewUTF8(text);
    Module._trillora_native_typed(native, p);
    _free(p);
  };
  const edit = (k) => Module._trillora_native_edit(native, k);
  let composing = false;
  input.addEventListener("compositionstart", () => { composing = true; });
  input.addEventListener("compositionend", (e) => {
    composing = false;
    typed(e.data);
    input.value = "";
  });
  input.addEventListener("beforeinput", (e) => {
    if (composing || e.isComposing) return;
    switch (e.inputType) {
      case "insertText":
      case "insertReplacementText":
      case "insertFromPaste":
      case "insertFromDrop":
        // Plain typing carries its text in e.data; where that is null, as a paste or drop may have
        // it, the text is read from dataTransfer.
        typed(e.data != null ? e.data : (e.dataTransfer ? e.dataTransfer.getData("text/plain") : ""));
        break;
      case "deleteContentBackward": edit(backspace); break;
      case "deleteContentForward": edit(del); break;
      case "insertLineBreak":
      case "insertParagraph": edit(submit); break;
      // Other edits are left to the browser; the input listener below then empties the element, so
      // they do not reach the field.
      default: return;
    }
    e.preventDefault();
  });
  input.addEventListener("input", () => { if (!composing) input.value = ""; });
  input.addEventListener("keydown", (e) => {
    const keys = {ArrowLeft: left, ArrowRight: right, Home: home, End: end, Enter: submit};
    if (e.key in keys) {
      // Cancelling the keydown stops the browser's own action, so an Enter handled here does not
      // come back through beforeinput and submit twice.
      e.preventDefault();
      edit(keys[e.key]);
    } else if (e.key === "Backspace" && input.value === "") {
      // An empty input has nothing to delete, so the deletion may not be announced through
      // beforeinput. The key itself is used, and cancelled so that it counts once.
      e.preventDefault();
      edit(backspace);
    } else if (e.key === "Delete" && input.value === "") {
      e.preventDefault();
      edit(del);
    }
  });
  Module.trilloraText = input;
});

// x and y count from the canvas corner in CSS pixels; adding the canvas rectangle gives the window
// position a fixed element needs. The size is at least 10 by 10, and preventScroll keeps the
// browser from moving the page to the input.
EM_JS(void, web_text_focus, (double x, double y, double w, double h), {
  const input = Module.trilloraText, r = Module.canvas.getBoundingClientRect();
  input.style.left = (r.left + x) + "px";
  input.style.top = (r.top + y) + "px";
  input.style.width = Math.max(10, w) + "px";
  input.style.height = Math.max(10, h) + "px";
  input.value = "";
  input.focus({preventScroll: true});
});

// Returns quietly if the input was not installed yet. Moving it off the left edge keeps the
// invisible element from taking taps meant for the canvas.
EM_JS(void, web_text_blur, (), {
  const input = Module.trilloraText;
  if (!input) return;
  input.blur();
  input.style.left = "-1000px";
});

// UTF8ToString makes a JavaScript copy, so the text is still there when writeText fails later and
// the fallback runs.
EM_JS(void, web_clipboard_set, (const char* text), {
  const t = UTF8ToString(text);
  const fallback = () => {
    const area = document.createElement("textarea");
    area.value = t;
    area.style.cssText = "position:fixed;opacity:0;left:-1000px";
    document.body.appendChild(area);
    area.select();
    try { document.execCommand("copy"); } catch (e) {}
    area.remove();
  };
  if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(t).catch(fallback);
  else fallback();
});

// A mail link goes to the mail app in this tab's stead; anything else opens in a new tab.
EM_JS(int, web_open_url, (const char* url), {
  const u = UTF8ToString(url);
  try {
    if (/^mailto:/i.test(u)) {
      self.location.href = u;
      return 1;
    }
    // With "noopener" open() returns null even when the tab opens, so w says nothing about
    // success; 0 is returned only for a thrown exception.
    const w = self.open(u, "_blank", "noopener");
    return 1;
  } catch (e) {
    return 0;
  }
});

// The browser's save path: the file's bytes as a download under its name.
EM_JS(int, web_save_file, (const char* name, const char* type, const uint8_t* bytes, int size), {
  try {
    // slice() copies the bytes out of the program's memory, so the caller may free them while the
    // download is still running.
    const blob = new Blob([HEAPU8.slice(bytes, bytes + size)], {type: UTF8ToString(type)});
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = UTF8ToString(name);
    document.body.appendChild(link);
    link.click();
    link.remove();
    // The click only begins the download, so the URL has to stay valid for a while; it is released
    // after ten seconds.
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    return 1;
  } catch (e) {
    return 0;
  }
});

EM_JS(void, web_vibrate, (int ms), {
  if (navigator.vibrate) navigator.vibrate(ms);
});

// Held while wanted; the browser lets it go when the page hides, so it is
// asked for again when the page shows.
EM_JS(void, web_keep_awake, (int on), {
  const w = Module.trilloraWakeLock || (Module.trilloraWakeLock = {on: false, sentinel: null});
  w.on = !!on;
  const ask = () => {
    if (!w.on || w.sentinel || !navigator.wakeLock || document.visibilityState !== "visible") return;
    navigator.wakeLock.request("screen").then((s) => {
      w.sentinel = s;
      s.addEventListener("release", () => { w.sentinel = null; });
      if (!w.on) s.release();
    }).catch(() => {});
  };
  if (!w.listening) {
    // The flag keeps repeated calls from adding a second visibility listener.
    w.listening = true;
    document.addEventListener("visibilitychange", ask);
  }
  if (w.on) ask();
  else if (w.sentinel) { w.sentinel.release(); w.sentinel = null; }
});

// Loading the bare path drops the query and fragment, and replace() leaves no history entry to go
// back to.
EM_JS(void, web_restart, (), {
  self.location.replace(self.location.pathname);
});

// Runs while the base class is being built, before WebNative's own members exist, so it works from
// the options alone.
DeviceFacts webFacts(const WebNativeOptions& o) {
  DeviceFacts f;
  f.identifier = loadOrCreateDeviceId(o.documentsDir / kDeviceIdFile);
  // The string is allocated by stringToNewUTF8 and belongs to the caller, hence the free() below.
  char* name = web_platform_name();
  f.platformName = name;
  free(name);
  f.targetStore = o.targetStore;
  f.simulator = false;
  return f;
}

}  // namespace

WebNative::WebNative(Runtime& rt, WebNativeOptions options) : Native(rt, webFacts(options)) {
  using K = Keyboard::EditKey;
  // The key codes are passed in as numbers so the script needs no copy of the enum; they come back
  // unchanged to editKey(), which casts them.
  web_text_install(this, int(K::Backspace), int(K::Delete), int(K::Left), int(K::Right), int(K::Home), int(K::End),
                   int(K::Submit));
}

WebNative::~WebNative() { web_text_blur(); }

// Text arriving with no field focused is dropped, but a frame is still asked for, and the page is
// woken if it has set a wake function.
void WebNative::typed(const std::string& utf8) {
  if (keyboard().focused()) keyboard().typeChunk(utf8);
  rt_.markDirty();
  EM_ASM({ if (Module.trilloraWake) Module.trilloraWake(); });
}

void WebNative::editKey(int key) {
  if (keyboard().focused()) keyboard().key(static_cast<Keyboard::EditKey>(key));
  rt_.markDirty();
  EM_ASM({ if (Module.trilloraWake) Module.trilloraWake(); });
}

void WebNative::platformStartTextInput(const TextField& field) {
  // The field's box in CSS pixels of the canvas.
  const DisplayConfig& c = rt_.display();
  const auto b = field.contentBounds();
  const double dpr = EM_ASM_DOUBLE({ return self.devicePixelRatio || 1; });
  // Units times scale plus offset gives device pixels, and dividing by dpr gives CSS pixels. With
  // offset 30, xMin 100, scale 3 and dpr 3 the left edge is (30 + 300) / 3 = 110.
  web_text_focus((c.offsetX + b.xMin * c.scale) / dpr, (c.offsetY + b.yMin * c.scale) / dpr,
                 (b.xMax - b.xMin) * c.scale / dpr, (b.yMax - b.yMin) * c.scale / dpr);
}

void WebNative::platformStopTextInput() { web_text_blur(); }

void WebNative::platformSetClipboard(const std::string& text) {
  // Kept because platformClipboard() has to answer at once, while the browser reads its clipboard
  // asynchronously.
  clipboard_ = text;
  web_clipboard_set(text.c_str());
}

bool WebNative::platformOpenUrl(const std::string& url) { return web_open_url(url.c_str()) != 0; }

bool WebNative::platformShareFile(const std::string& path, const std::string& mimeType) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // The whole file is held in memory for the call, and its size is passed as an int. Only the last
  // part of the path becomes the download's name.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string name = std::filesystem::path(path).filename().string();
  return web_save_file(name.c_str(), mimeType.c_str(), reinterpret_cast<const uint8_t*>(bytes.data()),
                       int(bytes.size())) != 0;
}

void WebNative::platformVibrate(bool shortImpact) { web_vibrate(shortImpact ? 10 : 400); }

void WebNative::platformKeepAwake(bool on) { web_keep_awake(on ? 1 : 0); }

void WebNative::platformExit() { web_restart(); }

}  // namespace trillora
