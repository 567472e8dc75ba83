// Renders one piano key from a General MIDI soundfont into a mono 16-bit WAV:
// about 3 s of the note with its natural decay and a short fade.
//
// The soundfont's piano is neither in tune nor even in level across the
// keyboard, so each key is measured and corrected: its fundamental (spectral
// peak) is brought to equal temperament through FluidSynth's key tuning, and a
// gain brings its first-second loudness to one level for every key.
//
// Usage: render_piano_key SOUNDFONT KEY OUT.wav
// Prints one line of measurements for the build log.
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

// Cents from equal temperament of the key's fundamental, measured after the attack.
double tuningError(std::span<const float> note, int key) {
  const double nominal = keyFrequency(key);
  // Low notes need a longer window to resolve a few cents.
  const double length = key < 28 ? 2.0 : 1.0;
  auto window = note.subspan(static_cast<size_t>(0.05 * kRate), static_cast<size_t>(length * kRate));
  double hz = spectralPeakHz(window, kRate, nominal * std::pow(2.0, -0.8 / 12), nominal * std::pow(2.0, 0.8 / 12));
  return hz > 0 ? centsBetween(hz, nominal) : 0;
}

double firstSecondLoudness(std::span<const float> note) {
  return kWeightedLoudness(note.first(static_cast<size_t>(kRate)));
}

int run(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: render_piano_key SOUNDFONT KEY OUT.wav\n");
    return 2;
  }
  const int key = std::atoi(argv[2]);
  if (key < 1 || key > 88) {
    std::fprintf(stderr, "key must be 1 to 88\n");
    return 2;
  }
  PianoRenderer piano(argv[1]);
  if (!piano.ok()) {
    std::fprintf(stderr, "cannot load soundfont %s\n", argv[1]);
    return 1;
  }
  // Tune: measure, move the key by the error, measure again.
  auto note = piano.render(key, 0);
  const double asRendered = tuningError(note, key);
  double correction = 0, error = asRendered;
  for (int pass = 0; pass < 4 && std::abs(error) > 0.2; ++pass) {
    correction -= error;
    note = piano.render(key, correction);
    error = tuningError(note, key);
  }
  // Level: one loudness for every key, never above the peak ceiling.
  const double loudness = firstSecondLoudness(note);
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
  if (!writeMono16(argv[3], note, kRate)) return 1;
  std::printf("key %d: as rendered %+.1f cents, corrected by %+.1f to %+.2f; loudness %.1f LUFS, gain %+.1f dB, peak %.1f dBFS\n",
              key, asRendered, correction, error, loudness, gainDb, peakDbfs(note));
  return 0;
}

}  // namespace
}  // namespace trillora::sound

int main(int argc, char** argv) { return trillora::sound::run(argc, argv); }
