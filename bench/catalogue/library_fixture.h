// A documents directory holding a returning singer's profile and a library
// of custom scales and routines of a given size, for the catalogue benches.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"

namespace trillora::bench {

class DocumentsDir {
 public:
  DocumentsDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "trillora-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    path_ = tmpl;
  }
  ~DocumentsDir() { std::filesystem::remove_all(path_); }
  DocumentsDir(const DocumentsDir&) = delete;
  DocumentsDir& operator=(const DocumentsDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Custom scales of 24 steps (every fifth held) and routines of 10 steps, half
// of them without a hash as an older version stored them.
inline void fillWithASingersWork(const std::filesystem::path& dir, int customScales, int customRoutines) {
  JsonStore store(dir);
  SingerProfile p;
  p.voice = 3;
  p.gender = "male";
  p.saveformat = "1.4";
  p.appversion = "2.1.0";
  p.seconds = 36000;
  p.splashhelp = p.scaleshelp = p.routineshelp = true;
  saveSingerdata(store, p);

  std::vector<ScaleRecord> scales;
  for (int i = 0; i < customScales; ++i) {
    std::vector<int> pattern;
    for (int step = 0; step < 24; ++step) pattern.push_back(step % 5 == 4 ? -1 : (step * 7 + i) % 20);
    std::string name = "scale " + std::to_string(i);
    scales.push_back({name, pattern, customScaleHash(name, pattern), {}});
  }
  if (customScales > 0) saveScaleList(store, kCustomScalesFile, scales);

  std::vector<RoutineRecord> routines;
  const auto& sounds = vocalSounds();
  for (int i = 0; i < customRoutines; ++i) {
    RoutineRecord r;
    r.name = "routine " + std::to_string(i);
    for (int step = 0; step < 10; ++step) {
      r.scales.push_back(scales.empty() ? presetScales()[0].hash : scales[(i + step) % scales.size()].hash);
      r.tempos.push_back(100 + 20 * ((i + step) % 26));
      r.startnotes.push_back(20 + (i + step) % 30);
      r.sounds.push_back(sounds[(i + step) % sounds.size()]);
    }
    if (i % 2 == 0) r.hash = routineHash(r);
    routines.push_back(std::move(r));
  }
  if (customRoutines > 0) saveRoutineList(store, kCustomRoutinesFile, routines);
}

}  // namespace trillora::bench
