// A fixed-capacity, lock-free ring between exactly one producer thread and one
// consumer thread (main thread → audio callback for commands, and back for
// completions). Two atomic indices, storage allocated once at construction:
// push and pop never allocate, lock or block, so the audio thread may use them.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <type_traits>

namespace trillora {

template <typename T>
class SpscQueue {
  static_assert(std::is_trivially_copyable_v<T>, "the audio thread copies items bytewise");

 public:
  // capacity is rounded up to a power of two.
  explicit SpscQueue(size_t capacity) {
    size_t c = 2;
    while (c < capacity) c <<= 1;
    mask_ = c - 1;
    items_ = std::make_unique<T[]>(c);
  }

  size_t capacity() const { return mask_ + 1; }

  // Producer side. False when full (the item is not taken).
  bool push(const T& item) {
    const size_t w = write_.load(std::memory_order_relaxed);
    if (w - read_.load(std::memory_order_acquire) > mask_) return false;
    items_[w & mask_] = item;
    write_.store(w + 1, std::memory_order_release);
    return true;
  }

  // Consumer side. False when empty.
  bool pop(T& item) {
    const size_t r = read_.load(std::memory_order_relaxed);
    if (r == write_.load(std::memory_order_acquire)) return false;
    item = items_[r & mask_];
    read_.store(r + 1, std::memory_order_release);
    return true;
  }

  // Either side; a snapshot that may be stale by the time it is read.
  size_t size() const {
    return write_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire);
  }

 private:
  std::unique_ptr<T[]> items_;
  size_t mask_ = 0;
  // Apart, so the two threads do not fight over one cache line.
  alignas(64) std::atomic<size_t> write_{0};
  alignas(64) std::atomic<size_t> read_{0};
};

}  // namespace trillora
