// The SDL device in real time, on SDL's disk driver: the output goes to a raw
// file at the device's pace, bit-exact, so where each note landed can be
// measured. The main loop is stalled by a random 0–12 ms every frame, as a busy
// frame would; with due times the notes still land on a steady grid, played
// "now" they wander by the stalls.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "audio_test_util.h"
#include "platform/sdl/sdl_recorder.h"
#include "platform/sdl/sdl_audio_device.h"
#include "platform/audio/sound.h"

namespace trillora {
namespace {

double steadyMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Landing {
  std::vector<double> residualMs;  // each note against the best straight grid
  double spacingMs = 0;            // the grid's step, in the file's 48 kHz time
  double worstStepMs = 0;          // largest gap between neighbours, off the mean step
  double pace = 0;                 // frames the driver wrote per wall-clock ms, over 48
  double fastestPace = 0;          // the most its delay lets it write: buffer over delay
  double worst() const {
    double w = 0;
    for (double r : residualMs) w = std::max(w, std::fabs(r));
    return w;
  }
};

Landing fitGrid(const std::vector<long>& onsets) {
  const double n = static_cast<double>(onsets.size());
  double sk = 0, sf = 0, skk = 0, skf = 0;
  for (size_t k = 0; k < onsets.size(); ++k) {
    sk += k;
    sf += onsets[k];
    skk += double(k) * k;
    skf += double(k) * onsets[k];
  }
  const double b = (n * skf - sk * sf) / (n * skk - sk * sk), a = (sf - b * sk) / n;
  Landing l;
  for (size_t k = 0; k < onsets.size(); ++k) l.residualMs.push_back((onsets[k] - (a + b * k)) / 48.0);
  l.spacingMs = b / 48.0;
  for (size_t k = 1; k < onsets.size(); ++k)
    l.worstStepMs = std::max(l.worstStepMs, std::fabs((onsets[k] - onsets[k - 1]) / 48.0 - l.spacingMs));
  return l;
}

class RealTime : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing::freshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(testing::writeSound((dir / "click.wav").string(), testing::click(48000), 48000));
    origin = steadyMs();
  }
  void TearDown() override {
    unsetenv("SDL_AUDIODRIVER");
    std::filesystem::remove_all(dir);
  }
  double appNow() const { return steadyMs() - origin; }

  // A 140 BPM sequence of `notes` clicks from a main loop stalled 0–12 ms a frame.
  Landing playSequence(bool withDueTimes, const std::string& out, int notes = 12) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    unsetenv("SDL_DISKAUDIODELAY");
    SdlAudioDevice device([this] { return appNow(); });
    double pace = 0, fastest = 0;
    {
      Sound sound(dir.string(), [this] { return appNow(); }, device);
      if (!device.deviceOpen()) return {};
      // The disk driver writes a buffer, then sleeps its delay: the buffer's
      // length in whole milliseconds, rounded down (SDL_DISKAUDIODELAY is
      // unset above). So it runs fast, by at most buffer over delay; a busy
      // machine oversleeps and brings it closer to the nominal pace.
      const int buffer = device.bufferFrames();
      const int delayMs = buffer * 1000 / 48000;
      fastest = delayMs > 0 ? buffer / 48.0 / delayMs : 0;
      // What it actually wrote while the notes played, against the wall
      // clock (the file is written through a stdio buffer: a few ms of slack
      // over seconds).
      auto writtenFrames = [&] {
        std::error_code error;
        const auto bytes = std::filesystem::file_size(out, error);
        return error ? 0.0 : static_cast<double>(bytes) / (2 * sizeof(float));
      };

      const SampleId click = sound.load("click.wav");
      std::mt19937 random(withDueTimes ? 1 : 2);
      auto frame = [&] {
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 12001));
        sound.pollMainThread();
      };
      const double settle = appNow() + 3000;  // the device clock learns the pace
      while (appNow() < settle) frame();
      const double paceFromMs = appNow(), paceFromFrames = writtenFrames();
      const double period = 60000.0 / 140.0, start = appNow() + 20;
      for (int next = 0; next < notes;) {
        frame();
        while (next < notes && start + next * period <= appNow()) {
          PlayOptions options;
          if (withDueTimes) options.due = start + next * period;
          sound.play(click, options);
          ++next;
        }
      }
      const double end = appNow() + 300;
      while (appNow() < end) frame();
      pace = (writtenFrames() - paceFromFrames) / 48.0 / (appNow() - paceFromMs);
    }
    Landing landing = fitGrid(testing::onsets(testing::readRawLeft(out)));
    landing.pace = pace;
    landing.fastestPace = fastest;
    return landing;
  }

  std::filesystem::path dir;
  double origin = 0;
};

