// The mixer's cost per device block, and the start-up load of the 88 piano
// samples (stand-ins made here: three seconds of 48 kHz mono 16-bit each),
// at once and in the background.
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/headless/offline_audio_device.h"
#include "platform/audio/sample.h"
#include "platform/audio/sound.h"

namespace trillora {
namespace {

SampleData tone(double hz, int seconds) {
  SampleData s;
  s.frames = 48000 * seconds;
  s.pcm.resize(static_cast<size_t>(s.frames));
  for (int64_t i = 0; i < s.frames; ++i)
    s.pcm[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * hz * i / 48000.0) * std::exp(-i / 48000.0));
  return s;
}

// One 512-frame block with all 32 channels playing, half of them with a rate
// that changes every block (the pitch demo's case, at its worst).
void BM_Mix512Frames32Channels(benchmark::State& state) {
  static const SampleData sample = tone(220, 3);
  Mixer mixer(48000);
  for (int ch = 0; ch < kChannelCount; ++ch)
    mixer.post({.kind = MixerCommand::Kind::Play, .channel = static_cast<int8_t>(ch),
                .playId = static_cast<uint32_t>(ch + 1), .sample = &sample, .playCount = 0});
  std::vector<float> out(2 * 512);
  mixer.render(out.data(), 512);
  int block = 0;
  for (auto _ : state) {
    for (int ch = 0; state.range(0) && ch < kChannelCount; ch += 2)
      mixer.post({.kind = MixerCommand::Kind::SetRate, .channel = static_cast<int8_t>(ch),
                  .playId = static_cast<uint32_t>(ch + 1), .value = 0.9f + 0.01f * ((block + ch) % 20)});
    mixer.render(out.data(), 512);
    benchmark::DoNotOptimize(out.data());
    ++block;
  }
}
BENCHMARK(BM_Mix512Frames32Channels)->Arg(1)->Arg(0)->ArgName("rate_changes_on_half")->Unit(benchmark::kMicrosecond);

bool pianoDirMade = false;

std::string pianoDir() {
  static const std::string dir = [] {
    pianoDirMade = true;
    const auto d = std::filesystem::temp_directory_path() / ("trillora-bench-piano-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    for (int key = 1; key <= 88; ++key) {
      const SampleData s = tone(27.5 * std::pow(2.0, (key - 1) / 12.0), 3);
      SF_INFO info{};
      info.samplerate = 48000;
      info.channels = 1;
      info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
      SNDFILE* f = sf_open((d / (std::to_string(key) + ".wav")).c_str(), SFM_WRITE, &info);
      sf_writef_short(f, s.pcm.data(), s.frames);
      sf_close(f);
    }
    return d.string();
  }();
  return dir;
}

void BM_Load88PianoSamples(benchmark::State& state) {
  const std::string dir = pianoDir();
  size_t bytes = 0;
  for (auto _ : state) {
    std::vector<std::shared_ptr<const SampleData>> keys;
    bytes = 0;
    for (int key = 1; key <= 88; ++key) {
      keys.push_back(loadSampleFile(dir + "/" + std::to_string(key) + ".wav", 48000));
      bytes += keys.back()->pcm.size() * sizeof(int16_t);
    }
    benchmark::DoNotOptimize(keys.data());
  }
  state.counters["MB_kept"] = static_cast<double>(bytes) / (1024 * 1024);
}
BENCHMARK(BM_Load88PianoSamples)->Unit(benchmark::kMillisecond);

// The same 88 files through Sound::loadInBackground: the time is what the
// main thread spends (the ids come back at once); until_all_ms is how long the
// worker takes until every key can be heard.
void BM_Load88PianoSamplesInBackground(benchmark::State& state) {
  const std::string dir = pianoDir();
  std::vector<std::string> paths;
  for (int key = 1; key <= 88; ++key) paths.push_back(std::to_string(key) + ".wav");
  double untilAllMs = 0;
  for (auto _ : state) {
    OfflineAudioDevice device(48000);
    Sound sound(dir, [] { return 0.0; }, device);
    const auto began = std::chrono::steady_clock::now();
    const std::vector<SampleId> ids = sound.loadInBackground(paths);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    while (sound.loading(ids.back())) std::this_thread::yield();
    untilAllMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    benchmark::DoNotOptimize(ids.data());
  }
  state.counters["until_all_ms"] = untilAllMs;
}
// A fixed count: the manual time is tiny, each iteration is not.
BENCHMARK(BM_Load88PianoSamplesInBackground)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace trillora

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (trillora::pianoDirMade) std::filesystem::remove_all(trillora::pianoDir());
  return 0;
}
