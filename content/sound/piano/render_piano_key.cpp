// Renders one piano key from a soundfont into a mono 16-bit WAV: 3 s of the
// note, its decay, the damper's release and a short fade.
//
// A sampled piano is neither in tune as heard nor even from one sample zone
// to the next, so each key is measured and corrected as it is rendered:
//  - pitch: the periodicity pitch (what the ear and a tuner hear, carried by
//    partials 2 to 6 in the bass and the lowest ones above) is brought to
//    equal temperament through FluidSynth's key tuning, while the first
//    partial stays within 15 cents of it;
//  - sustain: the decay is reshaped to one smooth curve across the keyboard
//    (a gain that eases in after the attack), the same level at the same
//    moment for neighbouring keys, and short enough that at quick tempos the
//    notes before do not drown the one being played;
//  - level: the first second is brought to one loudness for every key.
//
// Usage: render_piano_key SOUNDFONT OUT_DIR KEY...   writes OUT_DIR/KEY.wav for each key
// (loading a large soundfont takes longer than rendering a key, so one run
// renders several). Prints one line of measurements per key for the build log.
#include <fluidsynth.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "audio_file.h"
#include "levels.h"
#include "piano_decay.h"
#include "piano_pitch.h"
#include "pitch.h"

namespace trillora::sound {
namespace {

constexpr double kRate = 48000;
constexpr double kSeconds = 3.0;
constexpr double kReleaseAt = 2.55;   // key let go: the damper's own release follows
constexpr double kFadeSeconds = 0.2;  // then a short fade to silence
constexpr int kVelocity = 96;
// Every key's first second is brought to this loudness; it leaves the
// brightest attacks at least 1 dB under full scale.
constexpr double kTargetLoudness = -26.0;
constexpr double kPeakCeilingDb = -1.2;
constexpr double kFirstPartialLimitCents = 15;

class PianoRenderer {
 public:
  explicit PianoRenderer(const std::string& soundfont) {
    settings_ = new_fluid_settings();
    fluid_settings_setnum(settings_, "synth.sample-rate", kRate);
    fluid_settings_setint(settings_, "synth.reverb.active", 0);
    fluid_settings_setint(settings_, "synth.chorus.active", 0);
    fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
    fluid_settings_setnum(settings_, "synth.gain", 0.5);
    synth_ = new_fluid_synth(settings_);
    font_ = synth_ ? fluid_synth_sfload(synth_, soundfont.c_str(), 1) : FLUID_FAILED;
  }
  ~PianoRenderer() {
    if (synth_) delete_fluid_synth(synth_);
    delete_fluid_settings(settings_);
  }
  bool ok() const { return font_ != FLUID_FAILED; }

  // The key played with its pitch moved by `correctionCents`, mixed to mono.
  std::vector<float> render(int key, double correctionCents) {
    const int midi = key + 20;
    std::array<double, 128> pitch{};
    for (int i = 0; i < 128; ++i) pitch[i] = 100.0 * i;
    pitch[midi] += correctionCents;
    fluid_synth_system_reset(synth_);
    fluid_synth_program_select(synth_, 0, font_, 0, 0);
    fluid_synth_activate_key_tuning(synth_, 0, 0, "corrected", pitch.data(), 1);
    fluid_synth_activate_tuning(synth_, 0, 0, 0, 1);
    const auto total = static_cast<size_t>(kSeconds * kRate);
    const auto releaseFrame = static_cast<size_t>(kReleaseAt * kRate);
    std::vector<float> left(total), right(total);
    fluid_synth_noteon(synth_, 0, midi, kVelocity);
    fluid_synth_write_float(synth_, releaseFrame, left.data(), 0, 1, right.data(), 0, 1);
    fluid_synth_noteoff(synth_, 0, midi);
    fluid_synth_write_float(synth_, total - releaseFrame, left.data(), releaseFrame, 1, right.data(),
                            releaseFrame, 1);
    std::vector<float> mono(total);
    for (size_t i = 0; i < total; ++i) mono[i] = 0.5f * (left[i] + right[i]);
    return mono;
  }

