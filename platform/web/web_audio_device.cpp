#include "platform/web/web_audio_device.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

extern "C" {
// The script processor's call into the device: renders a block, returns its samples.
EMSCRIPTEN_KEEPALIVE float* trillora_audio_block(trillora::WebAudioDevice* d, int frames) {
  return d->renderBlock(frames);
}
}

namespace trillora {

namespace {

// The context and its processor live on Module.trilloraAudio; the sample
// rate the browser granted is returned (0 without Web Audio).
EM_JS(int, web_audio_open, (void* device, int rate, int blockFrames), {
  const Ctx = self.AudioContext || self.webkitAudioContext;
  if (!Ctx) return 0;
  let ctx;
  try {
    ctx = new Ctx({sampleRate: rate, latencyHint: "interactive"});
  } catch (e) {
    ctx = new Ctx();
  }
  const node = ctx.createScriptProcessor(blockFrames, 0, 2);
  node.onaudioprocess = (e) => {
    const out = e.outputBuffer, n = out.length;
    const p = Module._trillora_audio_block(device, n) >> 2;
    const l = out.getChannelData(0), r = out.getChannelData(1);
    for (let i = 0; i < n; ++i) {
      l[i] = HEAPF32[p + 2 * i];
      r[i] = HEAPF32[p + 2 * i + 1];
    }
  };
  node.connect(ctx.destination);
  Module.trilloraAudio = {ctx: ctx, node: node};
  return ctx.sampleRate;
});

EM_JS(void, web_audio_close, (), {
  const a = Module.trilloraAudio;
  if (!a) return;
  a.node.onaudioprocess = null;
  a.node.disconnect();
  a.ctx.close();
  Module.trilloraAudio = null;
});

EM_JS(void, web_audio_resume, (), {
  const a = Module.trilloraAudio;
  if (a && a.ctx.state !== "running") a.ctx.resume().catch(() => {});
});

EM_JS(void, web_audio_suspend, (), {
  const a = Module.trilloraAudio;
  if (a && a.ctx.state === "running") a.ctx.suspend().catch(() => {});
});

EM_JS(int, web_audio_running, (), {
  const a = Module.trilloraAudio;
  return a && a.ctx.state === "running" ? 1 : 0;
});

// What the page reports of its output path, ms.
EM_JS(double, web_audio_reported_latency_ms, (), {
  const ctx = Module.trilloraAudio.ctx;
  return 1000 * ((ctx.baseLatency || 0) + (ctx.outputLatency || 0));
});

}  // namespace

WebAudioDevice::WebAudioDevice(std::function<double()> appClock, std::function<void(const nlohmann::json&)> eventSink)
    : appClock_(std::move(appClock)), sink_(std::move(eventSink)) {}

WebAudioDevice::~WebAudioDevice() { stop(); }

void WebAudioDevice::start(AudioRenderer& renderer) {
  if (renderer_) return;
  renderer_ = &renderer;
  const int granted = web_audio_open(this, kRate, kBlockFrames);
  rate_ = granted > 0 ? granted : kRate;
  clock_ = CallbackClock(rate_);
  block_.assign(size_t(2 * kBlockFrames), 0.0f);
  // Two blocks rendered ahead of the one heard, a 60 Hz frame, a margin.
  latencyMs_ = std::ceil(2.0 * kBlockFrames * 1000.0 / rate_ + 1000.0 / 60.0 + 10.0);
}

void WebAudioDevice::stop() {
  if (!renderer_) return;
  web_audio_close();
  renderer_ = nullptr;
}

void WebAudioDevice::resume() {
  if (renderer_) web_audio_resume();
}

void WebAudioDevice::suspend() {
  if (renderer_) web_audio_suspend();
}

bool WebAudioDevice::running() const { return renderer_ && web_audio_running(); }

float* WebAudioDevice::renderBlock(int frames) {
  if (size_t(2 * frames) > block_.size()) block_.resize(size_t(2 * frames));  // a browser's other block size, once
  if (!renderer_) {
    std::fill(block_.begin(), block_.end(), 0.0f);
    return block_.data();
  }
  // Timed by the page's clock as it asks; the loop smooths the main
  // thread's jitter out of the times.
  clock_.update(emscripten_get_now(), frames_, frames);
  renderer_->render(block_.data(), frames);
  frames_ += frames;
  if (!reported_ && sink_) {
    reported_ = true;
    sink_({{"ev", "audio"}, {"latency_ms", latencyMs_}, {"rate", rate_}, {"buffer", frames}, {"device", true},
           {"output_latency_ms", web_audio_reported_latency_ms()}});
  }
  return block_.data();
}

int64_t WebAudioDevice::frameForAppTime(double appMs) {
  double frame;
  if (clock_.valid() && running()) {
    const CallbackClock::Estimate e = clock_.estimate();
    const double page = emscripten_get_now() + (appMs - appClock_());
    frame = double(e.frame) + (page - e.timeMs) * e.framesPerMs;
  } else {
    // Nothing heard yet, or the context stands still: the next block.
    frame = double(frames_);
  }
  return forward_(appMs, std::llround(frame + latencyMs_ * rate_ / 1000.0));
}

}  // namespace trillora
