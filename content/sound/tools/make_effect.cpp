// Generates the app's effect sounds.
//
//   make_effect breath-in OUT.wav           an inhale through the open mouth, 6.5 s
//   make_effect breath-out OUT.wav          a steady hiss on "S", 20.5 s
//   make_effect alert SOUNDFONT OUT.wav     a friendly two-note chime
//   make_effect easter SOUNDFONT OUT.wav    a short cheerful jingle
//
// The breaths come from the voice synthesiser with the folds at rest; the
// chime and the jingle are played on the soundfont's tuned percussion.
#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "audio_file.h"
#include "mastering.h"
#include "phonemes.h"
#include "voice_renderer.h"

namespace trillora::sound {
namespace {

constexpr double kRate = 48000;

Articulation quiet(Articulation a) {
  a.voice = a.breath = a.frication = 0;
  return a;
}

int breathIn(const std::string& out) {
  // Air drawn in through an open, relaxed mouth: noise shaped by a neutral
  // tract with soft (wide) resonances, swelling in and slowly easing off.
  Singer singer = Singer::baritone(5);
  Articulation air = vowel(Vowel::uh, singer, 0);
  for (int i = 0; i < kFormants; ++i) air.tract.bandwidth[i] *= 2.5;
  air.breath = 1.0;
  air.frication = 0.02;
  air.fricationHz = 2500;
  air.fricationBandwidth = 3000;
  Articulation softer = air;
  softer.breath = 0.7;
  Performance p;
  p.seconds = 6.5;
  p.frames = {{0.0, quiet(air)}, {0.6, air}, {3.5, air}, {5.6, softer}, {6.45, quiet(air)}};
  auto samples = renderVoice(p, singer);
  master(samples, kRate, -27.0, kPeakCeilingDb, 0.01);
  return writeMono16(out, samples, kRate) ? 0 : 1;
}

int breathOut(const std::string& out) {
  // "Sss": turbulent air at the teeth, a band of noise high up, held evenly.
  Singer singer = Singer::baritone(6);
  Articulation hiss = quiet(vowel(Vowel::ee, singer, 0));
  hiss.frication = 1.0;
  hiss.fricationHz = 6800;
  hiss.fricationBandwidth = 3500;
  hiss.breath = 0.03;
  Articulation steady = hiss;
  steady.frication = 0.93;
  Performance p;
  p.seconds = 20.5;
  p.frames = {{0.0, quiet(hiss)}, {0.18, hiss}, {7.0, steady}, {13.0, hiss}, {20.0, steady}, {20.45, quiet(hiss)}};
  auto samples = renderVoice(p, singer);
  master(samples, kRate, -27.0, kPeakCeilingDb, 0.01);
  return writeMono16(out, samples, kRate) ? 0 : 1;
}

struct Hit {
  double time;
  int program, midi, velocity;
  double length;
};

std::vector<float> play(const std::string& soundfont, const std::vector<Hit>& hits, double seconds) {
  fluid_settings_t* settings = new_fluid_settings();
  fluid_settings_setnum(settings, "synth.sample-rate", kRate);
  fluid_settings_setint(settings, "synth.chorus.active", 0);
  fluid_settings_setint(settings, "synth.reverb.active", 1);
  fluid_synth_t* synth = new_fluid_synth(settings);
  std::vector<float> mono;
  if (synth && fluid_synth_sfload(synth, soundfont.c_str(), 1) != FLUID_FAILED) {
    struct Event {
      double time;
      bool on;
      const Hit* hit;
    };
    std::vector<Event> events;
    for (const auto& h : hits) events.push_back({h.time, true, &h}), events.push_back({h.time + h.length, false, &h});
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.time < b.time; });
    const auto total = static_cast<size_t>(seconds * kRate);
    std::vector<float> left(total), right(total);
    size_t done = 0;
    int channel = 0;
    for (const auto& e : events) {
      auto at = std::min(total, static_cast<size_t>(e.time * kRate));
      if (at > done) fluid_synth_write_float(synth, at - done, left.data(), done, 1, right.data(), done, 1), done = at;
      channel = e.hit->program % 16;
      if (e.on) {
        fluid_synth_program_change(synth, channel, e.hit->program);
        fluid_synth_noteon(synth, channel, e.hit->midi, e.hit->velocity);
      } else {
        fluid_synth_noteoff(synth, channel, e.hit->midi);
      }
    }
    if (total > done) fluid_synth_write_float(synth, total - done, left.data(), done, 1, right.data(), done, 1);
    mono.resize(total);
    for (size_t i = 0; i < total; ++i) mono[i] = 0.5f * (left[i] + right[i]);
    // Let the end die away rather than stop.
    const auto fade = static_cast<size_t>(0.3 * kRate);
    for (size_t i = 0; i < fade && i < total; ++i) mono[total - 1 - i] *= static_cast<float>(i) / fade;
  }
  if (synth) delete_fluid_synth(synth);
  delete_fluid_settings(settings);
  return mono;
}

constexpr int kCelesta = 8, kGlockenspiel = 9, kMusicBox = 10, kVibraphone = 11;

int alert(const std::string& soundfont, const std::string& out) {
  // A rising fourth on the vibraphone, doubled softly by a glockenspiel.
  auto samples = play(soundfont,
                      {{0.0, kVibraphone, 79, 100, 0.5}, {0.13, kVibraphone, 84, 110, 0.9},
                       {0.13, kGlockenspiel, 96, 45, 0.4}},
                      1.4);
  if (samples.empty()) return 1;
  master(samples, kRate, -20.0);
  return writeMono16(out, samples, kRate) ? 0 : 1;
}

int easter(const std::string& soundfont, const std::string& out) {
  // Up a major arpeggio on the music box, a turn, and a bright final chord.
  const int c = 72;
  std::vector<Hit> hits;
  const int melody[] = {c, c + 4, c + 7, c + 12, c + 16, c + 14, c + 11, c + 12};
  const double times[] = {0.0, 0.11, 0.22, 0.33, 0.5, 0.62, 0.74, 0.9};
  for (int i = 0; i < 8; ++i) hits.push_back({times[i], kMusicBox, melody[i], 100, 0.4});
  for (int note : {c, c + 4, c + 7, c + 12}) hits.push_back({0.9, kCelesta, note, 85, 1.2});
  hits.push_back({0.9, kGlockenspiel, c + 24, 60, 0.6});
  auto samples = play(soundfont, hits, 2.6);
  if (samples.empty()) return 1;
  master(samples, kRate, -20.0);
  return writeMono16(out, samples, kRate) ? 0 : 1;
}

int run(const std::vector<std::string>& a) {
  if (a.size() == 2 && a[0] == "breath-in") return breathIn(a[1]);
  if (a.size() == 2 && a[0] == "breath-out") return breathOut(a[1]);
  if (a.size() == 3 && a[0] == "alert") return alert(a[1], a[2]);
  if (a.size() == 3 && a[0] == "easter") return easter(a[1], a[2]);
  std::fprintf(stderr, "usage: make_effect breath-in OUT | breath-out OUT | alert SF2 OUT | easter SF2 OUT\n");
  return 2;
}

}  // namespace
}  // namespace trillora::sound

int main(int argc, char** argv) { return trillora::sound::run(std::vector<std::string>(argv + 1, argv + argc)); }
