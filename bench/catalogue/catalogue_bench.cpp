// The training catalogue as start-up builds it (profile, scale library, note,
// voice and sound tables, routine library) from a documents directory holding
// 200 custom scales and 100 custom routines. Every save is a real atomic save
// with fsync, as in the app.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "catalogue/catalogue.h"

namespace trillora {
namespace {

class DocumentsDir {
 public:
  DocumentsDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "trillora-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    path_ = tmpl;
  }
  ~DocumentsDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void fillWithASingersWork(JsonStore& store, int customScales, int customRoutines) {
  SingerProfile p;
  p.voice = 3;
  p.gender = "male";
  p.saveformat = "1.4";
  p.appversion = "2.1.0";
  p.seconds = 36000;
  saveSingerdata(store, p);

  std::vector<ScaleRecord> scales;
  for (int i = 0; i < customScales; ++i) {
    std::vector<int> pattern;
    for (int step = 0; step < 24; ++step) pattern.push_back(step % 5 == 4 ? -1 : (step * 7 + i) % 20);
    std::string name = "scale " + std::to_string(i);
    scales.push_back({name, pattern, customScaleHash(name, pattern)});
  }
  saveScaleList(store, kCustomScalesFile, scales);

  std::vector<RoutineRecord> routines;
  const auto& sounds = vocalSounds();
  for (int i = 0; i < customRoutines; ++i) {
    RoutineRecord r;
    r.name = "routine " + std::to_string(i);
    for (int step = 0; step < 10; ++step) {
      r.scales.push_back(scales[(i + step) % scales.size()].hash);
      r.tempos.push_back(100 + 20 * ((i + step) % 26));
      r.startnotes.push_back(20 + (i + step) % 30);
      r.sounds.push_back(sounds[(i + step) % sounds.size()]);
    }
    // Half of them without a hash, as an older version stored them.
    if (i % 2 == 0) r.hash = routineHash(r);
    routines.push_back(std::move(r));
  }
  saveRoutineList(store, kCustomRoutinesFile, routines);
}

void BM_CatalogueAtStartUp(benchmark::State& state) {
  DocumentsDir dir;
  JsonStore seed(dir.path());
  fillWithASingersWork(seed, 200, 100);
  for (auto _ : state) {
    Catalogue d;
    JsonStore store(dir.path());
    auto singerdata = loadSingerdata(store);
    d.scalelibrary.load(store);
    buildVoiceAndSoundTables(d);
    buildNoteTables(d);
    generatepresets(d, store, singerdata ? &*singerdata : nullptr);
    benchmark::DoNotOptimize(d.routinelibrary.routines().data());
  }
}
BENCHMARK(BM_CatalogueAtStartUp)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace trillora
