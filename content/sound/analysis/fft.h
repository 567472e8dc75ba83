// In-place radix-2 FFT: all the spectra the sound checks need are power-of-two sized.
#pragma once

#include <complex>
#include <vector>

namespace trillora::sound {

// data.size() must be a power of two.
void fft(std::vector<std::complex<double>>& data);

size_t nextPowerOfTwo(size_t n);

}  // namespace trillora::sound