 private:
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  int font_ = FLUID_FAILED;
};

std::span<const float> pitchWindow(std::span<const float> note, int key) {
  const auto w = pianoPitchWindow(keyFrequency(key));
  return note.subspan(static_cast<size_t>(w.from * kRate), static_cast<size_t>(w.seconds * kRate));
}

// Cents from equal temperament of the key's periodicity pitch.
double pitchError(std::span<const float> note, int key) {
  const double nominal = keyFrequency(key);
  const double hz = autocorrelationPitchHz(pitchWindow(note, key), kRate, nominal, pitchPartials(nominal));
  return hz > 0 ? centsBetween(hz, nominal) : 0;
}

// Cents from equal temperament of the first partial; NaN where the note has
// none that stands out (the lowest bass strings).
double firstPartialError(std::span<const float> note, int key) {
  const double nominal = keyFrequency(key);
  const auto partials = pianoPartials(pitchWindow(note, key), kRate, nominal, 8);
  return partials[0].hz > 0 ? centsBetween(partials[0].hz, nominal) : std::nan("");
}

std::vector<float> withGains(const std::vector<float>& note, const DecayGains& gains) {
  std::vector<float> out(note.size());
  for (size_t i = 0; i < note.size(); ++i) out[i] = note[i] * static_cast<float>(fromDb(gains.at(i / kRate)));
  return out;
}

// Renders, tunes, shapes and levels one key into `path`.
bool renderKey(PianoRenderer& piano, int key, const std::string& path) {
  // Tune: measure, move the key by the error, measure again.
  auto raw = piano.render(key, 0);
  const double asRendered = pitchError(raw, key);
  double correction = 0, error = asRendered;
  for (int pass = 0; pass < 5 && std::abs(error) > 0.1; ++pass) {
    correction -= error;
    raw = piano.render(key, correction);
    error = pitchError(raw, key);
  }
  // A first partial far from the heard pitch would sound out of tune on its
  // own: the pitch gives way to keep it within the limit.
  double first = firstPartialError(raw, key);
  if (std::isfinite(first) && std::abs(first) > kFirstPartialLimitCents) {
    correction -= first - std::copysign(kFirstPartialLimitCents, first);
    raw = piano.render(key, correction);
    first = firstPartialError(raw, key);
    std::fprintf(stderr, "key %d: first partial held to %+.1f cents\n", key, first);
  }

  // Sustain: one decay curve across the keyboard. The reshaped note weighs
  // its partials a little differently over time, so its pitch is checked
  // (and touched up) once more.
  const DecayGains gains = fitDecay(raw, kRate, decayTarget(key));
  auto note = withGains(raw, gains);
  error = pitchError(note, key);
  for (int pass = 0; pass < 2 && std::abs(error) > 0.1 && std::abs(first) <= kFirstPartialLimitCents; ++pass) {
    correction -= error;
    note = withGains(piano.render(key, correction), gains);
    error = pitchError(note, key);
  }
  first = firstPartialError(note, key);

  // Level: one loudness for every key, never above the peak ceiling.
  const double loudness = kWeightedLoudness(std::span<const float>(note).first(static_cast<size_t>(kRate)));
  double gainDb = kTargetLoudness - loudness;
  const double peakAfter = peakDbfs(note) + gainDb;
  if (peakAfter > kPeakCeilingDb) gainDb -= peakAfter - kPeakCeilingDb;
  const float gain = static_cast<float>(fromDb(gainDb));
  const auto fadeFrames = static_cast<size_t>(kFadeSeconds * kRate);
  for (size_t i = 0; i < note.size(); ++i) {
    float v = note[i] * gain;
    size_t fromEnd = note.size() - 1 - i;
    if (fromEnd < fadeFrames) v *= static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * fromEnd / fadeFrames));
    note[i] = v;
  }
  if (!writeMono16(path, note, kRate)) return false;
  char firstText[32] = "none to hear";
  if (std::isfinite(first)) std::snprintf(firstText, sizeof firstText, "%+.1f", first);
  std::string decay;
  for (double db : gains.db) decay += (decay.empty() ? "" : " ") + std::to_string(static_cast<int>(std::lround(db)));
  std::printf("key %d: pitch as rendered %+.1f cents, corrected by %+.1f to %+.2f (first partial %s); "
              "decay gains %s dB; loudness %.1f LUFS, gain %+.1f dB, peak %.1f dBFS\n",
              key, asRendered, correction, error, firstText, decay.c_str(), loudness, gainDb, peakDbfs(note));
  return true;
}

int run(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: render_piano_key SOUNDFONT OUT_DIR KEY...\n");
    return 2;
  }
  std::vector<int> keys;
  for (int i = 3; i < argc; ++i) {
    char* end = nullptr;
    const long key = std::strtol(argv[i], &end, 10);
    if (end == argv[i] || *end != '\0' || key < 1 || key > 88) {
      std::fprintf(stderr, "key must be 1 to 88: %s\n", argv[i]);
      return 2;
    }
    keys.push_back(static_cast<int>(key));
  }
  PianoRenderer piano(argv[1]);
  if (!piano.ok()) {
    std::fprintf(stderr, "cannot load soundfont %s\n", argv[1]);
    return 1;
  }
  for (int key : keys)
    if (!renderKey(piano, key, std::string(argv[2]) + "/" + std::to_string(key) + ".wav")) return 1;
  return 0;
}

}  // namespace
}  // namespace trillora::sound

int main(int argc, char** argv) { return trillora::sound::run(argc, argv); }
