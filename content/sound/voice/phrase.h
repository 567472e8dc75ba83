// Builds performances syllable by syllable: where each consonant closes and
// opens, how the voice starts, joins the next note and lets go.
#pragma once

#include <vector>

#include "phonemes.h"
#include "voice_renderer.h"

namespace trillora::sound {

enum class Onset { none, b, k, g, l, m, n };

enum class Nucleus { vowel, hum, lipTrill, tongueTrill };

struct Syllable {
  Onset onset = Onset::none;
  Nucleus nucleus = Nucleus::vowel;
  Vowel vowel = Vowel::ah;
  bool glidesTo = false;  // a diphthong: ends on `offglide`
  Vowel offglide = Vowel::ayEnd;
  Nasal hum = Nasal::m;
};

class PhraseBuilder {
 public:
  explicit PhraseBuilder(const Singer& singer) : singer_(singer) {}

  // Sings `syllable` on `key` from `start` to `end` (seconds). `joined`: it
  // follows the previous syllable in one breath (legato); `last`: the voice
  // lets go at `end`.
  void sing(const Syllable& syllable, double key, double start, double end, bool joined, bool last);

  Performance finish(double seconds);

 private:
  Articulation nucleus(const Syllable& s, double level) const;
  void add(double t, const Articulation& a);
  // Returns when the syllable's nucleus is reached, at `level`.
  double onset(const Syllable& s, double start, bool joined, double level);

  Singer singer_;
  Performance performance_;
  Articulation previous_;  // the nucleus sung last
};

}  // namespace trillora::sound
