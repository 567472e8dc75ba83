// Main thread against a real audio thread: thousands of plays, stops, rate,
// volume and fade changes while a render thread pulls blocks. Every play must
// complete exactly once and every channel must come free. Run it in the
// ThreadSanitizer build as well (-DTRILLORA_SANITIZE=thread). And the output
// tap handing the mix back to the main thread while the render thread runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "audio_test_util.h"
#include "threaded_device.h"
#include "platform/audio/sound.h"

namespace trillora {
namespace {


TEST(MixerStress, NoCompletionLostNoChannelLeaked) {
  const auto dir = testing::freshDir("stress");
  ASSERT_TRUE(testing::writeSound((dir / "short.wav").string(), testing::sine(48000, 440, 10), 48000));
  ASSERT_TRUE(testing::writeSound((dir / "long.wav").string(), testing::sine(48000, 220, 200), 48000));
  // Some plays start at once, some a little later, some already late.
  testing::ThreadedDevice device(48000, [](int64_t pulled, double appMs) {
    return pulled + static_cast<int64_t>(appMs) % 1500 - 300;
  });
  double now = 0;
  std::vector<int> completions;
  {
    Sound sound(dir.string(), [&] { return now; }, device);
    const SampleId samples[] = {sound.load("short.wav"), sound.load("long.wav")};
    std::mt19937 random(11);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    int plays = 0;
    for (int op = 0; op < 20000; ++op) {
      now += 0.05;
      const int ch = 1 + pick(kChannelCount);
      switch (pick(10)) {
        case 0: case 1: case 2: case 3: {
          const int token = static_cast<int>(completions.size());
          completions.push_back(0);
          PlayOptions options{.channel = pick(3) ? 0 : ch, .count = pick(4), .fadeInMs = pick(2) * 5.0,
                              .maxDurationMs = pick(3) ? 0.0 : 30.0,
                              .onComplete = [&completions, token](int, bool) { ++completions[token]; }};
          if (sound.play(samples[pick(2)], options)) {
            ++plays;
          } else {
            completions.pop_back();  // nothing played, nothing owed
          }
          break;
        }
        case 4: sound.stop(ch); break;
        case 5: sound.setRate(ch, 0.5 + pick(16) / 10.0); break;
        case 6: sound.setVolume(pick(2) ? ch : 0, pick(11) / 10.0); break;
        case 7: sound.fadeOut(ch, pick(20)); break;
        case 8:
          if (pick(50) == 0) sound.stopAll();
          else if (pick(20) == 0) sound.pauseAll();
          else sound.resumeAll();
          break;
        default: sound.pollMainThread(); break;
      }
    }
    EXPECT_GT(plays, 5000);
    sound.resumeAll();
    sound.stopAll();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (sound.active() && std::chrono::steady_clock::now() < deadline) {
      sound.pollMainThread();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(sound.active());
    for (int ch = 1; ch <= kChannelCount; ++ch) EXPECT_FALSE(sound.isPlaying(ch)) << ch;
    EXPECT_EQ(sound.findFreeChannel(), 1);
  }
  for (size_t token = 0; token < completions.size(); ++token) ASSERT_EQ(completions[token], 1) << "play " << token;
  std::filesystem::remove_all(dir);
}

TEST(MixerTap, WhileOnTheOutputReachesTheMainThreadBlockByBlockInOrder) {
  const auto dir = testing::freshDir("tap");
  ASSERT_TRUE(testing::writeSound((dir / "long.wav").string(), testing::sine(48000, 220, 2000), 48000));
  testing::ThreadedDevice device(48000, [](int64_t pulled, double) { return pulled; });
  double now = 0;
  Sound sound(dir.string(), [&] { return now; }, device);
  const SampleId tone = sound.load("long.wav");
  sound.tapOutput(true);
  sound.play(tone);
  int64_t next = -1, frames = 0;
  double loudest = 0;
  bool inOrder = true;
  CaptureChunk c;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
       std::chrono::steady_clock::now() < until;) {
    sound.pollMainThread();
    while (sound.readOutput(c)) {
      if (next >= 0 && c.firstFrame != next) inOrder = false;
      next = c.firstFrame + c.frames;
      frames += c.frames;
      for (int i = 0; i < c.frames; ++i) loudest = std::max(loudest, double(std::fabs(c.data[i])));
    }
  }
  sound.tapOutput(false);
  EXPECT_TRUE(inOrder);
  EXPECT_GT(frames, 4 * 256);
  EXPECT_GT(loudest, 0.05);  // the tone, not silence
}

}  // namespace
}  // namespace trillora
