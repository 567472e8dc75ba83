// Clicks: a short broadband burst stands out most above 8 kHz, where a sung
// voice has least energy. These compare the top band over a few milliseconds
// with the same band over the surrounding tenth of a second.
#pragma once

#include <span>

namespace trillora::sound {

// How far, in dB, the energy above 8 kHz in the loudest 5 ms window that
// starts within `searchSeconds` of `atSeconds` lies above the mean energy of
// that band over the 100 ms centred on `atSeconds`. About 2 dB for a steady
// voice; a tick of a millisecond or two reads far higher (13 dB at most).
double clickProminenceDb(std::span<const float> samples, double rate, double atSeconds, double searchSeconds = 0.01);

// The worst click between two moments (checked every 5 ms) and where it is.
struct Click {
  double atSeconds = 0, prominenceDb = -100;
};
Click worstClick(std::span<const float> samples, double rate, double fromSeconds, double toSeconds);

}  // namespace trillora::sound
