#include "phrase.h"

#include <algorithm>
#include <cmath>

namespace trillora::sound {

namespace {

Articulation silent(Articulation a) {
  a.voice = 0;
  a.breath = 0;
  a.frication = 0;
  a.flutterPuff = 0;
  return a;
}

Articulation withVoice(Articulation a, double voice, double breath) {
  a.voice = voice;
  a.breath = breath;
  return a;
}

Place placeOf(Onset o) {
  switch (o) {
    case Onset::b:
    case Onset::m: return Place::lips;
    case Onset::n:
    case Onset::l: return Place::ridge;
    default: return Place::velum;
  }
}

}  // namespace

void PhraseBuilder::add(double t, const Articulation& a) {
  auto& frames = performance_.frames;
  t = std::max(t, frames.empty() ? 0.0 : frames.back().time);
  frames.push_back({t, a});
}

Articulation PhraseBuilder::nucleus(const Syllable& s, double level) const {
  Articulation a;
  switch (s.nucleus) {
    case Nucleus::vowel: a = vowel(s.vowel, singer_, level); break;
    case Nucleus::hum: a = nasalMurmur(s.hum, singer_, 0.85 * level); break;
    case Nucleus::lipTrill: a = lipTrill(singer_); a.voice *= level; break;
    case Nucleus::tongueTrill: a = tongueTrill(singer_); a.voice *= level; break;
  }
  return a;
}

double PhraseBuilder::onset(const Syllable& s, double start, bool joined, double level) {
  const Articulation target = nucleus(s, level);
  const double breath = singer_.breathiness;
  // A joined syllable holds the previous sound until its consonant begins.
  if (joined) add(start - 0.045, previous_);
  switch (s.onset) {
    case Onset::none:
      if (joined) {  // a soft re-articulation: a small dip while the vowel changes
        add(start + 0.02, withVoice(blend(previous_, target, 0.5), 0.72 * target.voice, target.breath * 1.3));
        add(start + 0.09, target);
        return start + 0.09;
      }
      add(start, silent(target));
      add(start + 0.035, withVoice(target, 0.12, breath * 2.5));  // breath leads the voice in
      add(start + 0.13, target);
      return start + 0.13;

    case Onset::b:
    case Onset::g: {
      const bool lips = s.onset == Onset::b;
      Articulation closure = stopClosure(singer_, true);
      if (!joined) add(start, silent(closure));
      add(start + 0.02, closure);
      add(start + 0.065, closure);
      // Release: a short burst, then the formants travel from the place to the vowel.
      Articulation burst = withVoice(target, 0.25, breath);
      burst.tract = releaseShape(placeOf(s.onset), s.vowel, singer_.gender);
      burst.frication = lips ? 0.12 : 0.3;
      burst.fricationHz = lips ? 900 : std::clamp(burst.tract.hz[1], 1400.0, 2600.0);
      burst.fricationBandwidth = lips ? 2500 : 700;
      add(start + 0.068, burst);
      Articulation opening = burst;
      opening.frication = 0;
      opening.voice = 0.6;
      add(start + 0.08, opening);
      add(start + 0.13, target);
      return start + 0.13;
    }

    case Onset::k: {
      Articulation closed = silent(stopClosure(singer_, false));
      add(start, closed);
      add(start + 0.055, closed);
      Articulation burst = silent(target);
      burst.tract = releaseShape(Place::velum, s.vowel, singer_.gender);
      burst.frication = 0.45;
      burst.fricationHz = std::clamp(burst.tract.hz[1], 1400.0, 2600.0);
      burst.fricationBandwidth = 700;
      add(start + 0.057, burst);
      // Aspiration: breath through a tract already moving toward the vowel.
      Articulation aspiration = burst;
      aspiration.frication = 0.05;
      aspiration.breath = 0.35;
      add(start + 0.068, aspiration);
      Articulation voiceOn = blend(aspiration, target, 0.55);
      voiceOn.breath = 0.15;
      voiceOn.voice = 0.15;
      voiceOn.frication = 0;
      add(start + 0.12, voiceOn);
      add(start + 0.17, target);
      return start + 0.17;
    }

    case Onset::l: {
      Articulation l = lateral(singer_);
      if (!joined) {
        add(start, silent(l));
        add(start + 0.05, l);
      } else {
        add(start + 0.03, l);
      }
      add(start + 0.1, l);
      add(start + 0.18, target);
      return start + 0.18;
    }

    case Onset::m:
    case Onset::n: {
      Articulation murmur = nasalMurmur(s.onset == Onset::m ? Nasal::m : Nasal::n, singer_);
      if (!joined) {
        add(start, silent(murmur));
        add(start + 0.05, murmur);
      } else {
        add(start + 0.03, murmur);
      }
      add(start + 0.11, murmur);
      // The release is quick: the velum closes as the mouth opens.
      Articulation release = withVoice(target, 0.75, target.breath);
      release.tract = releaseShape(placeOf(s.onset), s.vowel, singer_.gender);
      add(start + 0.13, release);
      add(start + 0.19, target);
      return start + 0.19;
    }
  }
  return start;
}

void PhraseBuilder::sing(const Syllable& s, double key, double start, double end, bool joined, bool last) {
  // The pitch moves on at the start of the syllable's vowel, its consonant
  // is sung toward it; a joined note begins where the last one ended.
  auto& notes = performance_.notes;
  double noteStart = joined && !notes.empty() ? notes.back().end : start;
  notes.push_back({noteStart, end, key});

  // A held note swells: it starts a little under full voice, grows to it
  // over the first half or so and eases off a little before it ends. The
  // steps of a quick scale are too short for that and stay level.
  const double expected = end - start - 0.15;
  const double swell = singer_.swellDb * std::clamp((expected - 0.3) / 1.2, 0.0, 1.0);
  const double onsetLevel = swell > 0 ? std::pow(10.0, -swell / 20) : 0.9;
  const double reached = onset(s, start, joined, onsetLevel);
  const double length = std::max(0.05, end - reached);
  Articulation full = nucleus(s, 1.0);
  const Articulation eased = nucleus(s, swell > 0 ? std::pow(10.0, -0.35 * swell / 20) : 0.95);
  if (s.glidesTo) {
    Articulation glide = eased;
    glide.tract = vowelShape(s.offglide, singer_.gender);
    add(reached + 0.45 * length, full);
    add(end - 0.1, glide);
    previous_ = glide;
  } else {
    add(reached + (swell > 0 ? 0.6 : 0.5) * length, full);
    previous_ = eased;  // eased into by the release or the next syllable
  }
  if (last) {
    add(end - 0.24, previous_);
    Articulation fading = withVoice(previous_, 0.3, previous_.breath * 1.6 + singer_.breathiness);
    add(end - 0.08, fading);
    add(end, silent(previous_));
  }
}

Performance PhraseBuilder::finish(double seconds) {
  performance_.seconds = seconds;
  return performance_;
}

}  // namespace trillora::sound
