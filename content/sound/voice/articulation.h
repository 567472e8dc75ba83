// What the voice is doing at one moment: how strongly the folds vibrate, how
// much breath and hiss there is, the shape of the vocal tract (its formants),
// the nasal coupling and any lip or tongue flutter. A performance is a list of
// these at given times; the renderer glides between them.
#pragma once

#include <array>

namespace trillora::sound {

constexpr int kFormants = 5;  // the movable ones; higher ones are fixed per voice

struct TractShape {
  std::array<double, kFormants> hz{};
  std::array<double, kFormants> bandwidth{};
};

struct Articulation {
  double voice = 0;          // glottal pulse amplitude, 0 (silent) to 1 (full voice)
  double breath = 0;         // aspiration noise at the glottis, through the tract
  double frication = 0;      // noise made at a constriction (burst, hiss), bypassing the tract
  double fricationHz = 3000;
  double fricationBandwidth = 2000;
  TractShape tract;
  double nasal = 0;          // depth of the nasal antiresonance, 0 (oral) to 1 (nasal murmur)
  double nasalZeroHz = 1000;
  double nasalZeroBandwidth = 200;
  double flutter = 0;        // depth of lip or tongue flutter gating, 0 to 1
  double flutterRate = 25;   // flaps a second
  double flutterClosed = 0.4;     // share of each flap with the passage closed
  double flutterMuffleHz = 600;   // what passes while it is closed
  double flutterPuff = 0;         // noise puff at each opening
  double flutterPuffHz = 1200;
};

// Linear blend: u = 0 gives a, u = 1 gives b.
Articulation blend(const Articulation& a, const Articulation& b, double u);

}  // namespace trillora::sound
