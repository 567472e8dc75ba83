// Measures the generated piano and voices the way a listener would judge
// them, and prints the tables of content/sound/README.md (run it on two
// asset folders to compare a change).
//
//   measure_sounds piano ASSETS_DIR [--keys] [--all-partials]
//       per register (and with --keys per key): periodicity pitch, sustain, loudness, peak, and the
//       wash of quick scales; --all-partials adds the pitch the autocorrelation of the whole
//       spectrum reads (a naive tuner), for comparison (slow)
//   measure_sounds voices ASSETS_DIR           per sound and voice: pitch, shimmer, harmonics-to-noise,
//                                              brightness, swell, formants, trills and hums
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "audio_file.h"
#include "formants.h"
#include "levels.h"
#include "piano_pitch.h"
#include "pitch.h"
#include "vocal_sounds.h"
#include "voice_quality.h"
#include "wash.h"

namespace trillora::sound {
namespace {

const char* kNoteNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
// Counts from key 1 = A0; adding 8 lines the count up with C, where octave numbers change. Key 1
// gives 9 % 12 = 9 ("A") and 9 / 12 = 0, so A0; key 40 gives 48 % 12 = 0 and 48 / 12 = 4, so C4.
std::string keyName(int key) { return std::string(kNoteNames[(key + 8) % 12]) + std::to_string((key + 8) / 12); }

// Takes its own copy because nth_element reorders the values. With an even count it returns the
// upper of the two middle values, not their mean: {1, 2, 3, 4} gives 3. An empty list gives 0.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// ---- piano ----

struct KeyMeasures {
  // Stays false when measureKey gives up early; piano() then stops before it prints anything.
  bool ok = false;
  double pitch = 0;         // periodicity pitch, cents from equal temperament (waveform)
  double pitchPartials = 0; // the same from the partials
  // Stays NAN when the first partial was not found, so that a missing partial is not mistaken for
  // one exactly in tune.
  double firstPartial = NAN;
  double allPartials = NAN;  // autocorrelation of the whole spectrum (with --all-partials)
  double sustain = 0;       // level 1 s in (0.75-1.25 s) relative to the first second, dB
  std::array<double, 3> moments{};  // level over the 200 ms around 0.5, 1 and 2 s, LUFS
  double gated = 0;         // integrated (gated) loudness of the whole note, LUFS
  double peak = 0;          // dBFS
};

KeyMeasures measureKey(const MonoAudio& a, int key, bool allPartials) {
  KeyMeasures m;
  // washOf passes a literal 48000 to scaleWash, so other sample rates have to be turned away here.
  if (a.rate != 48000 || a.samples.size() < 48000 * 2) return m;
  const double nominal = keyFrequency(key);
  const auto w = pianoPitchWindow(nominal);
  auto window = std::span<const float>(a.samples).subspan(static_cast<size_t>(w.from * a.rate),
                                                          static_cast<size_t>(w.seconds * a.rate));
  const auto range = pitchPartials(nominal);
  // This reading and the one from the partials share window, nominal frequency and partial range,
  // so a difference between them comes from the method and not from the stretch of sound.
  m.pitch = centsBetween(autocorrelationPitchHz(window, a.rate, nominal, range), nominal);
  const auto partials = pianoPartials(window, a.rate, nominal, 8);
  m.pitchPartials = centsBetween(periodicityPitchHz(partials, range), nominal);
  if (partials[0].hz > 0) m.firstPartial = centsBetween(partials[0].hz, nominal);
  // Same window and method as m.pitch; only the partial range is widened, to {1, 60}, which shows
  // how much the choice of partials matters.
  if (allPartials) m.allPartials = centsBetween(autocorrelationPitchHz(window, a.rate, nominal, {1, 60}), nominal);
  std::span<const float> x(a.samples);
  const auto second = static_cast<size_t>(a.rate);
  // Half a second starting at 0.75 s (samples 36000 to 60000 at 48 kHz) against samples 0 to
  // 48000. A note that dies away gives a negative value, and the faster it fades the lower it
  // gets.
  m.sustain = kWeightedLoudness(x.subspan(static_cast<size_t>(0.75 * a.rate), second / 2)) - kWeightedLoudness(x.first(second));
  const std::array<double, 3> centres = {0.5, 1.0, 2.0};
  for (size_t i = 0; i < m.moments.size(); ++i)
    m.moments[i] = kWeightedLoudness(x.subspan(static_cast<size_t>((centres[i] - 0.1) * a.rate), second / 5));
  m.gated = integratedLoudness(x, a.rate);
  m.peak = peakDbfs(x);
  m.ok = true;
  return m;
}

// Both bounds are inclusive key numbers. The table below covers keys 1 to 88 without gap or
// overlap, so each key counts in exactly one row.
struct Register {
  const char* name;
  int first, last;
};
const Register kRegisters[] = {{"A0-B1", 1, 15}, {"C2-B2", 16, 27}, {"C3-B3", 28, 39}, {"C4-B4", 40, 51},
                               {"C5-B5", 52, 63}, {"C6-B6", 64, 75}, {"C7-C8", 76, 88}};

// The notes of the pattern from each start key, one every step: how often
// the ones still ringing are louder than the one just played.
struct WashSummary {
  int notes = 0, drowned = 0;
  // Margins are wash minus note in dB, usually negative, so worst starts far below them; starting
  // at 0 would hide how much room was left when no note is drowned.
  double worst = -100, median = 0;
};
WashSummary washOf(const std::vector<MonoAudio>& keys, double step) {
  // Offsets in semitones from the start key. The last pattern reaches 14, which is the 14 in the
  // loop bound below; a wider pattern needs that bound raised too.
  const std::vector<std::vector<int>> patterns = {{0, 2, 4, 5, 7, 5, 4, 2, 0}, {0, 4, 7, 12, 7, 4, 0},
                                                  {0, 2, 4, 5, 7, 9, 11, 12, 14, 12, 11, 9, 7, 5, 4, 2, 0}};
  WashSummary s;
  std::vector<double> margins;
  for (const auto& pattern : patterns)
    for (int start = 16; start + 14 <= 68; start += 4) {
      std::vector<std::span<const float>> notes;
      // The spans only point into the samples held by keys, so nothing is copied and keys must
      // stay unchanged while they are in use.
      for (int offset : pattern) notes.emplace_back(keys[start + offset].samples);
      for (const auto& w : scaleWash(notes, 48000, step)) {
        const double margin = w.washDb - w.noteDb;
        margins.push_back(margin);
        s.worst = std::max(s.worst, margin);
        // The comparison adds 1 when the wash is louder than the note and 0 otherwise; a tie does
        // not count as drowned.
        s.drowned += margin > 0;
        ++s.notes;
      }
    }
  s.median = median(margins);
  return s;
}

int piano(const std::string& dir, bool perKey, bool allPartials) {
  // Indexed by key number, so slot 0 stays empty and unused.
  std::vector<MonoAudio> keys(89);
  std::vector<KeyMeasures> m(89);
  // All keys are measured before any table is printed: the register rows compare each key with the
  // one above it, and one bad key ends the run with no half-written table.
  for (int k = 1; k <= 88; ++k) {
    keys[k] = readMono(dir + "/sound/" + std::to_string(k) + ".wav");
    m[k] = measureKey(keys[k], k, allPartials);
    if (!m[k].ok) {
      std::fprintf(stderr, "key %d: missing or not 48 kHz\n", k);
      return 1;
    }
  }
  if (perKey) {
    std::printf("| key | pitch (waveform) | pitch (partials) | first partial | level at 1 s | gated loudness | peak |%s\n",
                allPartials ? " all partials |" : "");
    std::printf("|---|---|---|---|---|---|---|%s\n", allPartials ? "---|" : "");
    for (int k = 1; k <= 88; ++k) {
      std::printf("| %d %s | %+.1f | %+.1f | %+.1f | %.1f dB | %.1f LUFS | %.1f dBFS |", k, keyName(k).c_str(),
                  m[k].pitch, m[k].pitchPartials, m[k].firstPartial, m[k].sustain, m[k].gated, m[k].peak);
      if (allPartials) std::printf(" %+.1f |", m[k].allPartials);
      std::printf("\n");
    }
    std::printf("\n");
  }
  std::printf("| register | pitch: worst | median | worst jump to a neighbour | first partial: worst | "
              "level at 1 s: worst step | 200 ms at 0.5 / 1 / 2 s: worst step | gated loudness: worst step | "
              "peak: worst step |%s\n",
              allPartials ? " all partials: worst | median | worst jump |" : "");
  std::printf("|---|---|---|---|---|---|---|---|---|%s\n", allPartials ? "---|---|---|" : "");
  for (const auto& r : kRegisters) {
    double worst = 0, jump = 0, first = 0, sustainStep = 0, gatedStep = 0, peakStep = 0, naive = 0, naiveJump = 0;
    std::array<double, 3> momentStep{};
    std::vector<double> all, naives;
    for (int k = r.first; k <= r.last; ++k) {
      // Compares magnitudes but keeps the sign, so the table shows whether the worst key is flat
      // or sharp: after -3.0, a +2.0 leaves it at -3.0.
      if (std::abs(m[k].pitch) > std::abs(worst)) worst = m[k].pitch;
      all.push_back(std::abs(m[k].pitch));
      // Without --all-partials these values are NAN, the comparison is false and naive stays 0;
      // neither it nor the median of naives is then used.
      if (std::abs(m[k].allPartials) > std::abs(naive)) naive = m[k].allPartials;
      naives.push_back(std::abs(m[k].allPartials));
      if (std::isfinite(m[k].firstPartial) && std::abs(m[k].firstPartial) > std::abs(first)) first = m[k].firstPartial;
      // Key 88 has no upper neighbour. A step across a register border counts in the lower
      // register: 15 to 16 belongs to A0-B1, so no neighbouring pair is left out.
      if (k < 88) {
        jump = std::max(jump, std::abs(m[k + 1].pitch - m[k].pitch));
        if (allPartials) naiveJump = std::max(naiveJump, std::abs(m[k + 1].allPartials - m[k].allPartials));
        sustainStep = std::max(sustainStep, std::abs(m[k + 1].sustain - m[k].sustain));
        for (size_t i = 0; i < momentStep.size(); ++i)
          momentStep[i] = std::max(momentStep[i], std::abs(m[k + 1].moments[i] - m[k].moments[i]));
        gatedStep = std::max(gatedStep, std::abs(m[k + 1].gated - m[k].gated));
        peakStep = std::max(peakStep, std::abs(m[k + 1].peak - m[k].peak));
      }
    }
    std::printf("| %s (%d-%d) | %+.1f c | %.1f c | %.1f c | %+.1f c | %.1f dB | %.1f / %.1f / %.1f dB | %.1f dB | %.1f dB |",
                r.name, r.first, r.last, worst, median(all), jump, first, sustainStep, momentStep[0], momentStep[1],
                momentStep[2], gatedStep, peakStep);
    if (allPartials) std::printf(" %+.1f c | %.1f c | %.1f c |", naive, median(naives), naiveJump);
    std::printf("\n");
  }
  std::printf("\nQuick scales (Foundation, Flexibility, Consistency from C2 up to where they reach E5):\n\n");
  std::printf("| step | notes | drowned by the wash | wash minus note: median | worst |\n|---|---|---|---|---|\n");
  for (double step : {0.2, 0.1}) {
    const auto w = washOf(keys, step);
    // The divisor is held at 1 or more, so an empty summary prints 0 % instead of dividing by
    // zero.
    std::printf("| %.0f ms | %d | %d (%.0f %%) | %+.1f dB | %+.1f dB |\n", step * 1000, w.notes, w.drowned,
                100.0 * w.drowned / std::max(1, w.notes), w.median, w.worst);
  }
  return 0;
}

// ---- voices ----

struct VoiceMeasures {
  // shimmer and hnr hold the worst span measured, which matters for the vowel series; the other
  // values come from one long window. pitch is in cents from the expected note.
  double pitch = 0, shimmer = 0, hnr = 0, top = 0, topHnr = 0, swell = 0, f1 = 0, f2 = 0;
};

// The sustained part of a held sound: past the onset, before the release.
VoiceMeasures measureHeld(const MonoAudio& a, const std::string& sound, double hz) {
  VoiceMeasures v;
  const auto timing = heldTiming(sound);
  // The track is searched between 60 and 1000 Hz, and its deviation is then taken from the
  // expected hz.
  auto held = sustainedPitch(voicePitchTrack(a.samples, a.rate, 60, 1000), hz);
  v.pitch = held.meanCents;
  // The vowel series is measured in the middle of each of its vowels.
  std::vector<std::pair<double, double>> spans;
  if (sound == "ee_eh_ah_oh_oo") {
    // The held part is split into five equal slots, trimmed by 0.15 s at the front and 0.1 s at
    // the back to keep clear of the changes between vowels. With slots of 1 s, the second vowel is
    // read from 1.15 to 1.9 s after timing.start.
    const double each = (timing.end - timing.start) / 5;
    for (int i = 0; i < 5; ++i) spans.push_back({timing.start + i * each + 0.15, timing.start + (i + 1) * each - 0.1});
  } else {
    spans.push_back({timing.start + 0.5, timing.end - 0.4});
  }
  std::vector<double> shimmer, hnr;
  for (auto [from, to] : spans) {
    shimmer.push_back(localShimmerPercent(glottalPeriods(a.samples, a.rate, hz, from, to)));
    hnr.push_back(harmonicsToNoiseDb(a.samples, a.rate, hz, from, to));
  }
  // Highest shimmer and lowest harmonics-to-noise ratio, so one rough vowel is not averaged away.
  // They may come from different vowels. There is at least one span, so dereferencing is valid.
  v.shimmer = *std::max_element(shimmer.begin(), shimmer.end());
  v.hnr = *std::min_element(hnr.begin(), hnr.end());
  // One window even for the vowel series: there the brightness, swell and formants below run
  // across all five vowels.
  const double from = timing.start + 0.5, to = timing.end - 0.4;
  v.top = bandEnergyRatioDb(a.samples, a.rate, from, to, 6000, 24000, 1000, 3000);
  v.topHnr = harmonicsToNoiseDb(a.samples, a.rate, hz, from, to, 8000, 10000);
  v.swell = levelMovement(a.samples, a.rate, from, to).swellDb;
  auto f = estimateFormants(a.samples, a.rate, timing.start + 0.4, timing.end - 0.4);
  v.f1 = f.f1;
  v.f2 = f.f2;
  return v;
}

int voices(const std::string& dir) {
  std::printf("| sound | voice | pitch | shimmer | HNR | above 6 kHz vs 1-3 kHz | HNR 8-10 kHz | swell | F1 / F2 |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|\n");
  for (const auto& sound : vocalSoundNames())
    for (std::string gender : {"male", "female"}) {
      const auto a = readMono(dir + "/sound/" + gender + "/" + sound + ".wav");
      // Empty samples are taken as a missing file. Rows are printed as they are measured, so those
      // before it have already gone out.
      if (a.samples.empty()) {
        std::fprintf(stderr, "%s/%s missing\n", gender.c_str(), sound.c_str());
        return 1;
      }
      // The man is expected on key 28 (C3), the woman an octave higher on key 40 (C4).
      const auto v = measureHeld(a, sound, keyFrequency(gender == "male" ? 28 : 40));
      std::printf("| %s | %s | %+.1f c | %.1f %% | %.1f dB | %.1f dB | %.1f dB | %.1f dB | %.0f / %.0f |\n",
                  sound.c_str(), gender.c_str(), v.pitch, v.shimmer, v.hnr, v.top, v.topHnr, v.swell, v.f1, v.f2);
    }
  std::printf("\n| sound | voice | flaps | regularity r1 / r4 | 1-3 kHz vs 0-1 kHz |\n|---|---|---|---|---|\n");
  for (std::string sound : {"lip_bubbles", "tongue_trills", "mm", "nn", "ng"})
    for (std::string gender : {"male", "female"}) {
      const auto a = readMono(dir + "/sound/" + gender + "/" + sound + ".wav");
      const auto t = heldTiming(sound);
      const auto f = flutterRegularity(a.samples, a.rate, t.start + 0.5, t.end - 0.4);
      // The underscore tells the two trills from the hums; a new trill named without one would
      // show dashes instead of its flap rate and regularity.
      const bool trill = sound.find('_') != std::string::npos;
      // The temporary strings live until printf returns, so their c_str() pointers stay valid.
      // substr cuts instead of rounding: 0.879 prints as 0.87, and a minus sign uses up one of the
      // four characters.
      std::printf("| %s | %s | %s | %s | %.1f dB |\n", sound.c_str(), gender.c_str(),
                  trill ? (std::to_string(static_cast<int>(std::lround(f.rateHz))) + " /s").c_str() : "-",
                  trill ? (std::to_string(f.r1).substr(0, 4) + " / " + std::to_string(f.r4).substr(0, 4)).c_str() : "-",
                  bandEnergyRatioDb(a.samples, a.rate, t.start + 0.5, t.end - 0.4, 1000, 3000, 0, 1000));
    }
  // The "ay" of "nay": where its second formant goes.
  std::printf("\n| nay | F2 at the start of the vowel | F2 at its end |\n|---|---|---|\n");
  for (std::string gender : {"male", "female"}) {
    const auto a = readMono(dir + "/sound/" + gender + "/nay.wav");
    const auto t = heldTiming("nay");
    // A 0.4 s window early in the vowel and a 0.3 s one close to its end. In phonemes.cpp F2 goes
    // from 2089 to 2250 Hz for the man and from 2530 to 2780 Hz for the woman between ay and
    // ayEnd, so a glide shows as a higher second figure.
    auto start = estimateFormants(a.samples, a.rate, t.start + 0.42, t.start + 0.82);
    auto end = estimateFormants(a.samples, a.rate, t.end - 0.43, t.end - 0.13);
    std::printf("| %s | %.0f Hz | %.0f Hz |\n", gender.c_str(), start.f2, end.f2);
  }
  // The scale samples: every step on its note; the voice's quality over the held last note.
  std::printf("\n| scale sample | worst step pitch | shimmer (last note) | HNR (last note) | above 6 kHz vs 1-3 kHz |\n");
  std::printf("|---|---|---|---|---|\n");
  // Semitones above key 28, one per step; the timing below assumes nine steps of 0.42 s, the first
  // at 0.08 s.
  const std::vector<int> pattern = {0, 2, 4, 5, 7, 5, 4, 2, 0};
  for (const auto& sound : vocalSoundNames()) {
    const auto a = readMono(dir + "/sound/sample/" + sound + ".wav");
    auto track = voicePitchTrack(a.samples, a.rate, 60, 1000);
    double worst = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
      std::vector<double> cents;
      // Skips the first 0.16 s and last 0.06 s of each step, where the pitch is still moving
      // between notes, leaving 0.2 s: step 0 is read from 0.24 to 0.44 s, step 1 from 0.66 to 0.86
      // s.
      const double from = 0.08 + i * 0.42 + 0.16, to = 0.08 + (i + 1) * 0.42 - 0.06;
      for (const auto& f : track)
        if (f.time >= from && f.time <= to && f.hz > 0) cents.push_back(centsBetween(f.hz, keyFrequency(28 + pattern[i])));
      // The median keeps a few stray frames from deciding the step. A step with no pitched frame
      // gives 0 and leaves worst as it was.
      const double c = median(cents);
      if (std::abs(c) > std::abs(worst)) worst = c;
    }
    // The ninth note starts at 0.08 + 8 * 0.42 = 3.44 s and has offset 0, hence the frequency of
    // key 28. Shimmer and HNR are read from 3.69 to 4.29 s; the brightness figure starts at 0.3 s
    // and so spans the scale.
    const double last = 0.08 + 8 * 0.42, hz = keyFrequency(28);
    std::printf("| %s | %+.1f c | %.1f %% | %.1f dB | %.1f dB |\n", sound.c_str(), worst,
                localShimmerPercent(glottalPeriods(a.samples, a.rate, hz, last + 0.25, last + 0.85)),
                harmonicsToNoiseDb(a.samples, a.rate, hz, last + 0.25, last + 0.85),
                bandEnergyRatioDb(a.samples, a.rate, 0.3, last + 0.85, 6000, 24000, 1000, 3000));
  }
  const auto chorus = readMono(dir + "/sound/intro/chorus.wav");
  std::printf("\nchorus: above 6 kHz vs 1-3 kHz %.1f dB\n",
              bandEnergyRatioDb(chorus.samples, chorus.rate, 0.5, 1.7, 6000, 24000, 1000, 3000));
  return 0;
}

}  // namespace
}  // namespace trillora::sound

int main(int argc, char** argv) {
  const std::vector<std::string> a(argv + 1, argv + argc);
  if (a.size() >= 2 && a[0] == "piano") {
    // The search starts after the directory, so flags may come in any order and unknown ones are
    // ignored. begin() + 2 is valid because the size was checked first.
    auto has = [&](const char* flag) { return std::find(a.begin() + 2, a.end(), flag) != a.end(); };
    return trillora::sound::piano(a[1], has("--keys"), has("--all-partials"));
  }
  // Takes no flags: an extra argument falls through to the usage text and exit code 2, while a
  // failed measurement returns 1.
  if (a.size() == 2 && a[0] == "voices") return trillora::sound::voices(a[1]);
  std::fprintf(stderr, "usage: measure_sounds piano ASSETS_DIR [--keys] [--all-partials] | voices ASSETS_DIR\n");
  return 2;
}
