/*
 * Builds the fixed preset scales once and keeps a list of them followed by the singer's stored
 * ones. A file read gives a Stored result, either directly in load or on a worker begun by
 * beginLoad and collected by settle; take then rebuilds the list from it. Changes settle first,
 * edit the tail behind the presets and write that whole tail back.
 */
#include "catalogue/scales.h"

#include <algorithm>
#include <iterator>

#include "catalogue/hashes.h"
#include "catalogue/storedfiles.h"

namespace trillora {

namespace {

constexpr int H = kHeldStep;

struct PresetSource {
  const char* name;
  // Key offsets from the start key, so 12 lies twelve keys above it; an H entry is the kHeldStep
  // marker, not an offset.
  std::vector<int> pattern;
};

// The order here is the library order. Hashes come from the patterns alone, so renaming an entry
// keeps its hash, while editing a pattern can leave a stored hash without a match, which
// indexByHash answers with entry 1.
const std::vector<PresetSource>& presetSources() {
  static const std::vector<PresetSource> sources{
      {"Foundation", {0, 2, 4, 5, 7, 5, 4, 2, 0}},
      {"Consistency", {0, 2, 4, 5, 7, 9, 11, 12, 14, 12, 11, 9, 7, 5, 4, 2, 0}},
      {"Flexibility", {0, 4, 7, 12, 7, 4, 0}},
      {"Presence", {0, 4, 7, 12, 12, 12, 12, 7, 4, 0}},
      {"Sustain", {0, 4, 7, 12, 12, 12, 12, H, H, H, 7, 4, 0}},
      {"Range", {0, 4, 7, 12, 16, 19, 17, 14, 11, 7, 5, 2, 0}},
      {"Connection", {0, 1, 2, 3, 4, 3, 2, 1, 0, 1, 2, 3, 4, 3, 2, 1, 0}},
      {"Accuracy", {0, H, 4, H, 7, H, 12, H, H, H, 11, 12, 14, 12, 11, 9, 7, 5, 4, 2, 0}},
      {"Precision", {1, 5, 3, 6, 5, 8, 6, 10, 8, 12, 10, 13, 12, 15, 13, 10, 12, 8, 10, 6, 8, 5, 6, 3, 5, 1, 3, 0, 1}},
      {"Agility", {0, H, 4, H, 7, H, 12, H, H, H, 12, 16, 11, 14, 9, 12, 7, 11, 5, 9, 4, 7, 2, 4, 0}},
      {"Performance", {0, H, 0, 2, 4, H, 4, 5, 7, H, 7, 9, 11, 12, 14, 16, 17, H, 17, 16, 14, H, 14, 12, 11, H, 11,
                       9, 7, 5, 4, 2, 0}},
      {"Power", {0, 2, 4, 5, 7, 5, 4, 2, 0, 2, 4, 5, 7, 5, 4, 2, 0, 2, 4, 5, 7,
                 9, 11, 12, 14, 12, 11, 12, 14, 12, 11, 12, 14, 12, 11, 9, 7, 5, 4, 2, 0}},
      {"Pitch", {0, 2, 0, 4, 0, 5, 0, 7, 0, 9, 0, 11, 0, 12, 11, 12, 9, 12, 7, 12, 5, 12, 4, 12, 2, 12, 0}},
      {"Endurance", {0, 2, 4, 5, 7, 5, 4, 2, 0, 2, 4, 5, 7, 5, 4, 2, 0, 2, 4, 5, 7, 9, 11, 12, 14,
                     12, 11, 9, 7, 5, 4, 2, 0, 2, 4, 5, 7, 9, 11, 12, 14, 16, 17, 14, 11, 7, 5, 2, 0}},
      {"Tone", {0, 2, 4, 5, 7, 5, 4, 2, 0, 2, 4, 5, 7, 5, 4, 2, 0, 2, 4, 5, 7,
                5, 4, 2, 0, 2, 4, 5, 7, 5, 4, 2, 0, 2, 4, 5, 7, 5, 4, 2, 0}},
      {"Warmdown A", {12, H, H, 7, H, H, 4, H, H, 0}},
      {"Warmdown B", {12, H, H, 11, 9, 7, 5, 4, 2, 0}},
      {"Warmdown C", {7, H, 5, H, 4, H, 2, H, 0}},
      {"Happy Birthday", {0, H, 0, 12, H, H, 9, H, H, 5, H, H, 4, H, H, 2, H, H,
                          H, H, H, 10, H, 10, 9, H, H, 5, H, H, 7, H, H, 5, H}},
  };
  return sources;
}

bool isAllowedNameByte(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case ' ': case '\t': case '\n': case '\r': case '\v': case '\f':
    case '!': case '.': case ',': case '\'': case '(': case ')': case '-':
    case '_': case '@': case '&': case ':': case '/': case '#':
      return true;
    default:
      return false;
  }
}

}  // namespace

const std::vector<ScaleRecord>& presetScales() {
  // Built on first use and never changed afterwards, so pointers from presetScaleNamed stay valid
  // while the program runs.
  static const std::vector<ScaleRecord> presets = [] {
    std::vector<ScaleRecord> out;
    for (const auto& p : presetSources()) out.push_back({p.name, p.pattern, presetScaleHash(p.pattern)});
    return out;
  }();
  return presets;
}

const ScaleRecord* presetScaleNamed(std::string_view name) {
  for (const auto& s : presetScales())
    if (s.name == name) return &s;
  return nullptr;
}

