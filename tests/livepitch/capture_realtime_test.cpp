// The real host's microphone as a stream, through SDL's disk driver: what the
// capture device hears arrives on the main thread whole, in order and on
// time. It paces itself on the real clock: labelled realtime.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <thread>
#include <vector>

#include "platform/sdl/sdl_capture.h"

namespace trillora {
namespace {

double steadyMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

TEST(SdlCaptureStream, HandsOverEveryFrameInOrderAndSaysWhenItWasHeard) {
  const auto dir = std::filesystem::temp_directory_path() / ("trillora-capture-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string in = (dir / "mic.raw").string();
  std::vector<float> ramp(3 * CaptureStream::kRate);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i % 1000) / 1000.f;  // each frame knows its place
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(ramp.data()), std::streamsize(ramp.size() * sizeof(float)));
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILEIN", in.c_str(), 1);
  const double origin = steadyMs();
  auto appNow = [&] { return steadyMs() - origin; };
  {
    SdlCapture capture(appNow);
    if (capture.open() != CaptureStream::Status::Listening) GTEST_SKIP() << "SDL's disk audio driver is not available";
    EXPECT_GT(capture.bufferFrames(), 0);
    int64_t next = 0;
    bool inOrder = true, intact = true;
    double lastHeard = -1e9;
    const double end = appNow() + 500;
    while (appNow() < end) {
      CaptureChunk c;
      while (capture.read(c)) {
        inOrder = inOrder && c.firstFrame == next;
        for (int i = 0; i < c.frames; ++i) intact = intact && c.data[i] == ramp[size_t(c.firstFrame + i) % ramp.size()];
        next = c.firstFrame + c.frames;
        // Heard before it was read, and not long before.
        const double heard = capture.heardAt(next - 1);
        EXPECT_LE(heard, appNow() + 1);
        EXPECT_GT(heard, appNow() - 250);
        EXPECT_GE(heard, lastHeard - 1);
        lastHeard = heard;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    EXPECT_TRUE(inOrder);
    EXPECT_TRUE(intact);
    EXPECT_GT(next, CaptureStream::kRate / 5);  // most of the half second came through
    capture.close();
    EXPECT_FALSE(capture.isOpen());
    CaptureChunk c;
    EXPECT_FALSE(capture.read(c));
  }
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  {
    SdlCapture none(appNow);
    EXPECT_EQ(none.open(), CaptureStream::Status::NoDevice);
    EXPECT_FALSE(none.isOpen());
  }
  unsetenv("SDL_AUDIODRIVER");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace trillora
