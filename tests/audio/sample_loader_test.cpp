#include <gtest/gtest.h>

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
    for (int64_t i = 1000; i < 23000; ++i) {
      const int16_t a = sample->pcm[(i - 1) * c.channels], b = sample->pcm[i * c.channels];
      crossings += a < 0 && b >= 0;
      top = std::max<int16_t>(top, b);
      if (c.channels == 2) {
        ASSERT_NEAR(sample->pcm[i * 2 + 1], -b, 2);
      }
    }
    EXPECT_NEAR(crossings, 458, 2);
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

}  // namespace
}  // namespace trillora
