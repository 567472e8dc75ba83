// Samples decoded on the worker thread: ids at once, each heard as soon as it
// is ready, a play of a sample still decoding either on its exact frame or
// not at all, and a clean shutdown with decodes outstanding. Run it in the
// ThreadSanitizer build as well (-DTRILLORA_SANITIZE=thread).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "audio_test_util.h"
#include "threaded_device.h"
#include "platform/audio/mixer.h"
#include "platform/headless/offline_audio_device.h"
#include "platform/audio/sound.h"

namespace trillora {
namespace {

constexpr int kRate = 48000;

// The mixer alone, with the decode's moment in the test's hands: published
// before the play's start frame it is heard from exactly that frame; after
// it, never (not late, not partly), and the play completes as stopped.
TEST(BackgroundLoad, APlayWaitingOnADecodeStartsOnItsFrameOrNotAtAll) {
  SampleData tone;
  tone.frames = 4800;
  tone.pcm.assign(4800, 16000);
  for (const bool readyInTime : {true, false}) {
    SCOPED_TRACE(readyInTime ? "ready in time" : "ready too late");
    auto pending = std::make_shared<PendingSample>();
    Mixer mixer(kRate);
    const int64_t start = 1000;
    ASSERT_TRUE(mixer.post({.kind = MixerCommand::Kind::Play, .channel = 3, .playId = 7, .pending = pending.get(),
                            .startFrame = start}));
    std::vector<float> out(2 * 4096);
    mixer.render(out.data(), 512);  // before the start frame: nothing decided yet
    MixerCompletion done;
    EXPECT_FALSE(mixer.nextCompletion(done));
    auto copy = std::make_shared<SampleData>(tone);
    if (readyInTime) pending->publish(copy);
    mixer.render(out.data(), 1024);  // frames 512..1535
    if (!readyInTime) pending->publish(copy);
    long first = -1;
    for (long i = 0; i < 1024; ++i)
      if (out[2 * i] != 0.0f) {
        first = 512 + i;
        break;
      }
    if (readyInTime) {
      EXPECT_EQ(first, start);
      EXPECT_FALSE(mixer.nextCompletion(done));  // still playing
    } else {
      EXPECT_EQ(first, -1);
      ASSERT_TRUE(mixer.nextCompletion(done));
      EXPECT_EQ(done.playId, 7u);
      EXPECT_FALSE(done.completed);
      mixer.render(out.data(), 4096);
      for (float x : out) ASSERT_EQ(x, 0.0f);
    }
  }
}

class BackgroundLoadFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing::freshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    for (int i = 0; i < kKeys; ++i) {
      paths.push_back("key" + std::to_string(i) + ".wav");
      // Different lengths, so each id is seen to get its own sample.
      ASSERT_TRUE(testing::writeSound((dir / paths.back()).string(), testing::click(kRate, 100 + 10 * i), kRate));
    }
    std::ofstream(dir / "corrupt.wav", std::ios::binary) << "RIFF\x10\0\0\0WAVEfmt garbage";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  static constexpr int kKeys = 12;
  std::filesystem::path dir;
  std::vector<std::string> paths;
};

// Offline (the headless host) a play of a sample still decoding waits for it,
// so the output is exact and the same on every run.
TEST_F(BackgroundLoadFiles, OfflineEveryNoteLandsOnItsFrameAndBadFilesAreSilent) {
  OfflineAudioDevice device(kRate);
  ASSERT_TRUE(device.writeTo((dir / "out.wav").string()));
  double now = 0;
  std::vector<std::string> asked = paths;
  asked.push_back("missing.wav");
  asked.push_back("corrupt.wav");
  {
    Sound sound(dir.string(), [&] { return now; }, device);
    const std::vector<SampleId> ids = sound.loadInBackground(asked);
    ASSERT_EQ(ids.size(), asked.size());
    for (size_t i = 0; i < ids.size(); ++i) {
      EXPECT_TRUE(ids[i]);
      for (size_t j = 0; j < i; ++j) EXPECT_FALSE(ids[i] == ids[j]);
    }
    // At once, before anything is known to be decoded: one note every 300 ms.
    int completed = 0;
    for (int i = 0; i < kKeys; ++i)
      EXPECT_NE(sound.play(ids[i], {.due = 300.0 * i, .onComplete = [&](int, bool c) { completed += c; }}), 0);
    for (int step = 0; step <= 400; ++step) {
      now = step * 10.0;
      device.renderUntil(now);
      sound.pollMainThread();
    }
    EXPECT_EQ(completed, kKeys);
    EXPECT_EQ(sound.loadsPending(), 0u);
    for (int i = 0; i < kKeys; ++i) {
      EXPECT_TRUE(sound.audible(ids[i]));
      EXPECT_NEAR(sound.durationMs(ids[i]), 100 + 10 * i, 0.1);
    }
    for (size_t i = kKeys; i < ids.size(); ++i) {
      EXPECT_FALSE(sound.audible(ids[i]));
      EXPECT_FALSE(sound.loading(ids[i]));
      EXPECT_EQ(sound.play(ids[i]), 0);
    }
    // Already decoded: a second background load of the same asset shares it at once.
    const SampleId again = sound.loadInBackground({paths[3]}).front();
    EXPECT_FALSE(sound.loading(again));
    EXPECT_EQ(sound.durationMs(again), sound.durationMs(ids[3]));
  }
  device.closeFile();
  const auto onsets = testing::onsets(testing::leftChannel(testing::readSound((dir / "out.wav").string())));
  ASSERT_EQ(onsets.size(), static_cast<size_t>(kKeys));
  for (int i = 0; i < kKeys; ++i)
    EXPECT_EQ(onsets[i], std::lround((300.0 * i + OfflineAudioDevice::kDefaultLatencyMs) * kRate / 1000.0));
}


// Main thread, worker and audio thread together: plays and releases while the
// samples decode, every play answered exactly once, and Sound shut down with
// decodes still queued.
TEST_F(BackgroundLoadFiles, PlaysAndReleasesWhileDecodingAreAllAnswered) {
  // A play due now starts one latency (10 ms) after the frames already pulled.
  testing::ThreadedDevice device(kRate, [](int64_t pulled, double) { return pulled + 480; });
  std::vector<int> answers;
  std::mt19937 random(5);
  for (int round = 0; round < 3; ++round) {
    Sound sound(dir.string(), [] { return 0.0; }, device);
    std::vector<SampleId> ids = sound.loadInBackground(paths);
    for (int op = 0; op < 300; ++op) {
      const SampleId id = ids[random() % ids.size()];
      if (random() % 8 == 0) {
        sound.release(id);
      } else {
        const int token = static_cast<int>(answers.size());
        answers.push_back(0);
        if (!sound.play(id, {.maxDurationMs = 5, .onComplete = [&answers, token](int, bool) { ++answers[token]; }}))
          answers.pop_back();
      }
      sound.pollMainThread();
      if (op % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The last round leaves without waiting: decodes and plays still outstanding.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (round < 2 && (sound.active() || sound.loadsPending()) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      sound.pollMainThread();
    }
    if (round < 2) {
      EXPECT_FALSE(sound.active());
      EXPECT_EQ(sound.loadsPending(), 0u);
      for (int ch = 1; ch <= kChannelCount; ++ch) EXPECT_FALSE(sound.isPlaying(ch));
      for (int a : answers) ASSERT_EQ(a, 1);
      answers.clear();
    }
  }
}

}  // namespace
}  // namespace trillora
