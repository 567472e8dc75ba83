// The glide has a wide (AVX2) kernel and a portable one; where the CPU has
// both, they must sound the same: gliding rates and volumes, fades, mono and
// stereo, loops and ends, compared frame by frame.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/audio/mixer.h"

namespace trillora {
namespace {

TEST(GlideKernel, WideAndPortableKernelsMixTheSame) {
  SampleData mono, stereo;
  mono.frames = stereo.frames = 9001;
  stereo.channels = 2;
  for (int64_t i = 0; i < mono.frames; ++i) {
    mono.pcm.push_back(static_cast<int16_t>(20000 * std::sin(i * 0.05) + 3000 * std::sin(i * 1.3)));
    stereo.pcm.push_back(static_cast<int16_t>(15000 * std::sin(i * 0.031)));
    stereo.pcm.push_back(static_cast<int16_t>(-12000 * std::cos(i * 0.47)));
  }
  Mixer wide(48000, true), portable(48000, false);
  auto both = [&](MixerCommand c) {
    ASSERT_TRUE(wide.post(c));
    ASSERT_TRUE(portable.post(c));
  };
  for (int ch = 0; ch < 8; ++ch)
    both({.kind = MixerCommand::Kind::Play, .channel = static_cast<int8_t>(ch), .playId = static_cast<uint32_t>(ch + 1),
          .sample = ch % 2 ? &stereo : &mono, .startFrame = ch * 101, .frames = ch % 3 ? 0 : 3000,
          .playCount = ch % 4});
  std::vector<float> a(2 * 512), b(2 * 512);
  float worst = 0;
  for (int block = 0; block < 120; ++block) {
    for (int ch = 0; ch < 8; ++ch) {
      if ((block + ch) % 3 == 0)
        both({.kind = MixerCommand::Kind::SetRate, .channel = static_cast<int8_t>(ch),
              .playId = static_cast<uint32_t>(ch + 1), .value = 0.5f + 0.1f * ((block * 7 + ch) % 16)});
      if ((block + ch) % 7 == 0)
        both({.kind = MixerCommand::Kind::SetVolume, .channel = static_cast<int8_t>(ch),
              .value = 0.2f + 0.1f * ((block + ch) % 8)});
    }
    wide.render(a.data(), 512);
    portable.render(b.data(), 512);
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
  }
  // Float rounding only: far below one 16-bit step (3e-5).
  EXPECT_LT(worst, 2e-5f);
}

}  // namespace
}  // namespace trillora
