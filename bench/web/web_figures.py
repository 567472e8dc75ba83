#!/usr/bin/python3
"""Figures of the web app as a singer's phone would meet it, measured in
headless Chromium against trillora-server --web on loopback, from a cold
cache (a fresh profile):

  - the wasm and the site, in bytes as stored and as sent (gzip);
  - what was transferred before the first frame, and in the whole first
    session (all the content loaded), and the time to the first frame;
  - frames drawn per second on a still screen (the goal is none);
  - the audio output latency the page reports (baseLatency + outputLatency);
  - the tab's memory at the home screen (the JavaScript heap and the
    WebAssembly memory).

    bench/web/web_figures.py --build BUILD --site SITE [--runs N]
"""

import argparse
import gzip
import json
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "web"))
from browser import Browser  # noqa: E402
import web_tests  # noqa: E402

TRANSFERRED = """(() => {
  const nav = performance.getEntriesByType('navigation')[0];
  // What came through the service worker says 0 transferred: its body counts.
  const until = (t) => performance.getEntriesByType('resource').filter(r => r.responseEnd <= t)
                         .reduce((s, r) => s + (r.transferSize || r.encodedBodySize), nav.transferSize);
  return {first: until(Module.trilloraFirstFrameMs), all: until(Infinity), firstMs: Module.trilloraFirstFrameMs};
})()"""


def site_sizes(site):
    stored = sent = 0
    for dirpath, _, names in os.walk(site):
        for name in names:
            if name.endswith(".gz"):
                continue
            path = os.path.join(dirpath, name)
            size = os.path.getsize(path)
            stored += size
            sent += os.path.getsize(path + ".gz") if os.path.exists(path + ".gz") else size
    return stored, sent


def one_visit(url):
    with Browser(360, 640) as b:
        # Every file of the first session counted (the browser keeps 250 by default).
        b.before_load("performance.setResourceTimingBufferSize(10000);")
        web_tests.open_app(b, url)
        b.wait_for("Module.trilloraAllContentMs", 120, "all the content")
        t = b.evaluate(TRANSFERRED)
        # A still screen: the terms screen once its fade is over.
        time.sleep(1.0)
        before = b.evaluate("Module.trilloraFrames")
        time.sleep(5.0)
        still_fps = (b.evaluate("Module.trilloraFrames") - before) / 5.0
        b.touch(180, 300)  # the first touch lets the audio run
        b.wait_for("Module.trilloraAudio.ctx.state === 'running'", 10, "the audio context")
        time.sleep(0.5)
        latency = b.evaluate("1000 * ((Module.trilloraAudio.ctx.baseLatency || 0) + "
                             "(Module.trilloraAudio.ctx.outputLatency || 0))")
        b.call("Performance.enable")
        metrics = {m["name"]: m["value"] for m in b.call("Performance.getMetrics")["metrics"]}
        wasm = b.evaluate("HEAPU8.length")
        return {"first_frame_ms": t["firstMs"], "before_first_frame_bytes": t["first"], "first_session_bytes": t["all"],
                "still_fps": still_fps, "audio_latency_ms": latency, "js_heap_bytes": metrics.get("JSHeapUsedSize", 0),
                "wasm_memory_bytes": wasm}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--site", required=True)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="trillora-web-figures-")
    server = web_tests.Server(os.path.abspath(args.build), os.path.abspath(args.site), work)
    try:
        wasm = os.path.join(args.site, "app.wasm")
        stored, sent = site_sizes(args.site)
        visits = [one_visit(server.url) for _ in range(args.runs)]
    finally:
        server.close()
    median = {k: statistics.median(v[k] for v in visits) for k in visits[0]}
    mb = lambda b: "%.2f MB" % (b / 1e6)
    print("wasm: %s stored, %s sent (gzip)" % (mb(os.path.getsize(wasm)), mb(os.path.getsize(wasm + ".gz"))))
    print("site: %s stored, %s sent" % (mb(stored), mb(sent)))
    print("median of %d cold visits on loopback, 360x640:" % args.runs)
    print("  first frame after %.0f ms, %s transferred before it" % (median["first_frame_ms"],
                                                                    mb(median["before_first_frame_bytes"])))
    print("  whole first session: %s transferred" % mb(median["first_session_bytes"]))
    print("  still screen: %.1f frames/s" % median["still_fps"])
    print("  audio output latency (baseLatency + outputLatency): %.1f ms" % median["audio_latency_ms"])
    print("  memory at the terms screen: JS heap %s, WebAssembly memory %s" % (mb(median["js_heap_bytes"]),
                                                                            mb(median["wasm_memory_bytes"])))
    print(json.dumps(median))


if __name__ == "__main__":
    main()
