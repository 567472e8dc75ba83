#include "platform/web/web_audio_device.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

extern "C" {
// The script processor's call into the device: renders a block, returns its samples.
EMSCRIPTEN_KEEPALIVE float* trillora_audio_block(trillora::WebAudioDevice* d, int frames, double playbackTime) {
  return d->renderBlock(frames, playbackTime);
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
    const p = Module._trillora_audio_block(device, n, e.playbackTime) >> 2;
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

// Context time (s) less page time (s) now: what is heard at page time p is
// at context time p + this.
EM_JS(double, web_audio_context_offset, (), {
  const ctx = Module.trilloraAudio.ctx;
  if (ctx.getOutputTimestamp) {
    const ts = ctx.getOutputTimestamp();
    if (ts.performanceTime > 0) return ts.contextTime - ts.performanceTime / 1000;
  }
  return ctx.currentTime - performance.now() / 1000;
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

float* WebAudioDevice::renderBlock(int frames, double playbackTime) {
  if (size_t(2 * frames) > block_.size()) block_.resize(size_t(2 * frames));  // a browser's other block size, once
  if (!renderer_) {
    std::fill(block_.begin(), block_.end(), 0.0f);
    return block_.data();
  }
  // The blocks follow each other without a gap; a jump (a stall, a resumed
  // context) starts the count anew.
  const double expected = blockTime_ + double(frames_ - blockFrame_) / rate_;
  if (blockTime_ < 0 || std::abs(playbackTime - expected) > 0.5 * frames / double(rate_)) {
    blockFrame_ = frames_;
    blockTime_ = playbackTime;
  }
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
  if (blockTime_ >= 0 && running()) {
    // The two clocks run together; the offset's reading jitters by a render
    // quantum, so it is smoothed, and taken anew only after a jump.
    const double measured = web_audio_context_offset();
    if (!offsetKnown_ || std::abs(measured - offset_) > 0.02) offset_ = measured;
    else offset_ += 0.02 * (measured - offset_);
    offsetKnown_ = true;
    const double perf = emscripten_get_now() + (appMs - appClock_());
    frame = double(blockFrame_) + (perf / 1000 + offset_ - blockTime_) * rate_;
  } else {
    // Nothing heard yet, or the context stands still: the next block.
    frame = double(frames_);
  }
  int64_t result = std::llround(frame + latencyMs_ * rate_ / 1000.0);
  if (appMs >= lastAppMs_) {
    result = std::max(result, lastFrame_);  // never backwards
    lastAppMs_ = appMs;
    lastFrame_ = result;
  }
  return result;
}

}  // namespace trillora
