// The headless recorder: the flow driver's --mic file stands in for the
// microphone, for as long as the recording lasted on the app clock.
#include <gtest/gtest.h>

#include "audio_test_util.h"
#include "platform/headless/file_recorder.h"

namespace trillora {
namespace {

TEST(FileRecorder, CopiesTheMicFileForTheRecordedTimeInTheNamedFormat) {
  const auto dir = testing::freshDir("recorder");
  const std::string mic = (dir / "mic.wav").string();
  ASSERT_TRUE(testing::writeSound(mic, testing::sine(48000, 300, 1000, 0.5), 48000));
  struct Case {
    const char* name;
    std::string micFile;
    double recordMs;
    int expectedMajorFormat;
    double soundMs;  // how much of it is the mic's sound
  };
  const Case cases[] = {
      {"take.wav", mic, 400, SF_FORMAT_WAV, 400},
      {"take.aif", mic, 400, SF_FORMAT_AIFF, 400},
      {"longer.wav", mic, 1500, SF_FORMAT_WAV, 1000},  // the rest is silence
      {"nomic.wav", "", 300, SF_FORMAT_WAV, 0},
      {"badmic.wav", (dir / "missing.wav").string(), 300, SF_FORMAT_WAV, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double now = 5000;
    FileRecorder recorder(c.micFile, [&] { return now; });
    const std::string out = (dir / c.name).string();
    ASSERT_TRUE(recorder.start(out));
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
    long lastLoud = -1;
    for (long i = 0; i < a.frames(); ++i)
      if (std::fabs(a.at(i)) > 0.1f) lastLoud = i;
    EXPECT_NEAR(lastLoud, c.soundMs * Recorder::kRate / 1000, 200);
  }
  std::filesystem::remove_all(dir);
}

TEST(FileRecorder, AFileThatCannotBeMadeIsRefused) {
  double now = 0;
  FileRecorder recorder("", [&] { return now; });
  EXPECT_FALSE(recorder.start("/nonexistent-dir/take.wav"));
  EXPECT_FALSE(recorder.recording());
  recorder.stop();  // harmless
}

}  // namespace
}  // namespace trillora
