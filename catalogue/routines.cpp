#include "catalogue/routines.h"

#include <algorithm>
#include <cassert>
#include <iterator>

#include "catalogue/hashes.h"
#include "catalogue/scales.h"
#include "catalogue/storedfiles.h"
#include "catalogue/voices.h"

namespace trillora {

namespace {

// A step's start key, from the bottom of the range (L + n) or from its top
// (H - n, which puts a scale of highest offset m with its top note n - m
// below H).
struct StartKey {
  bool fromTop;
  int amount;
  int resolve(const VoiceType& vt) const { return fromTop ? vt.highnote - amount : vt.lownote + amount; }
};
constexpr StartKey low(int n = 0) { return {false, n}; }
constexpr StartKey belowTop(int n) { return {true, n}; }

struct PresetStep {
  const char* scale;  // preset scale name
  int tempo;          // beats per minute, from tempolist
  StartKey start;
  const char* sound;
};

struct PresetRoutine {
  const char* suffix;  // after the voice type's name
  std::vector<PresetStep> steps;
};

// Warm-downs end each day with their top note 10 half steps below H.
constexpr StartKey kWarmdownA = belowTop(12 + 10);
constexpr StartKey kWarmdownB = belowTop(12 + 10);
constexpr StartKey kWarmdownC = belowTop(7 + 10);

const std::vector<PresetRoutine>& presetPlan() {
  static const std::vector<PresetRoutine> plan{
      {" training beginner 1",
       {{"Foundation", 160, low(), "lip_bubbles"},
        {"Foundation", 200, low(), "ng"},
        {"Consistency", 220, low(), "lah"},
        {"Flexibility", 220, low(), "leh"},
        {"Presence", 200, low(), "geh"},
        {"Foundation", 220, low(), "muh"},
        {"Connection", 240, low(), "oh"},
        {"Warmdown A", 180, kWarmdownA, "lip_bubbles"},
        {"Warmdown C", 160, kWarmdownC, "mm"}}},
      {" training beginner 2",
       {{"Consistency", 200, low(), "nn"},
        {"Foundation", 220, low(), "oh"},
        {"Consistency", 240, low(), "lah"},
        {"Flexibility", 240, low(), "bee"},
        {"Presence", 220, low(), "nay"},
        {"Foundation", 240, low(), "muh"},
        {"Range", 260, low(), "leh"},
        {"Warmdown A", 200, kWarmdownA, "aa"},
        {"Warmdown C", 180, kWarmdownC, "noh"}}},
      // Intermediate: longer lines, slides and held tops once the voice is
      // warm, still closing with warm-downs.
      {" training intermediate 1",
       {{"Foundation", 200, low(), "lip_bubbles"},
        {"Connection", 240, low(), "ng"},
        {"Consistency", 240, low(), "noo"},
        {"Sustain", 200, low(), "oh"},
        {"Accuracy", 220, low(), "bee"},
        {"Pitch", 240, low(), "lah"},
        {"Range", 240, low(), "guh"},
        {"Warmdown B", 180, kWarmdownB, "oo"},
        {"Warmdown C", 160, kWarmdownC, "mm"}}},
      {" training intermediate 2",
       {{"Connection", 220, low(), "tongue_trills"},
        {"Foundation", 240, low(), "nn"},
        {"Precision", 200, low(), "lah"},
        {"Presence", 240, low(), "nay"},
        {"Power", 260, low(), "geh"},
        {"Sustain", 220, low(), "ah"},
        {"Range", 260, low(), "goh"},
        {"Warmdown A", 200, kWarmdownA, "noo"},
        {"Warmdown C", 180, kWarmdownC, "mm"}}},
      // Advanced: the long scales at brisk tempos, open vowels high up.
      {" training advanced 1",
       {{"Consistency", 260, low(), "lip_bubbles"},
        {"Precision", 240, low(), "ng"},
        {"Agility", 280, low(), "lah"},
        {"Performance", 260, low(), "nay"},
        {"Endurance", 280, low(), "muh"},
        {"Range", 280, low(), "aa"},
        {"Power", 300, low(), "leh"},
        {"Accuracy", 260, low(), "coo"},
        {"Warmdown B", 200, kWarmdownB, "lip_bubbles"},
        {"Warmdown C", 180, kWarmdownC, "mm"}}},
      {" training advanced 2",
       {{"Connection", 260, low(), "lip_bubbles"},
        {"Tone", 300, low(), "ng"},
        {"Agility", 300, low(), "bee"},
        {"Endurance", 300, low(), "lah"},
        {"Precision", 260, low(), "geh"},
        {"Performance", 280, low(), "eh"},
        {"Range", 300, low(), "nay"},
        {"Sustain", 240, low(), "ah"},
        {"Warmdown A", 200, kWarmdownA, "oo"},
        {"Warmdown C", 180, kWarmdownC, "noo"}}},
      // Five minutes before singing anything else: semi-occluded sounds, the
      // five vowels, one open arpeggio.
      {" daily warm-up",
       {{"Foundation", 160, low(), "lip_bubbles"},
        {"Connection", 200, low(), "mm"},
        {"Foundation", 200, low(), "ee_eh_ah_oh_oo"},
        {"Flexibility", 220, low(), "lah"},
        {"Warmdown C", 160, kWarmdownC, "noo"}}},
      // Quick, light runs on crisp consonants.
      {" agility day",
       {{"Foundation", 240, low(), "tongue_trills"},
        {"Connection", 300, low(), "nn"},
        {"Precision", 280, low(), "lah"},
        {"Agility", 320, low(), "leh"},
        {"Performance", 300, low(), "bee"},
        {"Pitch", 300, low(), "geh"},
        {"Agility", 360, low(), "noo"},
        {"Warmdown B", 220, kWarmdownB, "mm"}}},
      // Both ends of the range: arpeggios up to the top of the range and
      // hums and warm-downs at the bottom.
      {" range day",
       {{"Foundation", 200, low(), "lip_bubbles"},
        {"Flexibility", 220, low(), "ng"},
        {"Range", 240, low(), "goh"},
        {"Range", 260, low(4), "guh"},
        {"Presence", 240, belowTop(12), "nay"},
        {"Sustain", 220, belowTop(14), "oo"},
        {"Foundation", 200, low(), "muh"},
        {"Warmdown A", 200, kWarmdownA, "lip_bubbles"},
        {"Warmdown C", 160, kWarmdownC, "mm"}}},
      // After a long session or a performance: slow descending lines, hums.
      {" cool-down",
       {{"Warmdown A", 160, kWarmdownA, "lip_bubbles"},
        {"Warmdown B", 160, kWarmdownB, "oo"},
        {"Foundation", 160, low(), "mm"},
        {"Warmdown C", 140, kWarmdownC, "ng"},
        {"Warmdown A", 120, low(), "mm"}}},
  };
  return plan;
}

constexpr int kBaritone = 2;
constexpr int kMezzo = 5;

}  // namespace

std::vector<RoutineRecord> presetRoutines(const VoiceType& vt) {
  std::vector<RoutineRecord> out;
  out.reserve(presetPlan().size());
  for (const auto& plan : presetPlan()) {
    RoutineRecord r;
    r.name = vt.name + plan.suffix;
    for (const auto& step : plan.steps) {
      const ScaleRecord* scale = presetScaleNamed(step.scale);
      assert(scale && isVocalSound(step.sound));
      r.scales.push_back(scale->hash);
      r.tempos.push_back(step.tempo);
      r.startnotes.push_back(step.start.resolve(vt));
      r.sounds.emplace_back(step.sound);
    }
    out.push_back(std::move(r));
  }
  return out;
}

const VoiceType& singerVoiceType(const std::vector<VoiceType>& voicetypes, const SingerProfile* singer) {
  const auto& types = voicetypes.size() >= presetVoiceTypes().size() ? voicetypes : presetVoiceTypes();
  if (singer) {
    const int voice = singer->voice;
    if (voice >= 1 && voice <= static_cast<int>(types.size())) return types[voice - 1];
  }
  const bool female = singer && singer->gender == "female";
  return types[(female ? kMezzo : kBaritone) - 1];
}

RoutineLibrary::Stored RoutineLibrary::readStored(JsonStore& files) {
  Stored out;
  auto decoded = readRoutineList(files, kCustomRoutinesFile);
  if (!decoded) return out;
  bool exact = false;
  out.routines = settleDecoded(files, kCustomRoutinesFile, std::move(*decoded), &exact, &out.dropped);
  if (!out.routines) return out;  // unreadable as a whole: as if there were no file
  for (auto& r : *out.routines) {
    std::string cleaned = cleanName(r.name);
    if (cleaned != r.name) {
      r.name = std::move(cleaned);
      exact = false;
    }
    if (!r.hash) {
      r.hash = routineHash(r);  // from the cleaned name
      exact = false;
    }
  }
  out.saved = exact || saveRoutineList(files, kCustomRoutinesFile, *out.routines);
  return out;
}

// As in the scale library, the file is read, mended and saved back through a
// store of the reader's own, without a log; the library logs the save when
// it takes the list.
void RoutineLibrary::beginLoad(const JsonStore& store) {
  pending_ = std::make_shared<std::future<Stored>>(std::async(std::launch::async, [files = JsonStore(store.dir())]() mutable {
    Stored stored = readStored(files);
    releaseDecoderScratch();
    return stored;
  }));
}

void RoutineLibrary::generatepresets(JsonStore& store, const VoiceType& voiceType) {
  all_ = presetRoutines(voiceType);
  presets_ = static_cast<int>(all_.size());

  Stored stored;
  if (auto pending = std::move(pending_); pending && pending->valid()) {
    stored = pending->get();
  } else {
    JsonStore files(store.dir());
    stored = readStored(files);
  }
  customFile_ = false;
  const std::vector<std::size_t>& dropped = stored.dropped;
  if (stored.routines) {
    customFile_ = true;
    all_.reserve(all_.size() + stored.routines->size());
    std::move(stored.routines->begin(), stored.routines->end(), std::back_inserter(all_));
    if (stored.saved) store.confirmSaved(kCustomRoutinesFile);
  }

  bool usageUnchanged = false;
  auto usage = loadRoutineUsage(store, &usageUnchanged);
  if (usage && !dropped.empty() && usage->size() == all_.size() + dropped.size()) {
    // The counters were kept for the routines as stored: a routine left out
    // takes only its own counter along, every other one stays with its routine.
    for (auto at = dropped.rbegin(); at != dropped.rend(); ++at)
      usage->erase(usage->begin() + static_cast<std::ptrdiff_t>(presets_ + *at));
    store.keepCorruptCopy(kRoutineUsageFile);
    usageUnchanged = false;
  }
  if (!usage || usage->size() != all_.size()) {
    // Counters that fit no routine any more: the original stays beside the file.
    if (usage) store.keepCorruptCopy(kRoutineUsageFile);
    usage.emplace(all_.size(), 0);
    usageUnchanged = false;
  }
  usage_ = std::move(*usage);
  if (usageUnchanged) store.confirmSaved(kRoutineUsageFile);
  else saveUsage(store);
}

std::optional<std::span<const RoutineRecord>> RoutineLibrary::customroutines() const {
  if (!customFile_) return std::nullopt;
  return std::span<const RoutineRecord>(all_).subspan(static_cast<std::size_t>(presets_));
}

bool RoutineLibrary::hasCustomHash(std::string_view hash) const {
  return std::any_of(all_.begin() + presets_, all_.end(), [&](const RoutineRecord& r) { return r.hash == hash; });
}

bool RoutineLibrary::add(JsonStore& store, RoutineRecord routine) {
  if (!routine.hash || !isMd5Hex(*routine.hash)) routine.hash = routineHash(routine);
  customFile_ = true;
  all_.push_back(std::move(routine));
  usage_.push_back(0);
  const bool custom = saveCustom(store);
  return saveUsage(store) && custom;
}

bool RoutineLibrary::remove(JsonStore& store, int index) {
  if (!isCustom(index)) return false;
  all_.erase(all_.begin() + (index - 1));
  if (index <= static_cast<int>(usage_.size())) usage_.erase(usage_.begin() + (index - 1));
  const bool custom = saveCustom(store);
  return saveUsage(store) && custom;
}

bool RoutineLibrary::replace(JsonStore& store, int index, RoutineRecord routine) {
  if (!isCustom(index)) return false;
  routine.hash = routineHash(routine);
  all_[static_cast<std::size_t>(index - 1)] = std::move(routine);
  return saveCustom(store);
}

bool RoutineLibrary::raiseUsage(JsonStore& store, int index) {
  if (index < 1 || index > static_cast<int>(usage_.size())) return false;
  ++usage_[static_cast<std::size_t>(index - 1)];
  return saveUsage(store);
}

bool RoutineLibrary::saveCustom(JsonStore& store) const {
  return saveRoutineList(store, kCustomRoutinesFile, *customroutines());
}

bool RoutineLibrary::saveUsage(JsonStore& store) const { return saveRoutineUsage(store, usage_); }

}  // namespace trillora
