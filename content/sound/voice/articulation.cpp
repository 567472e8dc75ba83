/*
 * Glides from one articulation to another by interpolating each field on its own, so formants move
 * in straight lines in hertz: halfway between 500 and 700 Hz is 600.
 */
#include "articulation.h"

namespace trillora::sound {

namespace {
double mix(double a, double b, double u) { return a + (b - a) * u; }
}  // namespace

// A field added to Articulation must be mixed here too, or the result keeps its default. u is not
// clamped, so values outside 0 to 1 extrapolate.
Articulation blend(const Articulation& a, const Articulation& b, double u) {
  Articulation r;
  r.voice = mix(a.voice, b.voice, u);
  r.breath = mix(a.breath, b.breath, u);
  r.frication = mix(a.frication, b.frication, u);
  r.fricationHz = mix(a.fricationHz, b.fricationHz, u);
  r.fricationBandwidth = mix(a.fricationBandwidth, b.fricationBandwidth, u);
  for (int i = 0; i < kFormants; ++i) {
    r.tract.hz[i] = mix(a.tract.hz[i], b.tract.hz[i], u);
    r.tract.bandwidth[i] = mix(a.tract.bandwidth[i], b.tract.bandwidth[i], u);
  }
  r.nasal = mix(a.nasal, b.nasal, u);
  r.nasalZeroHz = mix(a.nasalZeroHz, b.nasalZeroHz, u);
  r.nasalZeroBandwidth = mix(a.nasalZeroBandwidth, b.nasalZeroBandwidth, u);
  r.flutter = mix(a.flutter, b.flutter, u);
  r.flutterRate = mix(a.flutterRate, b.flutterRate, u);
  r.flutterClosed = mix(a.flutterClosed, b.flutterClosed, u);
  r.flutterMuffleHz = mix(a.flutterMuffleHz, b.flutterMuffleHz, u);
  r.flutterPuff = mix(a.flutterPuff, b.flutterPuff, u);
  r.flutterPuffHz = mix(a.flutterPuffHz, b.flutterPuffHz, u);
  return r;
}

}  // namespace trillora::sound
