#include "phonemes.h"

namespace trillora::sound {

namespace {

// F1..F5 in Hz: F1-F3 from the Hillenbrand averages, F4-F5 typical values.
struct Row {
  double male[kFormants];
  double female[kFormants];
};

Row vowelRow(Vowel v) {
  switch (v) {
    // A woman's "ee" has F2 and F3 so high that F4 and F5 where her other
    // vowels have them would crowd the fixed formants above 5 kHz and make
    // it shrill: they sit a little lower.
    case Vowel::ee: return {{342, 2322, 3000, 3657, 4300}, {437, 2761, 3372, 4100, 4700}};
    case Vowel::ay: return {{476, 2089, 2691, 3649, 4300}, {536, 2530, 3047, 4300, 4950}};
    // The offglide of "hayed" closes toward "heed": F1 falls, F2 rises.
    case Vowel::ayEnd: return {{390, 2250, 2800, 3650, 4300}, {445, 2780, 3250, 4300, 4950}};
    case Vowel::eh: return {{580, 1799, 2605, 3677, 4300}, {731, 2058, 2979, 4300, 4950}};
    case Vowel::aa: return {{588, 1952, 2601, 3624, 4300}, {669, 2349, 2972, 4300, 4950}};
    case Vowel::ah: return {{768, 1333, 2522, 3687, 4300}, {936, 1551, 2815, 4300, 4950}};
    case Vowel::uh: return {{623, 1200, 2550, 3557, 4300}, {753, 1426, 2933, 4300, 4950}};
    case Vowel::oh: return {{497, 910, 2459, 3384, 4200}, {555, 1035, 2828, 4100, 4900}};
    case Vowel::oo: return {{378, 997, 2343, 3357, 4200}, {459, 1105, 2735, 4100, 4900}};
  }
  return {};
}

TractShape shape(const double (&hz)[kFormants], const double (&bw)[kFormants]) {
  TractShape t;
  for (int i = 0; i < kFormants; ++i) t.hz[i] = hz[i], t.bandwidth[i] = bw[i];
  return t;
}

}  // namespace

TractShape vowelShape(Vowel v, Gender g) {
  Row row = vowelRow(v);
  // Bandwidths widen a little with frequency; women's a little wider.
  const double male[kFormants] = {70, 90, 140, 220, 280};
  const double female[kFormants] = {85, 110, 170, 250, 320};
  return g == Gender::male ? shape(row.male, male) : shape(row.female, female);
}

Articulation vowel(Vowel v, const Singer& s, double level) {
  Articulation a;
  a.voice = level;
  a.breath = s.breathiness * level;
  a.tract = vowelShape(v, s.gender);
  return a;
}

Articulation nasalMurmur(Nasal n, const Singer& s, double level) {
  const bool male = s.gender == Gender::male;
  Articulation a;
  a.voice = level;
  a.breath = s.breathiness * 0.3 * level;
  // A strong low murmur, weaker formants above (still clear enough to give
  // a hum its ring), and the antiresonance that tells the three places apart.
  const double mHz[kFormants] = {250, 1300, 2200, 2900, 3700};
  const double nHz[kFormants] = {250, 1350, 2700, 3200, 3800};
  const double ngHz[kFormants] = {250, 1250, 2050, 2700, 3600};
  const double bw[kFormants] = {160, 130, 240, 260, 300};
  const double* hz = n == Nasal::m ? mHz : n == Nasal::n ? nHz : ngHz;
  const double scale = male ? 1.0 : 1.15;
  for (int i = 0; i < kFormants; ++i) {
    a.tract.hz[i] = hz[i] * (i == 0 ? (male ? 1.0 : 1.12) : scale);
    a.tract.bandwidth[i] = bw[i] * (male ? 1.0 : 1.1);
  }
  a.nasal = 0.75;
  a.nasalZeroHz = (n == Nasal::m ? 750 : n == Nasal::n ? 1950 : 3400) * scale;
  a.nasalZeroBandwidth = 250;
  return a;
}

Articulation lateral(const Singer& s, double level) {
  const bool male = s.gender == Gender::male;
  Articulation a;
  a.voice = level;
  a.breath = s.breathiness * 0.5 * level;
  const double m[kFormants] = {360, 1050, 2650, 3400, 4200};
  const double f[kFormants] = {400, 1250, 2950, 4100, 4900};
  const double bw[kFormants] = {90, 150, 250, 300, 350};
  a.tract = shape(male ? m : f, bw);
  return a;
}

Articulation stopClosure(const Singer& s, bool voiced) {
  Articulation a;
  a.voice = voiced ? 0.1 : 0.0;
  // Only the lowest resonance gets through the walls of a closed tract.
  const double m[kFormants] = {200, 1100, 2300, 3400, 4200};
  const double bw[kFormants] = {80, 800, 1200, 1500, 1500};
  a.tract = shape(m, bw);
  if (s.gender == Gender::female) a.tract.hz[0] = 230;
  return a;
}

TractShape releaseShape(Place p, Vowel v, Gender g) {
  TractShape t = vowelShape(v, g);
  const double scale = g == Gender::male ? 1.0 : 1.15;
  t.hz[0] = (g == Gender::male ? 250 : 290);
  switch (p) {
    case Place::lips:  // everything starts low
      t.hz[1] = 0.75 * t.hz[1] + 150 * scale;
      t.hz[2] = 0.85 * t.hz[2] + 150 * scale;
      break;
    case Place::ridge:  // F2 points to about 1800 Hz
      t.hz[1] = 0.45 * t.hz[1] + 1000 * scale;
      break;
    case Place::velum:  // F2 and F3 pinch together
      t.hz[1] = 0.7 * t.hz[1] + 600 * scale;
      t.hz[2] = t.hz[1] + 250 * scale;
      break;
  }
  return t;
}

Articulation lipTrill(const Singer& s) {
  // Loosely closed lips over a relaxed, rounded tract (between "oo" and
  // "uh"): each flap muffles the voice for a moment and lets it out again
  // with a puff, and while the lips are apart the whole voice comes through.
  Articulation a = blend(vowel(Vowel::oo, s), vowel(Vowel::uh, s), 0.35);
  a.breath = s.breathiness * 1.8;
  a.flutter = 0.9;
  a.flutterRate = 24;
  a.flutterClosed = 0.36;
  a.flutterMuffleHz = 700;
  a.flutterPuff = 0.07;
  a.flutterPuffHz = 1600;
  return a;
}

Articulation tongueTrill(const Singer& s) {
  // The tongue tip flaps against the ridge behind the teeth while the voice
  // sounds through an open "uh"-like tract with a lowered third formant.
  Articulation a = vowel(Vowel::uh, s);
  a.tract.hz[1] *= 1.12;
  a.tract.hz[2] *= 0.86;
  a.breath = s.breathiness * 1.4;
  a.flutter = 0.75;
  a.flutterRate = 27;
  a.flutterClosed = 0.3;
  a.flutterMuffleHz = 1000;
  a.flutterPuff = 0.05;
  a.flutterPuffHz = 3000;
  return a;
}

}  // namespace trillora::sound
