/*
 * Turns the name of a vocal sound into a timed performance, sung once on a held note or repeated
 * over a scale. A name is looked up as a syllable, a PhraseBuilder sings the syllables in time
 * order, and finish() sets the total length. The five-vowel sound has no single syllable, so each
 * function that takes time from a name handles it before any lookup.
 */
#include "vocal_sounds.h"

#include <algorithm>
#include <stdexcept>

namespace trillora::sound {

namespace {

constexpr double kLead = 0.08;        // silence before the voice
// Long enough for the singer's full swell, which sing() reaches once a note lasts 1.65 s.
constexpr double kHeld = 2.3;         // a held sound, onset to release
// The last keyframe is silent and holds through this tail, so the filters can ring out.
constexpr double kTail = 0.2;         // silence after it
// Just over the 0.45 s at which sing() begins to swell a note: a 2.5 dB swell shrinks to about
// 0.23 dB here.
constexpr double kSeriesVowel = 0.56; // each vowel of the five-vowel sound

Syllable syl(Onset o, Vowel v) {
  Syllable s;
  s.onset = o;
  s.vowel = v;
  return s;
}

Syllable special(Nucleus n, Nasal hum = Nasal::m) {
  Syllable s;
  s.nucleus = n;
  s.hum = hum;
  s.vowel = n == Nucleus::lipTrill ? Vowel::oo : Vowel::uh;
  return s;
}

// Throws for an unknown name and also for the five-vowel sound. A new single sound needs an entry
// both here and in vocalSoundNames(), or it passes isVocalSound() and then throws when sung.
Syllable syllableOf(const std::string& name) {
  if (name == "lip_bubbles") return special(Nucleus::lipTrill);
  if (name == "tongue_trills") return special(Nucleus::tongueTrill);
  if (name == "ee") return syl(Onset::none, Vowel::ee);
  if (name == "eh") return syl(Onset::none, Vowel::eh);
  if (name == "ah") return syl(Onset::none, Vowel::ah);
  if (name == "oh") return syl(Onset::none, Vowel::oh);
  if (name == "oo") return syl(Onset::none, Vowel::oo);
  if (name == "aa") return syl(Onset::none, Vowel::aa);
  if (name == "mm") return special(Nucleus::hum, Nasal::m);
  if (name == "nn") return special(Nucleus::hum, Nasal::n);
  if (name == "ng") return special(Nucleus::hum, Nasal::ng);
  if (name == "bee") return syl(Onset::b, Vowel::ee);
  if (name == "coo") return syl(Onset::k, Vowel::oo);
  if (name == "geh") return syl(Onset::g, Vowel::eh);
  if (name == "goh") return syl(Onset::g, Vowel::oh);
  if (name == "guh") return syl(Onset::g, Vowel::uh);
  if (name == "leh") return syl(Onset::l, Vowel::eh);
  if (name == "lah") return syl(Onset::l, Vowel::ah);
  if (name == "muh") return syl(Onset::m, Vowel::uh);
  if (name == "nay") {
    Syllable s = syl(Onset::n, Vowel::ay);
    // Held, "nay" reaches its vowel at 0.27 s, keeps it until about 1.22 s and arrives at the
    // offglide at 2.28 s, 0.1 s before the end.
    s.glidesTo = true;
    s.offglide = Vowel::ayEnd;
    return s;
  }
  if (name == "noh") return syl(Onset::n, Vowel::oh);
  if (name == "noo") return syl(Onset::n, Vowel::oo);
  throw std::invalid_argument("unknown vocal sound " + name);
}

const std::vector<Vowel> kSeries = {Vowel::ee, Vowel::eh, Vowel::ah, Vowel::oh, Vowel::oo};

}  // namespace

const std::vector<std::string>& vocalSoundNames() {
  static const std::vector<std::string> names = {
      "lip_bubbles", "tongue_trills", "ee", "eh", "ah", "oh", "oo", "aa", "mm", "nn", "ng", "bee",
      "coo", "geh", "goh", "guh", "leh", "lah", "muh", "nay", "noh", "noo", "ee_eh_ah_oh_oo"};
  return names;
}

bool isVocalSound(const std::string& name) {
  const auto& names = vocalSoundNames();
  return std::find(names.begin(), names.end(), name) != names.end();
}

HeldTiming heldTiming(const std::string& name) {
  if (name == "ee_eh_ah_oh_oo") return {kLead, kLead + kSeriesVowel * kSeries.size()};
  return {kLead, kLead + kHeld};
}

Performance heldSound(const std::string& name, const Singer& singer, double key) {
  PhraseBuilder phrase(singer);
  if (name == "ee_eh_ah_oh_oo") {
    // One breath, one note, the vowel changing every ~half second.
    for (size_t i = 0; i < kSeries.size(); ++i) {
      double start = kLead + i * kSeriesVowel;
      // Only the fifth vowel lets go; an earlier release would break the single breath.
      phrase.sing(syl(Onset::none, kSeries[i]), key, start, start + kSeriesVowel, i > 0, i + 1 == kSeries.size());
    }
    return phrase.finish(kLead + kSeriesVowel * kSeries.size() + kTail);
  }
  phrase.sing(syllableOf(name), key, kLead, kLead + kHeld, false, true);
  return phrase.finish(kLead + kHeld + kTail);
}

// An empty pattern gives 0.28 s of silence, lead plus tail.
Performance soundOnScale(const std::string& name, const Singer& singer, double startKey,
                         const std::vector<int>& pattern, double stepSeconds) {
  PhraseBuilder phrase(singer);
  const bool series = name == "ee_eh_ah_oh_oo";
  const size_t steps = pattern.size();
  double end = kLead;
  for (size_t i = 0; i < steps; ++i) {
    const bool last = i + 1 == steps;
    double start = kLead + i * stepSeconds;
    // With three steps of 0.4 s the notes start at 0.08, 0.48 and 0.88 s, and the last ends at
    // 1.88 s.
    end = start + (last ? 2.5 * stepSeconds : stepSeconds);
    Syllable s;
    if (series) {
      // Up through the five vowels and back down again.
      size_t k = i % (2 * kSeries.size() - 2);
      // The round is 8 steps, so neither end vowel repeats: k = 4 is "oo", 5 mirrors to index 3
      // ("oh"), 7 to 1 ("eh"), and step 8 starts again at "ee".
      s = syl(Onset::none, kSeries[k < kSeries.size() ? k : 2 * kSeries.size() - 2 - k]);
    } else {
      s = syllableOf(name);
    }
    // Trills and hums glide from note to note in one unbroken sound.
    bool continuous = s.onset == Onset::none && s.nucleus != Nucleus::vowel;
    if (continuous && i > 0) {
      phrase.sing(s, startKey + pattern[i], start, end, true, last);
      continue;
    }
    // Consonants are sung a little ahead so that the vowel lands on the beat.
    double lead = s.onset == Onset::none || i == 0 ? 0.0 : 0.06;
    // Only the articulation moves ahead: a joined note's pitch still starts where the previous
    // note ended, on the beat.
    phrase.sing(s, startKey + pattern[i], start - lead, end, i > 0, last);
  }
  return phrase.finish(end + kTail);
}

}  // namespace trillora::sound