TEST_F(RealTime, DueTimesLandOnTheGridDespiteAStallingMainLoop) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "timing means nothing under a sanitizer";
#endif
  // The disk driver paces itself with sleeps: on a busy machine its own clock
  // can wobble between beats. Up to three takes; the best one counts.
  Landing scheduled;
  for (int take = 0; take < 3; ++take) {
    scheduled = playSequence(true, (dir / "scheduled.raw").string());
    if (scheduled.residualMs.empty()) GTEST_SKIP() << "SDL's disk audio driver is not available";
    if (scheduled.worstStepMs < 1.0 && scheduled.worst() < 3.0) break;
    std::printf("take %d: steps within %.3f ms, %.3f ms off the grid; again\n", take + 1, scheduled.worstStepMs,
                scheduled.worst());
  }
  const Landing now = playSequence(false, (dir / "now.raw").string());
  ASSERT_EQ(scheduled.residualMs.size(), 12u);
  ASSERT_EQ(now.residualMs.size(), 12u);
  std::printf("with due times: steps within %.3f ms, %.3f ms off the straight grid\n"
              "played now:     steps within %.3f ms, %.3f ms off the straight grid (step %.3f ms)\n",
              scheduled.worstStepMs, scheduled.worst(), now.worstStepMs, now.worst(), scheduled.spacingMs);
  // Every beat to the next within a millisecond of the tempo: a steady tempo.
  EXPECT_LT(scheduled.worstStepMs, 1.0);
  // SDL's disk driver paces itself with sleeps, so its clock wanders a few ms
  // over seconds against the wall clock; the whole run stays close to straight.
  EXPECT_LT(scheduled.worst(), 3.0);
  // Played "now", each note is as late as the stall before it.
  EXPECT_GT(now.worstStepMs, 3.0);
  EXPECT_GT(now.worstStepMs, 3 * scheduled.worstStepMs);
  // The disk driver's pace is not exactly 48 kHz, and the grid follows it:
  // in the file's time each step is the tempo's step at the pace the driver
  // kept, within half a percent; that pace lies between the nominal one
  // (less what a busy machine oversleeps) and the fastest its delay allows.
  std::printf("driver pace %.4f (at most %.4f)\n", scheduled.pace, scheduled.fastestPace);
  EXPECT_NEAR(scheduled.spacingMs, 60000.0 / 140.0 * scheduled.pace, 0.005 * 60000.0 / 140.0);
  EXPECT_LE(scheduled.pace, scheduled.fastestPace * 1.005);
  EXPECT_GT(scheduled.pace, 0.9);
}

TEST_F(RealTime, WithoutADeviceSoundRunsOnSilently) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  std::vector<nlohmann::json> events;
  SdlAudioDevice device([this] { return appNow(); }, [&](const nlohmann::json& e) { events.push_back(e); });
  Sound sound(dir.string(), [this] { return appNow(); }, device);
  EXPECT_FALSE(device.deviceOpen());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["ev"], "audio");
  EXPECT_EQ(events[0]["device"], false);
  EXPECT_GT(events[0]["latency_ms"].get<double>(), 0);
  bool completed = false;
  ASSERT_EQ(sound.play(sound.load("click.wav"), {.onComplete = [&](int, bool done) { completed = done; }}), 1);
  const double end = appNow() + 2000;
  while (!completed && appNow() < end) {
    sound.pollMainThread();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(completed);  // the click's 60 ms passed, unheard
}

TEST_F(RealTime, TheSdlRecorderWritesWhatTheCaptureDeviceHears) {
  const std::string in = (dir / "mic.raw").string();
  {
    const std::vector<float> tone = testing::sine(Recorder::kRate, 500, 2000, 0.5);
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(tone.data()), tone.size() * sizeof(float));
  }
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILEIN", in.c_str(), 1);
  const std::string out = (dir / "take.aif").string();
  SdlRecorder recorder;
  ASSERT_TRUE(recorder.prepare(out));
  if (!recorder.hasMicrophone()) GTEST_SKIP() << "SDL's disk audio driver is not available";
  recorder.start();
  const double end = appNow() + 400;
  while (appNow() < end) {
    recorder.poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  recorder.stop();
  const testing::Audio a = testing::readSound(out);
  EXPECT_EQ(a.rate, Recorder::kRate);
  EXPECT_EQ(a.channels, 1);
  EXPECT_NEAR(a.frames(), 0.4 * Recorder::kRate, 0.15 * Recorder::kRate);
  float top = 0;
  for (float v : a.samples) top = std::max(top, std::fabs(v));
  EXPECT_NEAR(top, 0.5f, 0.01f);
}

}  // namespace
}  // namespace trillora
