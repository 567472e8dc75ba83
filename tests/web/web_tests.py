#!/usr/bin/python3
"""The web app in headless Chromium, served by the share service as a singer
would get it: the first run by touch against the headless host's frames,
stored documents across a reload, an offline start from the service worker,
a scale practised with the page's audio tapped, sharing end to end and live
pitch from a fake microphone.

    tests/web/web_tests.py --build BUILD --site SITE [--only NAME] [--keep DIR]

BUILD is a desktop build (its trillora-server and trillora-flow), SITE the
web app's site (platform/web/build.sh). Prints one line per test and
"N passed, M failed" at the end; exits non-zero when any failed."""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))

# The page draws with the headless host's rasteriser, fonts and shaping, so
# most frames match to the pixel; a line of text may still sit a pixel over
# (the wrap's arithmetic rounds a little differently in WebAssembly). At most
# this share of pixels may differ by more than the fuzz: a line or two of
# text, never a shape or a colour.
FRAME_FUZZ = "6%"
FRAME_TOLERANCE = 0.015


class Server:
    """trillora-server --web SITE on a free loopback port, on its own database."""

    def __init__(self, build, site, work):
        self.proc = subprocess.Popen(
            [os.path.join(build, "server", "trillora-server"), "--listen", "127.0.0.1:0", "--web", site,
             "--db", "sqlite:" + os.path.join(work, "share.db"), "--access-log", "off", "--wait-seconds", "1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.proc.stdout.readline()
        m = re.search(r"listening on [^:]+:(\d+)", line)
        if not m:
            raise RuntimeError("the share service did not start: " + line)
        self.url = "http://127.0.0.1:%s/" % m.group(1)

    def close(self):
        self.proc.terminate()
        self.proc.wait(10)


def display(width, height):
    """The start-up's display rule: content height, scale and offsets of the
    content area for a canvas of width x height device pixels."""
    w, h = max(width, 180), max(height, 320)
    content = (360 * h * 92) // (100 * w) if h >= 2 * w else (360 * h) // w
    content = max(content, 480)
    scale = min(w / 360, h / content)
    return content, scale, (w - 360 * scale) / 2, (h - content * scale) / 2


def to_css(width, height, x, y):
    _, scale, ox, oy = display(width, height)
    return ox + x * scale, oy + y * scale


def run_flow(build, flow, width, height, work, extra=()):
    """The headless host through a flow: its shots and the dumps' text positions."""
    shots = os.path.join(work, "shots-%dx%d" % (width, height))
    os.makedirs(shots, exist_ok=True)
    log = os.path.join(shots, "log.jsonl")
    shutil.rmtree(os.path.join(shots, "docs"), ignore_errors=True)  # a first run: no documents
    subprocess.run([os.path.join(build, "tools", "trillora-flow"), flow, "--window", "%dx%d" % (width, height),
                    "--shots", shots, "--log", log, "--data-dir", os.path.join(shots, "docs")] + list(extra),
                   check=True, stdout=subprocess.DEVNULL)
    dumps = []
    with open(log) as f:
        for line in f:
            record = json.loads(line)
            if record.get("ev") == "dump":
                dumps.append({t["text"]: (t["x"], t["y"]) for t in record["texts"]})
    return shots, dumps


def differing_share(a, b, diff):
    """Share of pixels that differ by more than FRAME_FUZZ (ImageMagick's compare)."""
    r = subprocess.run(["compare", "-metric", "AE", "-fuzz", FRAME_FUZZ, a, b, diff], capture_output=True, text=True)
    count = float(r.stderr.split()[0])
    out = subprocess.run(["identify", "-format", "%w %h", a], capture_output=True, text=True, check=True)
    w, h = map(int, out.stdout.split())
    return count / (w * h)


def open_app(browser, url, events=True):
    if events:
        browser.before_load("self.trilloraEvents = [];")
    browser.open(url)
    browser.wait_for("self.Module && Module.trilloraFirstFrameMs", 60, "the first frame")


def wait_still(browser, quiet=0.4, timeout=3):
    """Until the page has drawn no frame for `quiet` seconds: a slow machine
    finishes its animations before a screenshot is compared."""
    deadline = time.time() + timeout
    last, since = browser.evaluate("Module.trilloraFrames || 0"), time.time()
    while time.time() < deadline:
        time.sleep(0.05)
        now = browser.evaluate("Module.trilloraFrames || 0")
        if now != last:
            last, since = now, time.time()
        elif time.time() - since >= quiet:
            return


def scenes(browser):
    return [json.loads(e)["name"] for e in browser.evaluate("self.trilloraEvents || []")
            if json.loads(e).get("ev") == "scene"]


def wait_scene(browser, name, timeout=20):
    deadline = time.time() + timeout
    while time.time() < deadline:
        s = scenes(browser)
        if s and s[-1] == name:
            return
        time.sleep(0.1)
    raise AssertionError("scene %s never came (scenes: %s)" % (name, scenes(browser)))


# --- the tests ---------------------------------------------------------------

def first_run_by_touch(ctx, width, height):
    shots, dumps = run_flow(ctx.build, os.path.join(HERE, "first_run.flow"), width, height, ctx.work)
    steps = [("terms", 2.5, None), ("setup", 1.5, "get started!"), ("voice", 1.5, "MAN"), ("home", 4.0, "LOW")]
    with Browser(width, height) as b:
        open_app(b, ctx.server.url)
        for i, (shot, wait, tap) in enumerate(steps):
            if tap:
                x, y = dumps[i - 1][tap]
                b.touch(*to_css(width, height, x, y))
            time.sleep(wait)
            wait_still(b)
            page = b.screenshot(os.path.join(ctx.work, "page-%dx%d-%s.png" % (width, height, shot)))
            share = differing_share(page, os.path.join(shots, shot + ".png"),
                                    os.path.join(ctx.work, "diff-%dx%d-%s.png" % (width, height, shot)))
            assert share <= FRAME_TOLERANCE, "%s at %dx%d: %.2f %% of the pixels differ from the headless frame" % (
                shot, width, height, 100 * share)
        wait_scene(b, "scenesplash")


def replay(browser, dumps, steps, width, height):
    """Taps by the headless dumps: each step is (dump index, text or (x, y), seconds to wait after)."""
    for dump, target, wait in steps:
        x, y = target if isinstance(target, tuple) else dumps[dump][target]
        browser.touch(*to_css(width, height, x, y))
        time.sleep(wait)


def first_run_to(voice, menu):
    """The replayed first run of a man with this voice, on to a home screen menu past its help."""
    return [(0, "get started!", 1.5), (1, "MAN", 1.5), (2, voice, 4.0), (3, "GOT IT!", 1.0), (4, menu, 1.5),
            (5, "GOT IT!", 1.0)]


FIRST_RUN_TO_CREATOR = first_run_to("LOW", "CREATE SCALE")


def read_document(browser, name):
    return browser.evaluate("(() => { try { return new TextDecoder().decode(Module.FS.readFile('/documents/%s')); }"
                            " catch (e) { return null; } })()" % name)


def custom_scale_survives_reload(ctx):
    width, height = 360, 640
    shots, dumps = run_flow(ctx.build, os.path.join(HERE, "custom_scale.flow"), width, height, ctx.work)
    with Browser(width, height) as b:
        open_app(b, ctx.server.url)
        time.sleep(2.5)
        replay(b, dumps, FIRST_RUN_TO_CREATOR + [(6, (15, 545), 0.4), (6, "INSERT REST", 0.4), (6, "SAVE", 0.6)],
               width, height)
        b.wait_for("document.activeElement && document.activeElement.id === 'trillora-text'", 5,
                   "the name field's keyboard")
        b.type_text("web scale")
        b.key("Enter", key_code=13)
        # Kept in IndexedDB right after the save: a tab closed now keeps it.
        saved = b.wait_for("(%s).then(t => t && t.includes('web scale') ? t : null)" %
                           stored_in_indexeddb_js("customscales.json"), 5, "the scale in IndexedDB")
        assert '"pattern":[0,-1]' in saved, saved
        time.sleep(2.5)
        wait_still(b)
        page = b.screenshot(os.path.join(ctx.work, "page-picker.png"))
        share = differing_share(page, os.path.join(shots, "picker.png"), os.path.join(ctx.work, "diff-picker.png"))
        assert share <= FRAME_TOLERANCE, "the picker on the new scale: %.2f %% differ" % (100 * share)
        b.evaluate("self.trilloraEvents = []; 0")
        b.call("Page.reload")
        b.wait_for("self.Module && Module.trilloraFirstFrameMs", 60, "the first frame after the reload")
        assert "web scale" in (read_document(b, "customscales.json") or ""), "the scale is gone after the reload"
        # A known singer: straight to the home screen, and the library holds the scale.
        wait_scene(b, "scenesplash")


def stored_in_indexeddb_js(name):
    return """new Promise((done) => {
      const open = indexedDB.open('/documents');
      open.onerror = () => done(null);
      open.onsuccess = () => {
        try {
          const get = open.result.transaction('FILE_DATA').objectStore('FILE_DATA').get('/documents/%s');
          get.onsuccess = () => done(get.result ? new TextDecoder().decode(get.result.contents) : null);
          get.onerror = () => done(null);
        } catch (e) { done(null); }
      };
    })""" % name


def starts_offline_from_the_service_worker(ctx):
    with Browser(360, 640) as b:
        open_app(b, ctx.server.url)
        b.wait_for("navigator.serviceWorker.controller || navigator.serviceWorker.ready.then(r => !!r.active)", 30,
                   "the service worker")
        b.wait_for("Module.trilloraAllContentMs", 60, "all the content in the cache")
        b.set_offline(True)
        b.evaluate("self.trilloraEvents = []; 0")
        b.call("Page.reload")
        b.wait_for("self.Module && Module.trilloraFirstFrameMs", 60, "the first frame offline")
        wait_scene(b, "scenedisclaimer")
        b.set_offline(False)


# A tap on the page's audio graph: everything the app's processor sends out,
# block by block, with when each block is heard.
TAP_AUDIO = """(() => {
  const a = Module.trilloraAudio;
  const tap = a.ctx.createScriptProcessor(1024, 2, 2);
  self.trilloraTap = {blocks: [], rate: a.ctx.sampleRate};
  tap.onaudioprocess = (e) => {
    trilloraTap.blocks.push({t: e.playbackTime, d: new Float32Array(e.inputBuffer.getChannelData(0))});
  };
  a.node.connect(tap);
  tap.connect(a.ctx.destination);
  return true;
})()"""

# Where each note landed in the tapped output, in frames from the tap's first
# block. The mix is the sum of the notes' samples, so note by note, the notes
# found so far are taken out of the tap (each with the gain that fits it
# best), and the next note starts at the first frame of what is left that
# rises above the noise: to the frame, however the notes overlap. Plays:
# [[sample path, due ms], ...].
TAP_LANDINGS = """((plays) => {
  const blocks = trilloraTap.blocks, rate = trilloraTap.rate;
  const n = blocks.reduce((s, b) => s + b.d.length, 0), x = new Float32Array(n);
  let at = 0;
  for (const b of blocks) { x.set(b.d, at); at += b.d.length; }
  // Blocks dropped would show as fewer frames than the context's time passed.
  const span = (blocks[blocks.length - 1].t - blocks[0].t) * rate;
  const gaps = Math.max(0, Math.round((span - (n - blocks[blocks.length - 1].d.length)) / 1024) - 2);
  const samples = {};
  const sample = (path) => {
    if (samples[path]) return samples[path];
    const bytes = Module.FS.readFile('/assets/' + path), v = new DataView(bytes.buffer, bytes.byteOffset);
    const out = new Float32Array((bytes.length - 44) >> 1);
    for (let i = 0; i < out.length; ++i) out[i] = v.getInt16(44 + 2 * i, true) / 32768;
    return (samples[path] = out);
  };
  const residual = Float32Array.from(x);
  const landed = [];
  let first = -1;
  for (let k = 0; k < plays.length; ++k) {
    const s = sample(plays[k][0]);
    const from = k === 0 ? 0 : Math.max(0, Math.round(first + (plays[k][1] - plays[0][1]) * rate / 1000) - 2400);
    let peak = 0;
    for (let i = 0; i < 480; ++i) peak = Math.max(peak, Math.abs(s[i]));
    let i = from;
    while (i < n && Math.abs(residual[i]) < 0.05 * peak) ++i;
    // Back to where the rise began: the sample's own first frames are small.
    let lead = 0;
    while (lead < 480 && Math.abs(s[lead]) < 0.05 * peak) ++lead;
    const start = i - lead;
    landed.push(start);
    if (k === 0) first = start;
    let ss = 0, rs = 0;
    for (let j = 0; j < 4800 && start + j < n; ++j) { ss += s[j] * s[j]; rs += residual[start + j] * s[j]; }
    const gain = ss > 0 ? rs / ss : 0;
    for (let j = 0; j < s.length && start + j < n; ++j) residual[start + j] -= gain * s[j];
  }
  return {landed: landed, gaps: gaps};
})"""


def notes_land_on_their_grid(ctx):
    width, height = 360, 640
    _, dumps = run_flow(ctx.build, os.path.join(HERE, "scale_preview.flow"), width, height, ctx.work)
    with Browser(width, height) as b:
        open_app(b, ctx.server.url)
        time.sleep(2.5)
        replay(b, dumps, first_run_to("AVERAGE", "SCALES"), width, height)
        b.wait_for("Module.trilloraAudio.ctx.state === 'running'", 10, "the audio context to run after a touch")
        b.evaluate(TAP_AUDIO)
        b.evaluate("self.trilloraEvents = []; 0")
        replay(b, dumps, [(6, "PREVIEW", 4.0)], width, height)
        plays = [json.loads(e) for e in b.evaluate("self.trilloraEvents")]
        notes = [[p["sample"], p["due"]] for p in plays
                 if p.get("ev") == "play" and re.fullmatch(r"sound/\d+\.wav", p["sample"])]
        assert len(notes) >= 8, "the preview played %d notes" % len(notes)
        heard = b.evaluate("%s(%s)" % (TAP_LANDINGS, json.dumps(notes)))
        rate = b.evaluate("Module.trilloraAudio.ctx.sampleRate")
    assert heard["gaps"] == 0, "the tap lost blocks: %d gaps" % heard["gaps"]
    landed = heard["landed"]
    # Every note where its due time puts it, counted from the first: within a render quantum.
    worst = 0
    for k in range(1, len(notes)):
        off = (landed[k] - landed[0]) - (notes[k][1] - notes[0][1]) * rate / 1000
        assert abs(off) <= 128, "note %d lands %.0f frames off its grid (landed %s)" % (k, off, landed)
        worst = max(worst, abs(off))
    print("  %d notes, the worst %.0f frames off its grid" % (len(notes), worst))


def clipboard_texts(browser):
    return [json.loads(e)["text"] for e in browser.evaluate("self.trilloraEvents || []")
            if json.loads(e).get("ev") == "clipboard"]


def type_into_field(browser, text):
    browser.wait_for("document.activeElement && document.activeElement.id === 'trillora-text'", 5,
                     "the text field's keyboard")
    browser.type_text(text)
    browser.key("Enter", key_code=13)


def share_gives_and_receives(ctx):
    """One singer gives a custom scale through the serving share service;
    another, in a browser of their own, receives it by its code."""
    width, height = 360, 640
    flows = ["--set", "shareservice=" + ctx.server.url.rstrip("/")]
    _, made = run_flow(ctx.build, os.path.join(HERE, "custom_scale.flow"), width, height, ctx.work)
    _, give = run_flow(ctx.build, os.path.join(HERE, "share_give.flow"), width, height, ctx.work, flows)
    _, receive = run_flow(ctx.build, os.path.join(HERE, "share_receive.flow"), width, height, ctx.work, flows)
    with Browser(width, height) as b:
        open_app(b, ctx.server.url)
        time.sleep(2.5)
        replay(b, made, FIRST_RUN_TO_CREATOR + [(6, (15, 545), 0.4), (6, "INSERT REST", 0.4), (6, "SAVE", 0.6)],
               width, height)
        type_into_field(b, "web share")
        time.sleep(3.0)
        replay(b, give, [(0, "GOT IT!", 1.0)], width, height)
        b.evaluate("history.back(); 0")  # the browser's back gesture: the app's back key, the page stays
        time.sleep(1.5)
        replay(b, give, [(2, "SHARING CENTER", 1.5), (3, "GIVE >>", 1.0), (4, "ADD SELECTED SCALES", 0.8)],
               width, height)
        type_into_field(b, "web shared")
        codes = b.wait_for("(self.trilloraEvents || []).filter(e => JSON.parse(e).ev === 'clipboard').length", 15,
                           "a share code") and clipboard_texts(b)
    code = codes[-1]
    assert re.fullmatch(r"[23456789ABCDEFGHJKMNPQRSTUVWXYZ]{10}", code), code
    with Browser(width, height) as b:
        open_app(b, ctx.server.url)
        time.sleep(2.5)
        replay(b, made, FIRST_RUN_TO_CREATOR[:4], width, height)
        replay(b, receive, [(0, "SHARING CENTER", 1.5), (1, "<< RECEIVE", 0.6)], width, height)
        type_into_field(b, code)
        b.wait_for("(self.trilloraEvents || []).some(e => JSON.parse(e).ev === 'alert' && "
                   "JSON.stringify(JSON.parse(e)).includes('Are You Sure?'))", 15, "the download's question")
        time.sleep(0.5)
        b.touch(*to_css(width, height, 113, 392))  # YES
        b.wait_for("(() => { try { return new TextDecoder().decode(Module.FS.readFile('/documents/customscales.json'))"
                   ".includes('web share'); } catch (e) { return false; } })()", 15, "the received scale stored")


def range_sung_into_the_microphone(ctx):
    """The setup's range test hears a sung F3 and C6 through getUserMedia
    (Chromium's fake microphone plays the test singer's file) and the pitch
    tracker in WebAssembly reads them as those keys."""
    width, height = 360, 640
    mic = os.path.join(ctx.work, "sung.wav")
    subprocess.run([os.path.join(ctx.build, "tests", "web", "web_sung_mic"), mic], check=True)
    _, dumps = run_flow(ctx.build, os.path.join(HERE, "first_run.flow"), width, height, ctx.work)
    fake_mic = ["--use-fake-ui-for-media-stream", "--use-fake-device-for-media-stream",
                "--use-file-for-fake-audio-capture=" + mic]
    with Browser(width, height, extra_args=fake_mic) as b:
        open_app(b, ctx.server.url)
        time.sleep(2.5)
        replay(b, dumps, [(0, "get started!", 1.5), (1, "WOMAN", 1.5), (2, "SING MY RANGE", 0)], width, height)
        record = b.wait_for("(self.trilloraEvents || []).map(e => JSON.parse(e)).filter(e => e.ev === 'range')"
                            ".map(e => JSON.stringify(e))[0]", 20, "the range test's result")
    result = json.loads(record)
    assert (result["lowest"], result["highest"]) == (33, 64), "heard %s, sung F3 (33) to C6 (64)" % record


TESTS = [
    ("live pitch: a sung range read from the fake microphone", range_sung_into_the_microphone),
    ("give and receive through the serving share service", share_gives_and_receives),
    ("a scale played: every note onset on its grid within a render quantum", notes_land_on_their_grid),
    ("a custom scale saved, the page reloaded, still there", custom_scale_survives_reload),
    ("an offline reload starts from the service worker", starts_offline_from_the_service_worker),
    ("first run by touch at 360x640", lambda ctx: first_run_by_touch(ctx, 360, 640)),
    ("first run by touch at 768x1024", lambda ctx: first_run_by_touch(ctx, 768, 1024)),
]


class Context:
    pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--site", required=True)
    parser.add_argument("--only", default="")
    parser.add_argument("--keep", default="")
    args = parser.parse_args()
    ctx = Context()
    ctx.build = os.path.abspath(args.build)
    ctx.work = args.keep or tempfile.mkdtemp(prefix="trillora-web-tests-")
    os.makedirs(ctx.work, exist_ok=True)
    ctx.server = Server(ctx.build, os.path.abspath(args.site), ctx.work)
    passed = failed = 0
    try:
        for name, test in TESTS:
            if args.only and args.only not in name:
                continue
            started = time.time()
            try:
                test(ctx)
                passed += 1
                print("PASS %s (%.1f s)" % (name, time.time() - started), flush=True)
            except Exception as e:  # a failure is reported and the others run on
                failed += 1
                print("FAIL %s: %s" % (name, e), flush=True)
                traceback.print_exc()
    finally:
        ctx.server.close()
        if not args.keep:
            shutil.rmtree(ctx.work, ignore_errors=True)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
