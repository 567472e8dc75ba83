// The practice sequencer on the headless host, with a fake practice screen
// that records what it is told to show (for the tests and the benchmark).
// The piano and the sung samples are clicks written here (one unmistakable
// onset frame each) under the names the app plays them by, so the event log
// and the offline mix read as in the app and the suite does not wait for the
// generated content.
#pragma once

#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/context.h"
#include "catalogue/catalogue.h"
#include "platform/headless/headless_host.h"
#include "platform/headless/headless_native.h"
#include "practice/sequencer.h"

namespace trillora::testing {

namespace fs = std::filesystem;

struct FakeDisplay : PracticeDisplay {
  std::vector<int> highlighted, unhighlighted, names;
  std::vector<double> redrawDelays, cadencePops;
  std::vector<std::string> bounds, sung;
  std::vector<bool> helps, autoplayChanges;
  std::vector<int> entryChanges;
  int redraws = 0, previews = 0, autoplayRepetitions = 0;

  void highlightStep(int step, double) override { highlighted.push_back(step); }
  void unhighlightStep(int step) override { unhighlighted.push_back(step); }
  void showNoteName(int key) override { names.push_back(key); }
  void repetitionEnded(double redrawAfterMs) override { redrawDelays.push_back(redrawAfterMs); }
  void redrawPattern() override { ++redraws; }
  void cadencePlayed(double popMs) override { cadencePops.push_back(popMs); }
  void showBoundMessage(const std::string& m) override { bounds.push_back(m); }
  void showHelpFor(bool autoplay) override { helps.push_back(autoplay); }
  void autoplayChanged(bool on) override { autoplayChanges.push_back(on); }
  void autoplayRepetitionStarted() override { ++autoplayRepetitions; }
  void previewStarted() override { ++previews; }
  void entryChanged(int delta) override { entryChanges.push_back(delta); }
  void sungSampleStarted(const std::string& sound) override { sung.push_back(sound); }
};

// A full-scale first frame, then a short decaying tone.
inline std::vector<float> clickSignal(int rate) {
  std::vector<float> s(static_cast<size_t>(rate * 0.06));
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<float>(0.5 * std::cos(2 * M_PI * 1000.0 * i / rate) * std::exp(-double(i) / (rate * 0.01)));
  return s;
}

inline bool writeWav(const fs::path& path, const std::vector<float>& samples, int rate) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.string().c_str(), SFM_WRITE, &info);
  if (!f) return false;
  sf_writef_float(f, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(f);
  return true;
}

// The click assets: sound/1.wav … sound/88.wav and a few sung samples.
inline fs::path makeClickAssets(const std::string& tag) {
  fs::path dir = fs::temp_directory_path() / ("trillora-practice-" + tag + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "sound" / "male");
  const auto click = clickSignal(48000);
  for (int key = 1; key <= 88; ++key) writeWav(dir / pianoSamplePath(key), click, 48000);
  for (const char* s : {"lah", "lip_bubbles", "mm"}) writeWav(dir / *sungSamplePath("male", s), click, 48000);
  return dir;
}

// One practice screen's sequencer on a fresh headless app.
class PracticeRig {
 public:
  explicit PracticeRig(const fs::path& assets, const fs::path& audioOut = {})
      : docs_(assets / ("docs-" + std::to_string(++serial()))),
        host_(360, 640, assets, audioOut),
        native_(host_.runtime()),
        store_(docs_),
        ctx_{host_.runtime(), mydata, store_, settings_, &host_.sound(), assets},
        clock_(host_.runtime(), "practice") {
    fs::create_directories(docs_);
    ctx_.native = &native_;
    host_.runtime().log().setSink([this](const nlohmann::json& j) { events.push_back(j); });
    mydata.notesound.resize(88);
    for (int key = 1; key <= 88; ++key) mydata.notesound[key - 1] = host_.sound().load(pianoSamplePath(key));
    SingerProfile p;
    p.voice = 3;
    p.gender = "male";
    mydata.singerdata = p;
    sequencer = std::make_unique<Sequencer>(ctx_, clock_, display, contract);
  }
  ~PracticeRig() {
    clock_.stopAll();  // as the practice screen's base does when it goes
    sequencer.reset();
    fs::remove_all(docs_);
  }

  HeadlessHost& host() { return host_; }
  HeadlessNative& native() { return native_; }
  double now() { return host_.runtime().now(); }
  void advance(double ms) { host_.advance(ms); }

  // A practice list and the contract, as the openers hand them over.
  void practise(std::vector<PracticeEntry> list, int startnote, double bpm, std::optional<int> resetnote = {}) {
    contract.scales = std::move(list);
    contract.whichscale = 1;
    contract.startnote = startnote;
    contract.tempo = stepMsForTempo(bpm);
    contract.resetnote = resetnote;
    sequencer->beginVisit();
  }

  struct Note {
    double t;
    int key;  // 0 for a sample that is not a piano key
    std::string sample;
  };
  // Every sample played so far, in order.
  std::vector<Note> plays() const {
    std::vector<Note> out;
    for (auto& e : events) {
      if (e.value("ev", "") != "play") continue;
      std::string sample = e["sample"];
      int key = 0;
      if (sample.rfind("sound/", 0) == 0 && sample.find('/', 6) == std::string::npos)
        key = std::atoi(sample.c_str() + 6);
      out.push_back({e["t"].get<double>(), key, sample});
    }
    return out;
  }
  std::vector<nlohmann::json> eventsOf(const std::string& ev) const {
    std::vector<nlohmann::json> out;
    for (auto& e : events)
      if (e.value("ev", "") == ev) out.push_back(e);
    return out;
  }

  MyData mydata;
  FakeDisplay display;
  PracticeArgs contract;  // what the practice screen was handed
  std::vector<nlohmann::json> events;
  std::unique_ptr<Sequencer> sequencer;

 private:
  static int& serial() {
    static int n = 0;
    return n;
  }
  fs::path docs_;
  Settings settings_;
  HeadlessHost host_;
  HeadlessNative native_;
  JsonStore store_;
  AppContext ctx_;
  ScreenClock clock_;  // the practice screen's, which the sequencer starts its timers on
};

inline PracticeEntry presetEntry(const std::string& name) {
  const ScaleRecord* s = presetScaleNamed(name);
  if (!s) return {};
  return PracticeEntry{s->name, s->pattern, s->hash, {}, {}, {}};
}

inline PracticeEntry customEntry(std::vector<int> pattern) {
  return PracticeEntry{"custom", std::move(pattern), std::string(32, 'a'), {}, {}, {}};
}

// A routine step's entry, as the routine list builds it.
inline PracticeEntry routineStep(const std::string& scale, int startnote, int bpm, const std::string& sound) {
  PracticeEntry e = presetEntry(scale);
  e.hash.reset();
  e.startnote = startnote;
  e.tempo = bpm;
  e.sound = sound;
  return e;
}

}  // namespace trillora::testing
