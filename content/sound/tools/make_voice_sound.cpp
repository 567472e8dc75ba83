// Generates the app's sung sounds with our singing-voice synthesiser.
//
//   make_voice_sound held SOUND male|female OUT.wav   one held note (the sung samples)
//   make_voice_sound scale SOUND OUT.wav              the sound on a whole scale
//   make_voice_sound pitch OUT.wav                    a seamlessly looping "ah" on C4
//   make_voice_sound simplescale PIANO_DIR OUT.wav    lip bubbles with the piano
//   make_voice_sound chorus OUT.wav                   a welcoming chord of five voices
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "audio_file.h"
#include "mastering.h"
#include "vocal_sounds.h"
#include "voice_renderer.h"

namespace trillora::sound {
namespace {

constexpr double kRate = 48000;
// The sung samples: a baritone on C3 and a mezzo an octave higher on C4.
constexpr double kMaleKey = 28;
constexpr double kFemaleKey = 40;
// The scale of the scale samples and the scales lesson (half steps).
const std::vector<int> kFoundation = {0, 2, 4, 5, 7, 5, 4, 2, 0};

uint32_t seedOf(const std::string& text) {
  return static_cast<uint32_t>(std::hash<std::string>{}(text) & 0x7fffffff) | 1u;
}

int held(const std::string& sound, const std::string& gender, const std::string& out) {
  if (!isVocalSound(sound) || (gender != "male" && gender != "female")) {
    std::fprintf(stderr, "unknown sound or gender: %s %s\n", sound.c_str(), gender.c_str());
    return 2;
  }
  const bool male = gender == "male";
  Singer singer = male ? Singer::baritone(seedOf(sound + gender)) : Singer::mezzo(seedOf(sound + gender));
  auto samples = renderVoice(heldSound(sound, singer, male ? kMaleKey : kFemaleKey), singer);
  master(samples, kRate);
  return writeMono16(out, samples, kRate) ? 0 : 1;
}

int scale(const std::string& sound, const std::string& out) {
  if (!isVocalSound(sound)) {
    std::fprintf(stderr, "unknown sound: %s\n", sound.c_str());
    return 2;
  }
  Singer singer = Singer::baritone(seedOf(sound + "scale"));
  auto samples = renderVoice(soundOnScale(sound, singer, kMaleKey, kFoundation, 0.42), singer);
  master(samples, kRate);
  return writeMono16(out, samples, kRate) ? 0 : 1;
}

// A loop of exactly whole vibrato cycles: the modulations are periodic, the
// loop length is nudged to the glottal phase that matches best, and the
// loop's first 150 ms are cross-faded with what follows its end, so the last
// sample runs into the first as two neighbouring samples of the voice do.
int pitch(const std::string& out) {
  const double loopSeconds = 4.0;
  Singer singer = Singer::mezzo(seedOf("pitch ah"));
  singer.vibratoCents = 28;
  singer.swellDb = 0;  // a loop holds one level
  PhraseBuilder phrase(singer);
  Syllable ah;
  ah.vowel = Vowel::ah;
  phrase.sing(ah, 40, 0.0, 7.0, false, false);
  RenderOptions options;
  options.loopSeconds = loopSeconds;
  auto voice = renderVoice(phrase.finish(7.0), singer, options);

  const auto begin = static_cast<size_t>(1.5 * kRate);
  const auto nominal = static_cast<size_t>(loopSeconds * kRate);
  const auto window = static_cast<size_t>(0.05 * kRate), fade = static_cast<size_t>(0.15 * kRate);
  const long period = static_cast<long>(kRate / 261.63) + 1;
  size_t length = nominal;
  double best = -2;
  for (long shift = -period; shift <= period; ++shift) {
    size_t candidate = nominal + shift;
    double xy = 0, xx = 0, yy = 0;
    for (size_t i = 0; i < window; ++i) {
      double x = voice[begin + i], y = voice[begin + candidate + i];
      xy += x * y, xx += x * x, yy += y * y;
    }
    double r = xy / std::sqrt(xx * yy + 1e-30);
    if (r > best) best = r, length = candidate;
  }
  std::vector<float> loop(length);
  for (size_t i = 0; i < length; ++i) {
    float v = voice[begin + i];
    if (i < fade) {
      double w = static_cast<double>(i) / fade;
      v = static_cast<float>(w * voice[begin + i] + (1 - w) * voice[begin + length + i]);
    }
    loop[i] = v;
  }
  master(loop, kRate, kVoiceLoudness, kPeakCeilingDb, 0.0);  // no edge fades: it is a loop
  return writeMono16(out, loop, kRate) ? 0 : 1;
}

int simpleScale(const std::string& pianoDir, const std::string& out) {
  const double step = 0.35;
  Singer singer = Singer::baritone(seedOf("simplescale"));
  auto voice = renderVoice(soundOnScale("lip_bubbles", singer, kMaleKey, kFoundation, step), singer);
  master(voice, kRate);
  // The piano plays each step as the singer sings it; each note is damped
  // half a second after the next one starts.
  const double lead = 0.08;
  std::vector<float> mix(voice.size() + static_cast<size_t>(1.0 * kRate), 0.0f);
  std::copy(voice.begin(), voice.end(), mix.begin());
  for (size_t i = 0; i < kFoundation.size(); ++i) {
    int key = static_cast<int>(kMaleKey) + kFoundation[i];
    auto note = readMono(pianoDir + "/" + std::to_string(key) + ".wav");
    if (note.samples.empty()) {
      std::fprintf(stderr, "missing piano note %d in %s\n", key, pianoDir.c_str());
      return 1;
    }
    const bool last = i + 1 == kFoundation.size();
    const double ring = last ? 1.8 : step + 0.5, damp = 0.12;
    const auto at = static_cast<size_t>((lead + i * step) * kRate);
    for (size_t j = 0; j < note.samples.size() && at + j < mix.size(); ++j) {
      double t = j / kRate;
      if (t > ring + damp) break;
      double g = t < ring ? 1.0 : 0.5 + 0.5 * std::cos(M_PI * (t - ring) / damp);
      mix[at + j] += static_cast<float>(0.5 * g * note.samples[j]);
    }
  }
  master(mix, kRate);
  return writeMono16(out, mix, kRate) ? 0 : 1;
}

int chorus(const std::string& out) {
  // C major, spread over two baritones and three mezzos, each with her or
  // his own vibrato, tuning and timing.
  struct Part {
    bool male;
    double key, delay, detune;
  };
  const std::vector<Part> parts = {{true, 28, 0.0, -3}, {true, 35, 0.03, 4},  {false, 44, 0.015, -2},
                                   {false, 47, 0.05, 3}, {false, 52, 0.025, -4}};
  std::vector<float> mix;
  for (size_t i = 0; i < parts.size(); ++i) {
    const auto& p = parts[i];
    Singer singer = p.male ? Singer::baritone(101 + 17 * i) : Singer::mezzo(101 + 17 * i);
    singer.detuneCents = p.detune;
    singer.vibratoRate += 0.25 * (static_cast<double>(i) - 2);
    PhraseBuilder phrase(singer);
    Syllable ah;
    ah.vowel = Vowel::ah;
    phrase.sing(ah, p.key, 0.05 + p.delay, 2.1 + p.delay, false, true);
    auto voice = renderVoice(phrase.finish(2.4), singer);
    master(voice, kRate);
    if (mix.size() < voice.size()) mix.resize(voice.size(), 0.0f);
    for (size_t j = 0; j < voice.size(); ++j) mix[j] += voice[j];
  }
  master(mix, kRate);
  return writeMono16(out, mix, kRate) ? 0 : 1;
}

int run(const std::vector<std::string>& a) {
  if (a.size() == 4 && a[0] == "held") return held(a[1], a[2], a[3]);
  if (a.size() == 3 && a[0] == "scale") return scale(a[1], a[2]);
  if (a.size() == 2 && a[0] == "pitch") return pitch(a[1]);
  if (a.size() == 3 && a[0] == "simplescale") return simpleScale(a[1], a[2]);
  if (a.size() == 2 && a[0] == "chorus") return chorus(a[1]);
  std::fprintf(stderr,
               "usage: make_voice_sound held SOUND male|female OUT | scale SOUND OUT | pitch OUT |\n"
               "       simplescale PIANO_DIR OUT | chorus OUT\n");
  return 2;
}

}  // namespace
}  // namespace trillora::sound

int main(int argc, char** argv) { return trillora::sound::run(std::vector<std::string>(argv + 1, argv + argc)); }
