// A formant-synthesised singing voice for tests: a pitch contour of known
// truth (holds, glides, scoops, vibrato, a crack into falsetto, rests) sung on
// a vowel with a man's or a woman's formants, with breath noise. It stands in
// for a singer at the microphone wherever a test needs to know exactly what
// was sung, independent of the app's own sung samples.
//
//   PitchContour c(220);                       // starts on 220 Hz
//   c.scoop(-80, 60).hold(400).vibrato(5.5, 40).glide(330, 200).crack(660).hold(300).rest(100);
//   FormantVoice v{.vowel = Vowel::i, .formants = Formants::female, .breath = 0.05};
//   Sung s = sing(c, v);  // s.samples at 48 kHz; s.truthHz(frame) the pitch sung there (0: silence)
//
// The source is a band-limited sawtooth (PolyBLEP: no aliased partials that
// would make a tone of other pitches), through a glottal tilt, steeper in
// falsetto, and five formant resonators in cascade. Deterministic: the same
// contour and voice give the same samples.
//
// A suite links the library `trillora_formant_voice` (tests/support); built
// alone (TRILLORA_ONLY) it adds tests/support itself, as tests/livepitch does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace trillora::testing {

enum class Vowel { a, i, u };
enum class Formants { male, female };

class PitchContour {
 public:
  static constexpr int kRate = 48000;

  explicit PitchContour(double startHz) : hz_(startHz) {}

  // Sings on at the present pitch for `ms`.
  PitchContour& hold(double ms);
  // Slides to `toHz` over `ms`, evenly in cents.
  PitchContour& glide(double toHz, double ms);
  // Begins the present note `cents` away and reaches it over `ms`.
  PitchContour& scoop(double cents, double ms);
  // Jumps to `hz` at once (a new note, same breath).
  PitchContour& jump(double hz);
  // Breaks into falsetto on `hz` (a thinner, purer tone from here on).
  PitchContour& crack(double hz);
  // Back into full voice.
  PitchContour& chest();
  // Vibrato from here on: `rateHz`, half the swing `cents` (0: none).
  PitchContour& vibrato(double rateHz, double cents);
  // Silence for `ms`; the voice starts afresh after it.
  PitchContour& rest(double ms);

  int frames() const { return static_cast<int>(hz_per_frame_.size()); }
  double lengthMs() const { return frames() * 1000.0 / kRate; }
  // The pitch sung at a frame, vibrato included; 0 in silence.
  float hzAt(int frame) const { return frame >= 0 && frame < frames() ? hz_per_frame_[std::size_t(frame)] : 0.f; }
  bool falsettoAt(int frame) const { return frame >= 0 && frame < frames() && falsetto_[std::size_t(frame)]; }

 private:
  void add(double hz);

  double hz_;
  bool inFalsetto_ = false;
  double vibratoRate_ = 0, vibratoCents_ = 0, vibratoPhase_ = 0;
  std::vector<float> hz_per_frame_;
  std::vector<uint8_t> falsetto_;
};

struct FormantVoice {
  Vowel vowel = Vowel::a;
  Formants formants = Formants::male;
  double breath = 0.02;  // breath noise, as a share of the voice's RMS
  double level = 0.1;    // RMS of each sung stretch (from rest to rest)
  uint32_t seed = 1;
};

struct Sung {
  std::vector<float> samples;  // mono, 48 kHz
  const PitchContour* contour = nullptr;
  float truthHz(int frame) const { return contour ? contour->hzAt(frame) : 0.f; }
};

// The contour must outlive the result (truthHz reads it).
Sung sing(const PitchContour& contour, const FormantVoice& voice);

}  // namespace trillora::testing
