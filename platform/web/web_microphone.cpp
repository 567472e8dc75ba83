/*
 * Brings microphone blocks from the page to the sinks that listen, either as a live capture or as
 * a recording to a file. One stream and one script processor serve them all: each block is copied
 * into every sink's own buffer and handed to its heard(). A capture queues blocks in a ring for
 * read(), whose chunks also feed the clock behind heardAt(); a recorder writes them straight out.
 * Permission arrives later than listen(), so a sink may wait without hearing anything.
 */
#include "platform/web/web_microphone.h"

#include <emscripten.h>

#include <cmath>

extern "C" {
// The microphone's script processor: a block in the sink's buffer.
EMSCRIPTEN_KEEPALIVE void trillora_mic_block(trillora::MicrophoneSink* sink, int frames, double stampMs) {
  // The next block overwrites this buffer, so heard() must be done with the samples when it
  // returns.
  sink->heard(sink->buffer(), frames, stampMs);
}
}

namespace trillora {

namespace {

// Module.trilloraMic: the stream, its processor and who listens. A sink is
// (its object, its buffer, the buffer's length).
EM_JS(void, web_mic_listen, (void* sink, float* buffer, int capacity), {
  const mic = Module.trilloraMic || (Module.trilloraMic = {state: "idle", sinks: new Map()});
  mic.sinks.set(sink, {buffer: buffer, capacity: capacity});
  const connect = () => {
    const audio = Module.trilloraAudio;
    if (!audio || mic.node || !mic.stream) return;
    const ctx = audio.ctx;
    mic.source = ctx.createMediaStreamSource(mic.stream);
    mic.node = ctx.createScriptProcessor(1024, 1, 1);
    mic.node.onaudioprocess = (e) => {
      const input = e.inputBuffer.getChannelData(0), now = performance.now();
      mic.sinks.forEach((s, who) => {
        const n = Math.min(input.length, s.capacity);
        HEAPF32.set(input.subarray(0, n), s.buffer >> 2);
        Module._trillora_mic_block(who, n, now);
      });
    };
    mic.source.connect(mic.node);
    mic.node.connect(ctx.destination);  // a processor runs only when it leads somewhere; it writes silence
    if (ctx.state !== "running") ctx.resume().catch(() => {});
  };
  if (mic.state === "idle") {
    if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) {
      mic.state = "none";
      return;
    }
    // Set before the browser answers, so a second sink meanwhile doesn't ask again; the grant
    // connects for both.
    mic.state = "asking";
    navigator.mediaDevices.getUserMedia({audio: {echoCancellation: false, noiseSuppression: false,
                                                 autoGainControl: false, channelCount: 1}})
      .then((stream) => { mic.state = "granted"; mic.stream = stream; connect(); })
      .catch((e) => { mic.state = e && e.name === "NotAllowedError" ? "refused" : "none"; });
  } else {
    // Without a stream this does nothing: after a refusal the question isn't repeated.
    connect();
  }
});

EM_JS(void, web_mic_unlisten, (void* sink), {
  const mic = Module.trilloraMic;
  if (!mic) return;
  mic.sinks.delete(sink);
  // Nobody listens: the processor stops (the stream stays, so no second question).
  if (mic.sinks.size === 0 && mic.node) {
    mic.node.onaudioprocess = null;
    mic.source.disconnect();
    mic.node.disconnect();
    // With node empty, the next connect() builds a new pair on the kept stream.
    mic.node = null;
    mic.source = null;
  }
});

// 0 also covers a question still open, so it doesn't mean granted.
EM_JS(int, web_mic_answer, (), {
  const mic = Module.trilloraMic;
  if (!mic) return 0;
  return mic.state === "refused" ? 1 : mic.state === "none" ? 2 : 0;
});

EM_JS(int, web_mic_rate, (), {
  const a = Module.trilloraAudio;
  return a ? a.ctx.sampleRate : 48000;
});

}  // namespace

// The page holds this object's raw address, which must go before the memory does.
MicrophoneSink::~MicrophoneSink() { unlisten(); }

void MicrophoneSink::listen() {
  if (listening_) return;
  listening_ = true;
  web_mic_listen(this, buffer_.data(), int(buffer_.size()));
}

void MicrophoneSink::unlisten() {
  if (!listening_) return;
  listening_ = false;
  web_mic_unlisten(this);
}

int MicrophoneSink::answer() { return web_mic_answer(); }
int MicrophoneSink::rate() { return web_mic_rate(); }

// The first open() returns Listening while the browser still asks; a refusal shows in a later
// answer().
CaptureStream::Status WebCapture::open() {
  close();
  if (answer() == 1) return Status::Refused;
  if (answer() == 2) return Status::NoDevice;
  ring_ = std::make_unique<CaptureRing>();
  captured_ = 0;
  clock_ = CaptureBlockClock(kRate);
  listen();
  return Status::Listening;
}

void WebCapture::close() {
  unlisten();
  ring_.reset();
}

void WebCapture::heard(const float* mono, int frames, double stampMs) {
  if (!ring_) return;
  // captured_ is the block's first frame: blocks of 1024 start at 0, 1024, 2048.
  ring_->push(mono, frames, captured_, stampMs);
  captured_ += frames;
}

bool WebCapture::read(CaptureChunk& chunk) {
  if (!ring_ || !ring_->pop(chunk)) return false;
  clock_.take(chunk);
  return true;
}

double WebCapture::heardAt(int64_t frame) const {
  if (!clock_.valid()) return appClock_();
  // The offset is taken at each call: with the app clock at 4200 and emscripten_get_now() at 5000,
  // a time of 4900 becomes 4100. Before the clock is valid, the answer is simply the present app
  // time.
  return clock_.heardAt(frame, kBlockFrames) + (appClock_() - emscripten_get_now());
}

bool WebRecorder::prepare(const std::string& path) {
  stop();
  if (!writer_.open(path, rate(), kChannels)) return false;
  listen();  // the question, if it is the first time, comes now: the recording starts on time
  return true;
}

void WebRecorder::start() {
  if (!prepared() || started_) return;
  started_ = true;
  startedMs_ = emscripten_get_now();
  written_ = 0;
}

// Blocks that come between prepare() and start() are dropped here.
void WebRecorder::heard(const float* mono, int frames, double) {
  if (!started_) return;
  writer_.write(mono, frames);
  written_ += frames;
}

void WebRecorder::stop() {
  if (!prepared()) return;
  // Unlistening first keeps blocks away from the closing file. If none was written, 2500 ms at
  // 48000 Hz becomes 120000 frames of silence.
  unlisten();
  // No microphone to be heard: as long a silence as the recording lasted.
  if (started_ && written_ == 0) writer_.writeSilence(std::lround((emscripten_get_now() - startedMs_) * rate() / 1000.0));
  started_ = false;
  writer_.close();
}

}  // namespace trillora
