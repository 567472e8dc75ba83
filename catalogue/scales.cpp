#include "catalogue/scales.h"

#include "app/mydata.h"
#include "catalogue/hashes.h"
#include "catalogue/storedfiles.h"

namespace trillora {

namespace {

constexpr int H = kHeldStep;

struct PresetSource {
  const char* name;
  std::vector<int> pattern;
};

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

std::string cleanName(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (!isAllowedNameByte(static_cast<unsigned char>(c))) c = ' ';
  return out;
}

void buildScaleLibrary(MyData& d, JsonStore& store) {
  d.allscales = presetScales();
  bool unchanged = false;
  d.customscales = loadScaleList(store, kCustomScalesFile, &unchanged);
  if (!d.customscales) return;
  d.allscales.reserve(d.allscales.size() + d.customscales->size());
  for (auto& s : *d.customscales) {
    std::string cleaned = cleanName(s.name);
    if (cleaned != s.name) unchanged = false;
    s.name = std::move(cleaned);
    d.allscales.push_back(s);
  }
  // Saved back so the file holds the cleaned names; when it already does,
  // the save leaves the file as it is.
  if (unchanged) store.confirmSaved(kCustomScalesFile);
  else saveScaleList(store, kCustomScalesFile, *d.customscales);
}

int presetScaleCount(const MyData& d) {
  const std::size_t custom = d.customscales ? d.customscales->size() : 0;
  return static_cast<int>(d.allscales.size() - custom);
}

int scaleIndexByHash(const MyData& d, std::string_view hash) {
  for (std::size_t i = 0; i < d.allscales.size(); ++i)
    if (d.allscales[i].hash == hash) return static_cast<int>(i) + 1;
  return 1;
}

bool addCustomScale(MyData& d, JsonStore& store, ScaleRecord scale) {
  if (!d.customscales) d.customscales.emplace();
  d.customscales->push_back(scale);
  d.allscales.push_back(std::move(scale));
  return saveScaleList(store, kCustomScalesFile, *d.customscales);
}

bool removeCustomScale(MyData& d, JsonStore& store, int allscalesIndex) {
  if (!d.customscales) return false;
  const int presets = presetScaleCount(d);
  if (allscalesIndex <= presets || allscalesIndex > static_cast<int>(d.allscales.size())) return false;
  const int custom = allscalesIndex - presets;  // 1-based in customscales
  d.allscales.erase(d.allscales.begin() + (allscalesIndex - 1));
  d.customscales->erase(d.customscales->begin() + (custom - 1));
  return saveScaleList(store, kCustomScalesFile, *d.customscales);
}

}  // namespace trillora
