// The mixer driven the way the headless host drives it: a virtual clock,
// renderUntil as time moves, the whole run written to a WAV and measured.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>

#include "audio_test_util.h"
#include "platform/headless/offline_audio_device.h"
#include "platform/audio/sound.h"

namespace trillora {
namespace {

using testing::Audio;

constexpr int kRate = 48000;

class OfflineMix : public ::testing::Test {
 protected:
  void SetUp() override {
    sound.reset();
    device = std::make_unique<OfflineAudioDevice>(kRate);
    events.clear();
    now = 0;
    dir = testing::freshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(testing::writeSound((dir / "click.wav").string(), testing::click(kRate), kRate));
    ASSERT_TRUE(testing::writeSound((dir / "sine.wav").string(), testing::sine(kRate, 440, 100), kRate));
    ASSERT_TRUE(device->writeTo((dir / "out.wav").string()));
    sound = std::make_unique<Sound>(dir.string(), [this] { return now; }, *device,
                                    [this](const nlohmann::json& e) { events.push_back(e); });
    clickId = sound->load("click.wav");
    sineId = sound->load("sine.wav");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // One host tick at app time t.
  void advanceTo(double t) {
    now = t;
    device->renderUntil(now);
    sound->pollMainThread();
  }
  void advanceBy(double ms) { advanceTo(now + ms); }
  Audio output() {
    device->closeFile();
    return testing::readSound((dir / "out.wav").string());
  }
  long frameAt(double ms) const { return std::lround(ms * kRate / 1000.0); }
  // Peak of the left channel over [fromMs, toMs).
  static float peak(const Audio& a, long from, long to) {
    float p = 0;
    for (long i = std::max(0L, from); i < std::min(to, a.frames()); ++i) p = std::max(p, std::fabs(a.at(i)));
    return p;
  }
  // Last frame louder than a whisper.
  static long lastSound(const Audio& a) {
    for (long i = a.frames() - 1; i >= 0; --i)
      if (std::fabs(a.at(i)) > 1e-3f) return i;
    return -1;
  }

  std::filesystem::path dir;
  std::unique_ptr<OfflineAudioDevice> device;
  double now = 0;
  std::vector<nlohmann::json> events;
  std::unique_ptr<Sound> sound;
  SampleId clickId, sineId;
};

TEST_F(OfflineMix, EightTimerNotesStartOnTheirExactFramesEvenWhenTheLoopIsLate) {
  const double period = 60000.0 / 140.0;  // 428.571… ms
  const double start = 1000.25;
  const double latency = device->latencyMs();
  std::mt19937 random(7);
  std::vector<long> expected;
  for (int k = 0; k < 8; ++k) {
    const double due = start + k * period;
    // The loop wakes up to 15 ms after the nominal time (under the latency).
    advanceTo(due + std::uniform_real_distribution<double>(0, 15)(random));
    ASSERT_NE(sound->play(clickId, {.due = due}), 0);
    expected.push_back(std::lround((due + latency) * kRate / 1000.0));
  }
  advanceBy(500);
  const std::vector<long> found = testing::onsets(testing::leftChannel(output()));
  ASSERT_EQ(found.size(), expected.size());
  for (size_t k = 0; k < found.size(); ++k) EXPECT_NEAR(found[k], expected[k], 1) << "note " << k;
}

TEST_F(OfflineMix, APlayFromATouchStartsAtTheTouchTimePlusLatency) {
  advanceTo(1234.56);
  ASSERT_NE(sound->play(clickId), 0);  // no due time: now, the touch's time
  advanceBy(200);
  const std::vector<long> found = testing::onsets(testing::leftChannel(output()));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NEAR(found[0], std::lround((1234.56 + device->latencyMs()) * kRate / 1000.0), 1);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), (nlohmann::json{{"ev", "play"}, {"sample", "click.wav"}, {"channel", 1}, {"due", 1234.56}}));
}

TEST_F(OfflineMix, PlayOptionsShapeWhatIsHeard) {
  // sine.wav: 100 ms at 0.5. Each case plays it once from t = 100 and looks at the output.
  struct Case {
    const char* name;
    PlayOptions options;
    double heardMs;       // how long it sounds
    bool completed;       // how onComplete reports it
  };
  const Case cases[] = {
      {"once", {}, 100, true},
      {"three times", {.count = 3}, 300, true},
      {"cut off by maximum duration", {.maxDurationMs = 40}, 40, true},
      {"cut off across loops", {.count = 0, .maxDurationMs = 250}, 250, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    int calls = 0;
    bool completed = false;
    PlayOptions options = c.options;
    options.onComplete = [&](int channel, bool done) {
      ++calls;
      completed = done;
      EXPECT_EQ(channel, 1);
    };
    advanceTo(100);
    const double onset = now + device->latencyMs();
    ASSERT_EQ(sound->play(sineId, options), 1);
    advanceBy(c.heardMs + 100);
    const Audio out = output();
    EXPECT_NEAR(lastSound(out), frameAt(onset + c.heardMs), 48);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(completed, c.completed);
    EXPECT_FALSE(sound->isPlaying(1));
    TearDown();
  }
}

TEST_F(OfflineMix, FadeInRisesAndFadeOutEndsThePlayAsStopped) {
  std::vector<bool> results;
  advanceTo(100);
  const double onset = now + device->latencyMs();
  ASSERT_EQ(sound->play(sineId, {.count = 0, .fadeInMs = 50, .onComplete = [&](int, bool done) {
                                   results.push_back(done);
                                 }}),
            1);
  advanceBy(200);
  sound->fadeOut(1, 50);
  const double fadeStart = now;  // the fade begins with the next block
  advanceBy(200);
  const Audio out = output();
  EXPECT_LT(peak(out, frameAt(onset), frameAt(onset + 10)), 0.5f * 0.25f);   // a fifth of the way up
  EXPECT_NEAR(peak(out, frameAt(onset + 60), frameAt(onset + 100)), 0.5f, 0.01f);
  EXPECT_NEAR(lastSound(out), frameAt(fadeStart + 50), 48 * 3);
  EXPECT_EQ(results, std::vector<bool>{false});
  EXPECT_FALSE(sound->active());
}

TEST_F(OfflineMix, AFadeOutGivenWithThePlayFadesFromItsFirstFrame) {
  // The breathing exercise starts a breath and its fade-out together: the
  // breath is heard, fading, and ends with the fade rather than before it.
  ASSERT_TRUE(testing::writeSound((dir / "long.wav").string(), testing::sine(kRate, 440, 1000), kRate));
  const SampleId longId = sound->load("long.wav");
  std::vector<bool> results;
  advanceTo(100);
  const double onset = now + device->latencyMs();
  ASSERT_EQ(sound->play(longId, {.channel = 1, .onComplete = [&](int, bool done) { results.push_back(done); }}), 1);
  sound->fadeOut(1, 400);
  advanceBy(800);
  const Audio out = output();
  EXPECT_NEAR(peak(out, frameAt(onset), frameAt(onset + 20)), 0.5f, 0.03f);
  EXPECT_NEAR(peak(out, frameAt(onset + 190), frameAt(onset + 210)), 0.25f, 0.03f);  // halfway down
  EXPECT_NEAR(lastSound(out), frameAt(onset + 400), 48 * 3);
  EXPECT_EQ(results, std::vector<bool>{false});
}

TEST_F(OfflineMix, VolumeIsAChannelSettingThatStays) {
  sound->setVolume(5, 0.25);
  advanceTo(100);
  ASSERT_EQ(sound->play(sineId, {.channel = 5}), 5);
  advanceBy(300);
  ASSERT_EQ(sound->play(sineId, {.channel = 5}), 5);  // still a quarter
  advanceBy(300);
  sound->setVolume(0, 1.0);                           // every channel back to full
  ASSERT_EQ(sound->play(sineId, {.channel = 5}), 5);
  advanceBy(300);
  const Audio out = output();
  const double l = device->latencyMs();
  EXPECT_NEAR(peak(out, frameAt(100 + l), frameAt(200 + l)), 0.125f, 0.005f);
  EXPECT_NEAR(peak(out, frameAt(400 + l), frameAt(500 + l)), 0.125f, 0.005f);
  EXPECT_NEAR(peak(out, frameAt(700 + l), frameAt(800 + l)), 0.5f, 0.01f);
  EXPECT_DOUBLE_EQ(sound->volume(5), 1.0);
}

TEST_F(OfflineMix, RateChangesPitchAndGlidesWithoutClicks) {
  advanceTo(100);
  ASSERT_EQ(sound->play(sineId, {.count = 0}), 1);
  advanceBy(100);
  sound->setRate(1, 2.0);
  advanceBy(100);
  sound->setRate(1, 0.5);
  advanceBy(100);
  for (int i = 0; i < 40; ++i) {  // the pitch demo's small steps every 30 ms
    sound->setRate(1, 0.5 * std::pow(1.02, i));
    advanceBy(30);
  }
  sound->stop(1);
  advanceBy(50);
  const Audio out = output();
  // A 440 Hz sine at 0.5 moves at most 0.029 a frame, at 2× at most 0.058; a
  // jump in phase or a cut would show as a larger step.
  float worst = 0;
  for (long i = 1; i < out.frames(); ++i) worst = std::max(worst, std::fabs(out.at(i) - out.at(i - 1)));
  EXPECT_LT(worst, 0.07f);
  // At rate 2 the tone is 880 Hz: count rising zero crossings over 50 ms.
  const long from = frameAt(230), to = from + frameAt(50);  // rate 2 from 200 to 300
  int crossings = 0;
  for (long i = from + 1; i < to; ++i) crossings += out.at(i - 1) < 0 && out.at(i) >= 0;
  EXPECT_NEAR(crossings, 44, 1);
}

TEST_F(OfflineMix, ChannelsAreFoundReservedReplacedAndFreed) {
  sound->reserveChannels(2);
  advanceTo(10);
  std::vector<std::pair<int, bool>> ends;
  auto record = [&](int ch, bool done) { ends.emplace_back(ch, done); };
  EXPECT_EQ(sound->play(sineId, {.count = 0, .onComplete = record}), 3);  // 1 and 2 are reserved
  EXPECT_EQ(sound->play(sineId, {.channel = 1, .count = 0, .onComplete = record}), 1);
  EXPECT_EQ(sound->play(sineId, {.channel = 1, .onComplete = record}), 1);  // replaces
  for (int i = 0; i < 29; ++i) EXPECT_EQ(sound->play(sineId, {.count = 0}), 4 + i);
  EXPECT_EQ(sound->play(sineId), 0);  // none free
  EXPECT_EQ(sound->findFreeChannel(), 0);
  EXPECT_EQ(sound->play(sineId, {.channel = 33}), 0);
  advanceBy(50);
  EXPECT_EQ(ends, (std::vector<std::pair<int, bool>>{{1, false}}));
  advanceBy(200);  // the one-shot on 1 ends
  sound->stop(3);
  EXPECT_FALSE(sound->isPlaying(3));
  EXPECT_EQ(sound->findFreeChannel(), 3);
  sound->stopAll();
  advanceBy(200);
  EXPECT_EQ(ends, (std::vector<std::pair<int, bool>>{{1, false}, {1, true}, {3, false}}));
  EXPECT_FALSE(sound->active());
  EXPECT_EQ(sound->findFreeChannel(), 3);
  EXPECT_EQ(events.back(), (nlohmann::json{{"ev", "stop"}, {"channel", "all"}}));
}

TEST_F(OfflineMix, PauseHoldsThePlaceAndResumeGoesOn) {
  advanceTo(100);
  ASSERT_EQ(sound->play(sineId), 1);
  advanceBy(50 + device->latencyMs());
  sound->pauseAll();
  EXPECT_TRUE(sound->isPaused(1));
  EXPECT_FALSE(sound->isPlaying(1));
  EXPECT_EQ(sound->play(clickId, {.channel = 9}), 9);  // later plays are not paused
  advanceBy(500);
  sound->resumeAll();
  EXPECT_TRUE(sound->isPlaying(1));
  advanceBy(300);
  const Audio out = output();
  const double l = device->latencyMs();
  // Heard 50 ms, then nothing for the pause but the click, then the other 50 ms.
  EXPECT_LT(peak(out, frameAt(100 + l + 50 + 100), frameAt(100 + l + 550)), 0.01f);
  EXPECT_NEAR(peak(out, frameAt(100 + l + 560), frameAt(100 + l + 590)), 0.5f, 0.01f);
  EXPECT_NEAR(lastSound(out), frameAt(100 + l + 600), 48 * 3);
}

TEST_F(OfflineMix, BadSampleFilesAreSilentAndHarmless) {
  std::filesystem::create_directories(dir / "bad");
  { std::ofstream(dir / "bad" / "empty.wav"); }
  { std::ofstream(dir / "bad" / "junk.wav") << "RIFF\x24\0\0\0WAVEfmt this is not a wave file at all"; }
  for (const char* name : {"bad/missing.wav", "bad/empty.wav", "bad/junk.wav", "bad"}) {
    SCOPED_TRACE(name);
    const SampleId id = sound->load(name);
    EXPECT_TRUE(id);
    EXPECT_FALSE(sound->audible(id));
    bool called = false;
    EXPECT_EQ(sound->play(id, {.onComplete = [&](int, bool) { called = true; }}), 0);
    advanceBy(50);
    EXPECT_FALSE(called);
    sound->release(id);
  }
}

TEST_F(OfflineMix, ReleasingAPlayingSampleStopsItAndStalesTheId) {
  advanceTo(10);
  std::vector<bool> results;
  ASSERT_EQ(sound->play(sineId, {.count = 0, .onComplete = [&](int, bool done) { results.push_back(done); }}), 1);
  advanceBy(100);
  sound->release(sineId);
  EXPECT_FALSE(sound->isPlaying(1));
  EXPECT_EQ(sound->play(sineId), 0);
  const SampleId again = sound->load("sine.wav");  // may reuse the slot, never the id
  EXPECT_NE(again, sineId);
  EXPECT_TRUE(sound->audible(again));
  advanceBy(100);
  EXPECT_EQ(results, std::vector<bool>{false});
}

TEST_F(OfflineMix, ThirtyTwoLoudChannelsNeverClip) {
  const std::string loud = (dir / "loud.wav").string();
  ASSERT_TRUE(testing::writeSound(loud, testing::sine(kRate, 220, 500, 1.0), kRate));
  const SampleId id = sound->load(loud);  // an absolute path
  advanceTo(10);
  for (int ch = 1; ch <= 32; ++ch) ASSERT_EQ(sound->play(id, {.channel = ch}), ch);
  advanceBy(700);
  const Audio out = output();
  float top = 0;
  for (float v : out.samples) top = std::max(top, std::fabs(v));
  EXPECT_LE(top, SoftLimiter::kCeiling + 1e-6f);
  EXPECT_GT(top, 0.9f);  // turned down, not silenced
}

// A device like a real one: its frames follow the wall clock, which runs on
// while the app clock stands still (the app suspended).
class WallClockDevice final : public AudioDevice {
 public:
  static constexpr double kLatencyMs = 20;
  double away = 0;  // ms the app clock has stood still so far
  std::vector<float> left;

  void start(AudioRenderer& r) override { renderer_ = &r; }
  void stop() override { renderer_ = nullptr; }
  int sampleRate() const override { return kRate; }
  double latencyMs() const override { return kLatencyMs; }
  int64_t frameForAppTime(double appMs) override {
    return std::llround((appMs + away + kLatencyMs) * kRate / 1000.0);
  }
  bool realTime() const override { return false; }
  void renderUntil(double wallMs) {
    const long target = std::lround(wallMs * kRate / 1000.0);
    float block[2 * 512];
    while (long(left.size()) < target) {
      const int n = int(std::min<long>(512, target - long(left.size())));
      renderer_->render(block, n);
      for (int i = 0; i < n; ++i) left.push_back(block[2 * i]);
    }
  }

 private:
  AudioRenderer* renderer_ = nullptr;
};

TEST(SuspendedMix, APlayDueWhenTheAppWentAwayKeepsItsPlaceAmongTheNotes) {
  const auto dir = testing::freshDir("suspended-mix");
  ASSERT_TRUE(testing::writeSound((dir / "click.wav").string(), testing::click(kRate), kRate));
  WallClockDevice device;
  double now = 0;
  std::vector<long> onsets;
  {
    Sound sound(dir.string(), [&] { return now; }, device);
    const SampleId click = sound.load("click.wav");
    auto tick = [&](double appMs) {
      now = appMs;
      device.renderUntil(now + device.away);
      sound.pollMainThread();
    };
    tick(100);
    ASSERT_NE(sound.play(click), 0);  // heard before the app goes away
    tick(190);
    ASSERT_NE(sound.play(click), 0);  // due at 190, so heard from 210: still to come at 200
    tick(200);
    sound.pauseAll();  // the app goes away for a second; the device plays on
    device.away = 1000;
    device.renderUntil(now + device.away);
    sound.resumeAll();
    tick(400);
    ASSERT_NE(sound.play(click), 0);  // a note played after coming back
    tick(600);
    onsets = testing::onsets(device.left);
  }
  // The second note as far after the first on the app clock as it was due,
  // the third as far after the second: only the time away lies between.
  auto frameOf = [](double wallMs) { return std::lround((wallMs + WallClockDevice::kLatencyMs) * kRate / 1000.0); };
  ASSERT_EQ(onsets.size(), 3u);
  EXPECT_NEAR(onsets[0], frameOf(100), 1);
  EXPECT_NEAR(onsets[1], frameOf(190 + 1000), 1);
  EXPECT_NEAR(onsets[2], frameOf(400 + 1000), 1);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace trillora
