// render() runs on the audio callback and must never allocate. Every
// allocation in this test binary goes through the counting operator new
// below; the test turns counting on around render() only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "audio_test_util.h"
#include "platform/audio/mixer.h"

// Sanitizers bring their own allocator and run before thread-locals exist: the
// count is taken in the plain build only.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define TRILLORA_COUNT_ALLOCATIONS 0
#else
#define TRILLORA_COUNT_ALLOCATIONS 1
#endif

namespace {
thread_local bool counting = false;
thread_local long allocations = 0;
}  // namespace

#if TRILLORA_COUNT_ALLOCATIONS
// GCC 12 takes the replaced operators' own malloc and free for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (counting) ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace trillora {
namespace {

TEST(RenderAllocation, RenderNeverAllocates) {
  if (!TRILLORA_COUNT_ALLOCATIONS) GTEST_SKIP() << "allocations are counted in the plain build";
  SampleData mono, stereo;
  mono.frames = stereo.frames = 4800;
  stereo.channels = 2;
  mono.pcm.assign(4800, 1000);
  stereo.pcm.assign(9600, -1000);

  Mixer mixer(48000);
  std::vector<float> out(2 * 512);
  uint32_t id = 1;
  auto post = [&](MixerCommand c) { ASSERT_TRUE(mixer.post(c)); };
  for (int ch = 0; ch < kChannelCount; ++ch) {
    post({.kind = MixerCommand::Kind::Play, .channel = static_cast<int8_t>(ch), .playId = id++,
          .sample = ch % 2 ? &stereo : &mono, .startFrame = ch * 37, .frames = ch % 3 ? 0 : 2000,
          .maxFrames = ch % 5 ? 0 : 3000, .playCount = ch % 4});
  }
  long total = 0;
  MixerCompletion done;
  for (int block = 0; block < 200; ++block) {
    // Commands of every kind between blocks, as the main thread would send them.
    const int8_t ch = static_cast<int8_t>(block % kChannelCount);
    post({.kind = MixerCommand::Kind::SetRate, .channel = ch, .playId = static_cast<uint32_t>(ch + 1),
          .value = 0.5f + (block % 7) * 0.25f});
    post({.kind = MixerCommand::Kind::SetVolume, .channel = ch, .value = (block % 10) / 10.0f});
    if (block == 50) post({.kind = MixerCommand::Kind::FadeOut, .channel = 3, .playId = 4, .frames = 5000});
    if (block == 60) post({.kind = MixerCommand::Kind::Stop, .channel = 4, .playId = 5});
    if (block == 70) post({.kind = MixerCommand::Kind::PauseAll});
    if (block == 80) post({.kind = MixerCommand::Kind::ResumeAll});
    if (block == 90)
      post({.kind = MixerCommand::Kind::Play, .channel = 4, .playId = id++, .sample = &stereo, .playCount = 0});
    if (block == 150) post({.kind = MixerCommand::Kind::StopAll});

    counting = true;
    mixer.render(out.data(), block % 3 ? 512 : 300);
    counting = false;
    total += allocations;
    allocations = 0;
    while (mixer.nextCompletion(done)) {
    }
  }
  EXPECT_EQ(total, 0);
  // The counter works: it sees an allocation when there is one.
  counting = true;
  void* probe = ::operator new(16);
  counting = false;
  ::operator delete(probe);
  EXPECT_EQ(allocations, 1);
}

}  // namespace
}  // namespace trillora
