// Tract shapes of the sounds the singer makes, per voice. The vowel formants
// follow the average American English vowels measured by Hillenbrand et al.
// (1995) for men and for women; the consonant shapes follow the usual
// textbook values (nasal murmurs after Fujimura, 1962).
#pragma once

#include "articulation.h"
#include "singer.h"

namespace trillora::sound {

enum class Vowel {
  ee,     // heed
  ay,     // hayed, where it starts
  ayEnd,  // where "ay" glides to: the tongue rises toward "ee"
  eh,     // head
  aa,     // had
  ah,     // hod, father
  uh,     // hud
  oh,     // hoed
  oo,     // who'd
};

enum class Nasal { m, n, ng };

TractShape vowelShape(Vowel v, Gender g);

// Voiced, open vowel articulation.
Articulation vowel(Vowel v, const Singer& s, double level = 1.0);

// The nasal murmur: mouth closed at the lips (m), the ridge (n) or the soft
// palate (ng), sound leaving through the nose.
Articulation nasalMurmur(Nasal n, const Singer& s, double level = 0.8);

// The lateral "l": tongue tip up, air around its sides.
Articulation lateral(const Singer& s, double level = 0.75);

// A closed stop: silence, or for voiced stops a faint low "voice bar".
Articulation stopClosure(const Singer& s, bool voiced);

// Where the formants start as a stop or nasal opens into vowel v (locus
// equations: the second formant starts part-way between a place-of-
// articulation value and the vowel's own).
enum class Place { lips, ridge, velum };
TractShape releaseShape(Place p, Vowel v, Gender g);

// Vibrating lips ("lip bubbles") and the trilled tongue tip.
Articulation lipTrill(const Singer& s);
Articulation tongueTrill(const Singer& s);

}  // namespace trillora::sound
