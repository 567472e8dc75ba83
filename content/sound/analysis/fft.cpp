/*
 * Computes a forward, unscaled FFT in place: samples are first put in bit-reversed order, then
 * combined in blocks of doubling length.
 */
#include "fft.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace trillora::sound {

// Gives 8 for 5, and 1 for both 0 and 1.
size_t nextPowerOfTwo(size_t n) {
  size_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

void fft(std::vector<std::complex<double>>& data) {
  const size_t n = data.size();
  // j is i with its bits reversed: for n = 8, i = 1 pairs with j = 4.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(data[i], data[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2.0 * std::numbers::pi / static_cast<double>(len);
    const std::complex<double> step(std::cos(angle), std::sin(angle));
    for (size_t start = 0; start < n; start += len) {
      std::complex<double> w(1.0, 0.0);
      for (size_t k = 0; k < len / 2; ++k) {
        auto even = data[start + k];
        auto odd = data[start + k + len / 2] * w;
        data[start + k] = even + odd;
        data[start + k + len / 2] = even - odd;
        w *= step;
      }
    }
  }
}

}  // namespace trillora::sound
