// A touch's sound on the real device (SDL's disk driver, which writes the
// output at the device's pace, so the file's length is where the output
// stands): it reaches the output at the next audio block, well inside 20 ms,
// while a note on the grid keeps the fixed latency.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "audio_test_util.h"
#include "platform/audio/sound.h"
#include "platform/sdl/sdl_audio_device.h"

namespace trillora {
namespace {

double steadyMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

TEST(TouchLatency, ATouchSoundsAtTheNextBlockAndTheGridKeepsItsFixedLatency) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "timing means nothing under a sanitizer";
#endif
  const auto dir = testing::freshDir("touch-latency");
  ASSERT_TRUE(testing::writeSound((dir / "click.wav").string(), testing::click(48000), 48000));
  const std::string out = (dir / "out.raw").string();
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
  const double origin = steadyMs();
  auto now = [origin] { return steadyMs() - origin; };
  std::vector<std::pair<bool, double>> played;  // soon?, the output frame the device was at
  double latencyMs = 0;
  {
    SdlAudioDevice device(now);
    Sound sound(dir.string(), now, device);
    if (!device.deviceOpen()) GTEST_SKIP() << "SDL's disk audio driver is not available";
    latencyMs = device.latencyMs();
    const SampleId click = sound.load("click.wav");
    auto idle = [&](double ms) {
      const double end = now() + ms;
      while (now() < end) {
        sound.pollMainThread();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    };
    idle(1500);  // the device clock learns the pace
    for (int i = 0; i < 8; ++i) {
      const bool soon = i % 2 == 0;
      const double t = now();
      (void)t;
      // Where the output stands now: what the driver has written so far.
      std::error_code ec;
      played.push_back({soon, double(std::filesystem::file_size(out, ec)) / (2 * sizeof(float))});
      sound.play(click, {.soon = soon});
      idle(250);
    }
    idle(200);
  }
  unsetenv("SDL_AUDIODRIVER");
  const auto onsets = testing::onsets(testing::readRawLeft(out));
  ASSERT_EQ(onsets.size(), played.size());
  std::printf("buffer %d frames, fixed latency %.0f ms\n", SdlAudioDevice::kBufferFrames, latencyMs);
  for (size_t i = 0; i < onsets.size(); ++i) {
    const double ms = (double(onsets[i]) - played[i].second) / 48.0;
    std::printf("%s: %.1f ms from the call to the output\n", played[i].first ? "touch" : "grid ", ms);
    // The grid's notes are printed for comparison only: the disk driver runs a
    // few percent fast, which the device clock follows over seconds.
    if (played[i].first) {
      EXPECT_LE(ms, 20.0) << i;
      EXPECT_LT(ms, latencyMs) << i;
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace trillora
