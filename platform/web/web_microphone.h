// The microphone in the browser: one getUserMedia stream, asked for the
// first time the app wants the microphone, heard through a script processor
// in the page's audio context (48 kHz, mono, no echo cancelling, noise
// suppression or gain control: the pitch wants the voice as it is).
//
// The browser's question to the singer answers later than the app asks: the
// first open() says Listening while the question is up, and the stream starts
// once it is allowed. Refused, later opens say Refused (the app shows that);
// no microphone at all, or a page that may not have one (plain HTTP from
// another machine), says NoDevice.
//
//  - WebCapture: the stream for live pitch (CaptureStream), blocks stamped
//    with the page's clock through a delay-locked loop, as on the desktop;
//  - WebRecorder: the recorder of the pitch lesson (Recorder), writing the
//    stream into its file at the context's rate (the file says which).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/audio/audio_file_writer.h"
#include "platform/audio/callback_clock.h"
#include "platform/audio/capture_stream.h"
#include "platform/audio/recorder.h"

namespace trillora {

// What hears the microphone's blocks (on the page's main thread).
class MicrophoneSink {
 public:
  virtual ~MicrophoneSink();
  virtual void heard(const float* mono, int frames, double stampMs) = 0;
  // Where the page puts a block before heard().
  float* buffer() { return buffer_.data(); }

 protected:
  // Starts and stops hearing; the microphone is asked for on the first.
  void listen();
  void unlisten();
  // 0 granted or still asking, 1 refused, 2 none to be had.
  static int answer();
  static int rate();

 private:
  std::vector<float> buffer_ = std::vector<float>(16384);
  bool listening_ = false;
};

class WebCapture final : public CaptureStream, private MicrophoneSink {
 public:
  // appClock: the app clock in ms.
  explicit WebCapture(std::function<double()> appClock) : appClock_(std::move(appClock)) {}
  ~WebCapture() override { close(); }

  Status open() override;
  void close() override;
  bool isOpen() const override { return ring_ != nullptr; }
  int bufferFrames() const override { return kBlockFrames; }
  bool read(CaptureChunk& chunk) override;
  double heardAt(int64_t frame) const override;

  static constexpr int kBlockFrames = 1024;

 private:
  void heard(const float* mono, int frames, double stampMs) override;

  std::function<double()> appClock_;
  std::unique_ptr<CaptureRing> ring_;
  int64_t captured_ = 0;
  CaptureBlockClock clock_{kRate};
};

class WebRecorder final : public Recorder, private MicrophoneSink {
 public:
  ~WebRecorder() override { stop(); }
  bool prepare(const std::string& path) override;
  void start() override;
  void stop() override;
  bool prepared() const override { return writer_.isOpen(); }
  bool recording() const override { return started_; }

 private:
  void heard(const float* mono, int frames, double stampMs) override;

  AudioFileWriter writer_;
  bool started_ = false;
  double startedMs_ = 0;
  long written_ = 0;
};

}  // namespace trillora
