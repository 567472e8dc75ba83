// A device for the audio tests that runs the mixer on a thread of its own,
// as a real device callback does.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "platform/audio/audio_device.h"

namespace trillora::testing {

// Like a device callback: its own thread, pulling 256-frame blocks. Where a
// play lands is the test's choice: frameFor(frames pulled so far, app time).
class ThreadedDevice final : public AudioDevice {
 public:
  using FrameFor = std::function<int64_t(int64_t pulled, double appMs)>;
  ThreadedDevice(int rate, FrameFor frameFor) : rate_(rate), frameFor_(std::move(frameFor)) {}
  ~ThreadedDevice() override { stop(); }
  void start(AudioRenderer& renderer) override {
    running_ = true;
    thread_ = std::thread([this, &renderer] {
      std::vector<float> block(2 * 256);
      while (running_.load(std::memory_order_acquire)) {
        renderer.render(block.data(), 256);
        frames_.fetch_add(256, std::memory_order_release);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  }
  void stop() override {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }
  int sampleRate() const override { return rate_; }
  double latencyMs() const override { return 10; }
  int64_t frameForAppTime(double appMs) override { return frameFor_(frames_.load(std::memory_order_acquire), appMs); }

 private:
  int rate_;
  FrameFor frameFor_;
  std::atomic<bool> running_{false};
  std::atomic<int64_t> frames_{0};
  std::thread thread_;
};

}  // namespace trillora::testing