// Works byte by byte, not by character: an accented letter stored as two UTF-8 bytes becomes two
// blanks.
std::string cleanName(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (!isAllowedNameByte(static_cast<unsigned char>(c))) c = ' ';
  return out;
}

int fittedStartKey(int key, const std::vector<int>& pattern) {
  const int top = highestOffset(pattern);
  // With a top offset of 12, a key of kHighestKey - 5 would reach 7 keys too far and becomes
  // kHighestKey - 12. The lower bound is applied last, so it wins for a pattern wider than the
  // keyboard.
  if (key + top > kHighestKey) key = kHighestKey - top;
  return std::max(key, kLowestKey);
}

// presets_ reads all_.size(), which relies on all_ being declared before it in the class.
ScaleLibrary::ScaleLibrary() : all_(presetScales()), presets_(static_cast<int>(all_.size())) {}

ScaleLibrary::Stored ScaleLibrary::readStored(JsonStore& files) {
  Stored out;
  auto decoded = readScaleList(files, kCustomScalesFile);
  if (!decoded) return out;
  bool exact = false;
  // This keeps the copy of a damaged file, so it has to come before the save below overwrites the
  // original.
  out.scales = settleDecoded(files, kCustomScalesFile, std::move(*decoded), &exact);
  if (!out.scales) return out;  // unreadable as a whole: as if there were no file
  for (auto& s : *out.scales) {
    std::string cleaned = cleanName(s.name);
    if (cleaned == s.name) continue;
    s.name = std::move(cleaned);
    exact = false;
  }
  // Saved back so the file holds the cleaned names; a file that already
  // does is left as it is.
  out.saved = exact || saveScaleList(files, kCustomScalesFile, *out.scales);
  return out;
}

// The file is read, mended and saved back through a store of the reader's
// own: it keeps no log (the library logs the save when it takes the list)
// and may outlive the caller's (an app closed before it took the result).
void ScaleLibrary::load(JsonStore& store) {
  // Releasing the last reference to a std::async future waits for its worker, so an unfinished
  // background read is done with the file before it is read here.
  pending_.reset();
  JsonStore files(store.dir());
  take(store, readStored(files));
}

void ScaleLibrary::beginLoad(const JsonStore& store) {
  // The explicit launch policy matters: a deferred task would run only inside get(), on the thread
  // that settles. The task captures its own store and not the library, so it never touches all_.
  pending_ = std::make_shared<std::future<Stored>>(std::async(std::launch::async, [files = JsonStore(store.dir())]() mutable {
    Stored stored = readStored(files);
    releaseDecoderScratch();
    return stored;
  }));
}

void ScaleLibrary::settle(JsonStore& store) {
  if (!pending_) return;
  // Moved out first, so loading() is already false and a repeated settle does nothing, even if
  // get() rethrows an error from the worker.
  auto pending = std::move(pending_);
  // Copies of the library share one future and get() empties it, hence the check.
  if (pending->valid()) take(store, pending->get());
}

void ScaleLibrary::take(JsonStore& store, Stored stored) {
  all_ = presetScales();
  customFile_ = false;
  if (!stored.scales) return;
  // Set for an empty list too: a file without scales is present, unlike a missing one.
  customFile_ = true;
  all_.reserve(all_.size() + stored.scales->size());
  std::move(stored.scales->begin(), stored.scales->end(), std::back_inserter(all_));
  if (stored.saved) store.confirmSaved(kCustomScalesFile);
}

std::optional<std::span<const ScaleRecord>> ScaleLibrary::customscales() const {
  if (!customFile_) return std::nullopt;
  // The span points into all_, so adding, removing or taking a loaded list can invalidate it.
  return std::span<const ScaleRecord>(all_).subspan(static_cast<std::size_t>(presets_));
}

const ScaleRecord& ScaleLibrary::at(int index) const {
  // The presets are always there, so front() exists. With 19 presets, index 20 is the first custom
  // scale, all_[19].
  return index >= 1 && index <= size() ? all_[static_cast<std::size_t>(index - 1)] : all_.front();
}

// The presets are searched first, so a custom scale sharing a preset's hash resolves to the
// preset.
int ScaleLibrary::indexByHash(std::string_view hash) const {
  for (std::size_t i = 0; i < all_.size(); ++i)
    if (all_[i].hash == hash) return static_cast<int>(i) + 1;
  return 1;
}

bool ScaleLibrary::hasCustomHash(std::string_view hash) const {
  return std::any_of(all_.begin() + presets_, all_.end(), [&](const ScaleRecord& s) { return s.hash == hash; });
}

bool ScaleLibrary::add(JsonStore& store, ScaleRecord scale) {
  settle(store);  // a change never races the start-up's read of the file
  // Must precede save, which dereferences customscales(); settling must precede the append,
  // because take replaces the whole list.
  customFile_ = true;
  all_.push_back(std::move(scale));
  return save(store);
}

bool ScaleLibrary::remove(JsonStore& store, int index) {
  settle(store);
  // Checked after settling, since until then the list ends with the presets and each custom
  // position would be refused.
  if (!customFile_ || !isCustom(index)) return false;
  all_.erase(all_.begin() + (index - 1));
  return save(store);
}

// Requires customFile_ to be set; both callers see to that.
bool ScaleLibrary::save(JsonStore& store) const { return saveScaleList(store, kCustomScalesFile, *customscales()); }

}  // namespace trillora
