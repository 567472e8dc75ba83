/*
 * Checks how sound files become 16-bit samples at a requested output rate. Each test writes its
 * inputs into a fresh directory, loads them through loadSampleFile or loadSampleBytes, and
 * compares frame counts and sample values with what was written. Input that holds no frames must
 * give an empty result, while input cut short must still give its whole frames.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "audio_test_util.h"
#include "platform/audio/sample.h"

namespace trillora {
namespace {

TEST(SampleLoader, ReadsEachFormatAndConvertsToTheOutputRate) {
  const auto dir = testing::freshDir("loader");
  struct Case {
    const char* file;
    int format, rate, channels;
  };
  // Only the first case is already at 48 kHz; the others are converted up from 44.1 and 22.05 kHz
  // or down from 96 kHz.
  const Case cases[] = {
      {"a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1},
      {"b.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 44100, 1},
      {"c.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 22050, 2},
      {"d.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 96000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<float> tone = testing::sine(c.rate, 1000, 500, 0.5);
    if (c.channels == 2) {  // left the tone, right its negative
      std::vector<float> stereo;
      for (float v : tone) stereo.insert(stereo.end(), {v, -v});
      tone = stereo;
    }
    const std::string path = (dir / c.file).string();
    ASSERT_TRUE(testing::writeSound(path, tone, c.rate, c.channels, c.format));
    const auto sample = loadSampleFile(path, 48000);
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->channels, c.channels);
    EXPECT_NEAR(sample->frames, 24000, 48);  // 500 ms at 48 kHz
    // Still a 1 kHz tone at 0.5: 48 frames a cycle.
    int crossings = 0;
    int16_t top = 0;
    // The first and last 1000 or so frames are left out, since rate conversion can distort a tone
    // where it starts and stops.
    for (int64_t i = 1000; i < 23000; ++i) {
      const int16_t a = sample->pcm[(i - 1) * c.channels], b = sample->pcm[i * c.channels];
      // Counts rising crossings on the left channel, one per cycle: 22000 frames at 48 a cycle
      // give about 458.
      crossings += a < 0 && b >= 0;
      top = std::max<int16_t>(top, b);
      if (c.channels == 2) {
        // Right must still mirror left, which fails if channels are mixed together or slip by a
        // frame.
        ASSERT_NEAR(sample->pcm[i * 2 + 1], -b, 2);
      }
    }
    EXPECT_NEAR(crossings, 458, 2);
    // Half of 16-bit full scale: 0.5 * 32768 = 16384.
    EXPECT_NEAR(top, 16384, 400);
  }
  std::filesystem::remove_all(dir);
}

TEST(SampleLoader, GivesNothingForFilesThatHoldNoSound) {
  const auto dir = testing::freshDir("loader-bad");
  const std::string good = (dir / "good.wav").string();
  ASSERT_TRUE(testing::writeSound(good, testing::sine(48000, 440, 100), 48000));
  std::string bytes;
  {
    std::ifstream in(good, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  struct Case {
    const char* name;
    std::string content;
  };
  const Case cases[] = {
      {"empty", ""},
      {"text", "hello, not a sound"},
      {"header only", bytes.substr(0, 44)},
      {"torn header", bytes.substr(0, 20)},
      {"no frames", [] {
         const auto p = testing::freshDir("loader-zero") / "z.wav";
         testing::writeSound(p.string(), {}, 48000);
         std::ifstream in(p, std::ios::binary);
         return std::string(std::istreambuf_iterator<char>(in), {});
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir / "bad.wav").string();
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the load; opening it also truncates the previous case's content.
    std::ofstream(path, std::ios::binary) << c.content;
    EXPECT_FALSE(loadSampleFile(path, 48000));
    EXPECT_FALSE(loadSampleBytes(c.content.data(), c.content.size(), 48000));
  }
  EXPECT_FALSE(loadSampleFile((dir / "missing.wav").string(), 48000));
  // A file cut short keeps what it has.
  const std::string cut = bytes.substr(0, 44 + 2 * 1000);
  const auto partial = loadSampleBytes(cut.data(), cut.size(), 48000);
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->frames, 1000);
  std::filesystem::remove_all(dir);
}

// Files already at the output rate are read straight into 16 bits: the
// values come back exactly, and a file cut short (its header claiming more)
// gives the frames it really holds.
TEST(SampleLoader, ReadsFilesAtTheOutputRateExactlyEvenWhenCutShort) {
  const auto dir = testing::freshDir("onepass");
  const std::string path = (dir / "ramp.wav").string();
  std::vector<int16_t> ramp(30000);
  // Steps of 7 from -32768, wrapping after 32766 to -32763. No value repeats within the 30000
  // samples, so a shift, repeat or rescale shows up.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(static_cast<int>(i * 7 % 65536) - 32768);
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  sf_writef_short(f, ramp.data(), 15000);
  sf_close(f);

  auto sample = loadSampleFile(path, 48000);
  ASSERT_TRUE(sample);
  EXPECT_EQ(sample->channels, 2);
  EXPECT_EQ(sample->frames, 15000);
  EXPECT_EQ(sample->pcm, ramp);

  std::filesystem::resize_file(path, 44 + 4 * 1000 + 2);  // header, 1000 frames and half of one more
  sample = loadSampleFile(path, 48000);
  ASSERT_TRUE(sample);
  EXPECT_EQ(sample->frames, 1000);
  // Runs over all of pcm, so padding left after the 1000 frames would fail too.
  EXPECT_TRUE(std::equal(sample->pcm.begin(), sample->pcm.end(), ramp.begin()));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace trillora
