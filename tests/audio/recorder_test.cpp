// The recorders. Headless: the flow driver's --mic file stands in for the
// microphone, playing on the app clock, and a take holds what it played
// while recording. Real: SDL's
// capture device, here SDL's disk driver reading a known recording as the
// microphone, and what it writes must be that recording.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include "audio_test_util.h"
#include "platform/headless/file_recorder.h"
#include "platform/sdl/sdl_recorder.h"

namespace trillora {
namespace {

TEST(FileRecorder, RecordsWhatTheMicFilePlaysOnTheAppClockInTheNamedFormat) {
  const auto dir = testing::freshDir("recorder");
  const std::string mic = (dir / "mic.wav").string();
  // The file plays from the start of the run: silent for its first second,
  // then a tone for one more.
  std::vector<float> heard(48000, 0.f);
  const auto tone = testing::sine(48000, 300, 1000, 0.5);
  heard.insert(heard.end(), tone.begin(), tone.end());
  ASSERT_TRUE(testing::writeSound(mic, heard, 48000));
  struct Case {
    const char* name;
    std::string micFile;
    double startMs, recordMs;
    int expectedMajorFormat;
    double firstLoudMs, lastLoudMs;  // where the tone is in the take; -1: nowhere
  };
  const Case cases[] = {
      {"take.wav", mic, 1000, 400, SF_FORMAT_WAV, 0, 400},
      {"take.aif", mic, 1000, 400, SF_FORMAT_AIFF, 0, 400},
      {"early.wav", mic, 500, 1000, SF_FORMAT_WAV, 500, 1000},   // the silence first, then the tone
      {"longer.wav", mic, 1000, 1500, SF_FORMAT_WAV, 0, 1000},   // the file ends: silence
      {"after.wav", mic, 2500, 300, SF_FORMAT_WAV, -1, -1},      // begun after the file's end
      {"nomic.wav", "", 1000, 300, SF_FORMAT_WAV, -1, -1},
      {"badmic.wav", (dir / "missing.wav").string(), 1000, 300, SF_FORMAT_WAV, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double now = c.startMs - 250;
    FileRecorder recorder(c.micFile, [&] { return now; });
    const std::string out = (dir / c.name).string();
    ASSERT_TRUE(recorder.prepare(out));
    EXPECT_FALSE(recorder.recording());
    now += 250;  // prepared ahead: that time is not recorded
    recorder.start();
    EXPECT_TRUE(recorder.recording());
    now += c.recordMs;
    recorder.stop();
    EXPECT_FALSE(recorder.recording());

    SF_INFO info{};
    SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
    ASSERT_TRUE(f);
    sf_close(f);
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, c.expectedMajorFormat);
    EXPECT_EQ(info.samplerate, Recorder::kRate);
    EXPECT_EQ(info.channels, Recorder::kChannels);
    EXPECT_EQ(info.frames, std::lround(c.recordMs * Recorder::kRate / 1000));
    const testing::Audio a = testing::readSound(out);
    long firstLoud = -1, lastLoud = -1;
    for (long i = 0; i < a.frames(); ++i)
      if (std::fabs(a.at(i)) > 0.1f) {
        if (firstLoud < 0) firstLoud = i;
        lastLoud = i;
      }
    const double perMs = Recorder::kRate / 1000.0;
    if (c.firstLoudMs < 0) {
      EXPECT_EQ(firstLoud, -1);
    } else {
      EXPECT_NEAR(firstLoud, c.firstLoudMs * perMs, 200);
      EXPECT_NEAR(lastLoud, c.lastLoudMs * perMs, 200);
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(FileRecorder, AFileThatCannotBeMadeIsRefused) {
  double now = 0;
  FileRecorder recorder("", [&] { return now; });
  EXPECT_FALSE(recorder.prepare("/nonexistent-dir/take.wav"));
  recorder.start();  // nothing to start
  EXPECT_FALSE(recorder.recording());
  recorder.stop();  // harmless
}

TEST(FileRecorder, AFilePreparedButNeverStartedIsEmpty) {
  const auto dir = testing::freshDir("recorder-unstarted");
  double now = 0;
  FileRecorder recorder("", [&] { return now; });
  const std::string out = (dir / "take.wav").string();
  ASSERT_TRUE(recorder.prepare(out));
  EXPECT_TRUE(recorder.prepared());
  now += 3000;
  recorder.stop();
  EXPECT_FALSE(recorder.prepared());
  SF_INFO info{};
  SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
  ASSERT_TRUE(f);
  sf_close(f);
  EXPECT_EQ(info.frames, 0);
  std::filesystem::remove_all(dir);
}

// The best match of `take` against `source` over lags 0..maxLag: the lag and
// its normalised correlation over the part both hold.
std::pair<long, double> bestMatch(const std::vector<float>& source, const std::vector<float>& take, long maxLag,
                                  long length) {
  std::pair<long, double> best{-1, -1};
  for (long lag = 0; lag <= maxLag; ++lag) {
    double st = 0, ss = 0, tt = 0;
    for (long i = 0; i < length && i + lag < long(take.size()) && i < long(source.size()); ++i) {
      const double a = source[size_t(i)], b = take[size_t(i + lag)];
      st += a * b, ss += a * a, tt += b * b;
    }
    const double r = ss > 0 && tt > 0 ? st / std::sqrt(ss * tt) : 0;
    if (r > best.second) best = {lag, r};
  }
  return best;
}

TEST(SdlRecorder, RecordsWhatTheMicrophoneHears) {
  const auto dir = testing::freshDir("sdl-capture");
  // The known recording: a gliding tone under noise, so no lag but the true
  // one matches it; kept as a WAV, and read back as the microphone's stream
  // (the disk driver reads raw samples in the format the recorder asks for).
  const int rate = Recorder::kRate;
  std::vector<float> known(size_t(rate * 1.2));
  std::mt19937 noise(7);
  std::uniform_real_distribution<float> hiss(-0.1f, 0.1f);
  for (size_t i = 0; i < known.size(); ++i) {
    const double t = double(i) / rate;
    known[i] = float(0.4 * std::sin(2 * M_PI * (220 * t + 300 * t * t))) + hiss(noise);
  }
  const std::string wav = (dir / "known.wav").string();
  ASSERT_TRUE(testing::writeSound(wav, known, rate));
  const testing::Audio source = testing::readSound(wav);
  ASSERT_EQ(source.rate, rate);
  const std::string mic = (dir / "mic.raw").string();
  std::ofstream(mic, std::ios::binary)
      .write(reinterpret_cast<const char*>(source.samples.data()), std::streamsize(source.samples.size() * sizeof(float)));

  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILEIN", mic.c_str(), 1);
  const std::string out = (dir / "take.wav").string();
  {
    SdlRecorder recorder;
    ASSERT_TRUE(recorder.prepare(out));
    if (!recorder.hasMicrophone()) GTEST_SKIP() << "SDL's disk audio driver is not available";
    // Prepared ahead of time: nothing is taken from the microphone until it starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    recorder.start();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < end) {
      recorder.poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    recorder.stop();
  }
  const testing::Audio take = testing::readSound(out);
  ASSERT_EQ(take.rate, rate);
  ASSERT_EQ(take.channels, 1);
  ASSERT_GT(take.frames(), long(source.samples.size()));
  // Recorded for 1.5 s; the 200 ms while it was only prepared are not in it
  // (the disk driver reads in real time, or slower on a busy machine).
  EXPECT_LT(take.frames(), long(1.6 * rate));
  const auto [lag, r] = bestMatch(source.samples, take.samples, 4096, long(source.samples.size()));
  EXPECT_EQ(lag, 0);  // from the stream's first sample, none dropped while prepared
  EXPECT_GT(r, 0.999);
  // After the stream has run out the driver hears silence, and so does the take.
  float after = 0;
  for (long i = long(source.samples.size()) + 64; i < take.frames(); ++i) after = std::max(after, std::fabs(take.at(i)));
  EXPECT_LT(after, 1e-3f);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace trillora
