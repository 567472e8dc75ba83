/*
 * Checks the hashing and name-cleaning helpers, the preset scale table and the library that
 * appends custom scales to the presets. The library tests share a pattern: put customscales.json
 * into a scratch store, load, then compare the combined list, the custom list and the file, which
 * must agree. Loading can write too, since the list is saved back. A load can also be split into
 * beginLoad and a later settle or change, and must then end in the state a direct load gives.
 */
#include "catalogue/scales.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "catalogue/hashes.h"
#include "catalogue/storedfiles.h"
#include "scratch_dir.h"

namespace trillora {
namespace {

using nlohmann::json;

TEST(Hashes, Md5IsThirtyTwoLowercaseHexDigits) {
  EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  // The numbers are joined without separators, so -1 followed by 5 reads "-15" in the result.
  EXPECT_EQ(patternDigits({7, -1, 5, -1, 4, -1, 2, -1, 0}), "7-15-14-12-10");
}

TEST(PresetScales, NineteenAsTabledWithDistinctPresetHashes) {
  const auto& presets = presetScales();
  ASSERT_EQ(presets.size(), 19u);
  struct Row {
    const char* name;
    // Counts each pattern entry, the -1 ones included, while highest is the largest offset:
    // Warmdown A has 10 entries for four pitches and a highest of 12.
    std::size_t steps;
    int highest;
  };
  const Row table[] = {{"Foundation", 9, 7},      {"Consistency", 17, 14}, {"Flexibility", 7, 12},
                       {"Presence", 10, 12},      {"Sustain", 13, 12},     {"Range", 13, 19},
                       {"Connection", 17, 4},     {"Accuracy", 21, 14},    {"Precision", 29, 15},
                       {"Agility", 25, 16},       {"Performance", 33, 17}, {"Power", 41, 14},
                       {"Pitch", 27, 12},         {"Endurance", 49, 17},   {"Tone", 41, 7},
                       {"Warmdown A", 10, 12},    {"Warmdown B", 10, 12},  {"Warmdown C", 9, 7},
                       {"Happy Birthday", 35, 12}};
  std::set<std::string> hashes;
  for (std::size_t i = 0; i < presets.size(); ++i) {
    EXPECT_EQ(presets[i].name, table[i].name);
    EXPECT_EQ(presets[i].pattern.size(), table[i].steps) << table[i].name;
    EXPECT_EQ(highestOffset(presets[i].pattern), table[i].highest) << table[i].name;
    EXPECT_EQ(presets[i].hash, presetScaleHash(presets[i].pattern));
    hashes.insert(presets[i].hash);
  }
  EXPECT_EQ(hashes.size(), 19u);
  // The hash takes the word preset and the digits of 0, 2, 4, 5, 7, 5, 4, 2, 0, without the name,
  // so two presets with one pattern would share a hash.
  EXPECT_EQ(presets[0].hash, md5Hex("preset024575420"));
  EXPECT_EQ(presets[17].hash, md5Hex("preset7-15-14-12-10"));
  EXPECT_EQ(presets[8].pattern.front(), 1) << "Precision starts a half step up";
  EXPECT_EQ(presets[15].pattern, (std::vector<int>{12, -1, -1, 7, -1, -1, 4, -1, -1, 0}));
}

TEST(CleanName, BlanksEveryByteOutsideTheNameRule) {
  // Works on bytes, not letters: the two bytes of é plus the space after it give three blanks.
  // Tabs, line breaks, vertical tabs and form feeds stay, while semicolon, double quote and
  // control byte 1 turn blank. The length is unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"\xC3\x9c" "bung", "  bung"},                       // Ü: two bytes, two blanks
      {"caf\xC3\xA9 run", "caf   run"},
      {"My #1 (slow) run!", "My #1 (slow) run!"},
      {".,'()-_@&:/#", ".,'()-_@&:/#"},
      {"tab\there\nand\r\v\f", "tab\there\nand\r\v\f"},
      {"semi;colon\"quote\x01", "semi colon quote "},
      {"", ""},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(cleanName(in), out) << in;
    EXPECT_EQ(cleanName(in).size(), in.size());
  }
}

ScaleRecord custom(std::string name, std::vector<int> pattern) {
  // Hashed from the name as passed in, and before the moves, which may leave name and pattern
  // empty.
  std::string hash = customScaleHash(name, pattern);
  return {std::move(name), std::move(pattern), std::move(hash)};
}

TEST(ScaleLibrary, NoFileMeansPresetsOnlyAndNothingWritten) {
  testing::ScratchDir scratch;
  JsonStore store(scratch.path());
  ScaleLibrary d;
  d.load(store);
  EXPECT_EQ(d.allscales(), presetScales());
  EXPECT_FALSE(d.customscales());
  EXPECT_EQ(d.presetCount(), 19);
  EXPECT_FALSE(scratch.has("customscales.json"));
}

TEST(ScaleLibrary, AnEmptyListIsSavedBackAndAddsNothing) {
  testing::ScratchDir scratch;
  JsonStore store(scratch.path());
  scratch.write("customscales.json", "[ ]");
  ScaleLibrary d;
  d.load(store);
  EXPECT_EQ(d.allscales().size(), 19u);
  ASSERT_TRUE(d.customscales());
  EXPECT_TRUE(d.customscales()->empty());
  EXPECT_EQ(json::parse(scratch.read("customscales.json")), json::array());
}

TEST(ScaleLibrary, CustomScalesFollowThePresetsWithCleanedNamesAndTheirOwnHashes) {
  testing::ScratchDir scratch;
  JsonStore store(scratch.path());
  const ScaleRecord umlaut = custom("\xC3\x9c" "bung", {0, 4, 7});
  // Same notes as Foundation under another name: a custom hash takes in the name as well, so
  // indexByHash can tell the two apart.
  const ScaleRecord samePattern = custom("my foundation", presetScales()[0].pattern);
  const ScaleRecord marks = custom("run #2 (fast)", {0, -1, 12});
  ASSERT_TRUE(saveScaleList(store, kCustomScalesFile, {umlaut, samePattern, marks}));

  ScaleLibrary d;
  d.load(store);
  ASSERT_EQ(d.allscales().size(), 22u);
  ASSERT_EQ(d.customscales()->size(), 3u);
  EXPECT_EQ(d.presetCount(), 19);
  EXPECT_EQ(d.allscales()[19].name, "  bung");
  EXPECT_EQ((*d.customscales())[0].name, "  bung");
  EXPECT_EQ(d.allscales()[19].hash, umlaut.hash) << "cleaning never recomputes a hash";
  EXPECT_EQ(d.allscales()[21].name, "run #2 (fast)");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(d.allscales()[19 + i], (*d.customscales())[i]);

  const json saved = json::parse(scratch.read("customscales.json"));
  EXPECT_EQ(saved[0]["name"], "  bung");
  EXPECT_EQ(saved[0]["hash"], umlaut.hash);

  EXPECT_NE(samePattern.hash, presetScales()[0].hash);
  // Positions count from 1: index 20 of the list is 21 here, and the 19 presets take 1 to 19.
  EXPECT_EQ(d.indexByHash(samePattern.hash), 21);
  EXPECT_EQ(d.indexByHash(presetScales()[0].hash), 1);
  EXPECT_EQ(d.indexByHash(presetScales()[18].hash), 19);
  EXPECT_EQ(d.indexByHash("ffffffffffffffffffffffffffffffff"), 1) << "unknown falls back to Foundation";
}

TEST(ScaleLibrary, AddingAndRemovingKeepsBothListsAndTheFileInStep) {
  testing::ScratchDir scratch;
  JsonStore store(scratch.path());
  ScaleLibrary d;
  d.load(store);
  ASSERT_TRUE(d.add(store, custom("one", {0, 2})));
  ASSERT_TRUE(d.add(store, custom("two", {0, 4})));
  ASSERT_TRUE(d.add(store, custom("three", {0, 7})));
  EXPECT_EQ(d.allscales().size(), 22u);
  EXPECT_EQ(json::parse(scratch.read("customscales.json")).size(), 3u);

  // 19 is the last preset and 23 lies one past the 22 entries; both are refused. The custom scales
  // sit at 20, 21 and 22.
  EXPECT_FALSE(d.remove(store, 19)) << "a preset is never removed";
  EXPECT_FALSE(d.remove(store, 23));
  ASSERT_TRUE(d.remove(store, 21));  // "two"
  EXPECT_EQ(d.allscales()[19].name, "one");
  EXPECT_EQ(d.allscales()[20].name, "three");
  ASSERT_TRUE(d.customscales());
  EXPECT_EQ(std::vector<ScaleRecord>(d.customscales()->begin(), d.customscales()->end()),
            (std::vector<ScaleRecord>{d.allscales()[19], d.allscales()[20]}));
  ASSERT_TRUE(d.remove(store, 20));
  // Position 20 again, because removing "one" moves "three" down into its place.
  ASSERT_TRUE(d.remove(store, 20));
  EXPECT_EQ(d.allscales().size(), 19u);
  EXPECT_EQ(json::parse(scratch.read("customscales.json")), json::array()) << "the last one leaves an empty list";

  ScaleLibrary again;
  again.load(store);
  EXPECT_EQ(again.allscales().size(), 19u);
}

// Start-up reads the file (and saves it back) on a worker thread and takes
// the result when it settles the library: until then a read sees the presets
// and writes nothing; once taken, the library and the file are a direct
// load's, the save logged once. A change settles the library first.
TEST(ScaleLibrary, ALoadBegunInTheBackgroundIsTakenWholeWhenSettled) {
  testing::ScratchDir scratch;
  std::vector<std::string> saves;
  // The log callback gathers the file names, which shows when a save is reported: not during
  // beginLoad but once the load is taken.
  JsonStore store(scratch.path(), [&](const json& e) { saves.push_back(e["file"]); });
  const ScaleRecord umlaut = custom("\xC3\x9c" "bung", {0, 4, 7});
  const ScaleRecord plain = custom("plain", {0, 2});
  const ScaleRecord extra = custom("extra", {0, 7});
  ASSERT_TRUE(saveScaleList(store, kCustomScalesFile, {umlaut, plain}));

  ScaleLibrary direct;
  direct.load(store);
  EXPECT_EQ(direct.size(), 21);

  struct Use {
    const char* what;
    std::function<void(ScaleLibrary&)> take;
    int size;
  } uses[] = {
      {"settled", [&](ScaleLibrary& l) { l.settle(store); }, 21},
      {"changed", [&](ScaleLibrary& l) { EXPECT_TRUE(l.add(store, extra)); }, 22},
  };
  for (const auto& use : uses) {
    SCOPED_TRACE(use.what);
    // Written anew each round because the direct load has already saved a cleaned name back, which
    // would leave a later load nothing to clean.
    ASSERT_TRUE(saveScaleList(store, kCustomScalesFile, {umlaut, plain}));
    saves.clear();
    ScaleLibrary background;
    background.beginLoad(store);
    EXPECT_EQ(background.allscales(), presetScales());
    // 1 is the fallback for an unknown hash, so the custom scales aren't visible yet. After the
    // load is taken the same hash gives 21: 19 presets, then the cleaned umlaut scale, then plain.
    EXPECT_EQ(background.indexByHash(plain.hash), 1);
    EXPECT_TRUE(saves.empty());
    use.take(background);
    EXPECT_FALSE(background.loading());
    ASSERT_FALSE(saves.empty());
    EXPECT_EQ(saves.front(), kCustomScalesFile);
    ASSERT_EQ(background.size(), use.size);
    // Compares the 21 entries of direct and ignores an extra one behind them. The size check above
    // must come first, since this form of std::equal reads as many entries from the second range
    // without knowing its end.
    EXPECT_TRUE(std::equal(direct.allscales().begin(), direct.allscales().end(), background.allscales().begin()));
    EXPECT_EQ(background.indexByHash(plain.hash), 21);
    EXPECT_EQ(json::parse(scratch.read("customscales.json"))[0]["name"], "  bung");
    EXPECT_EQ(json::parse(scratch.read("customscales.json")).size(), std::size_t(use.size - 19));
  }
  saves.clear();

  // A library given up before it took its load (an app closed at once)
  // outlives the store it was begun with without harm.
  {
    // Declared outside the inner block so that it outlives the store and is destroyed with its
    // load still untaken.
    ScaleLibrary abandoned;
    {
      JsonStore gone(scratch.path());
      abandoned.beginLoad(gone);
    }
  }

  // No file: presets only, nothing written, as a direct load.
  testing::ScratchDir empty;
  JsonStore none(empty.path());
  ScaleLibrary nothing;
  nothing.beginLoad(none);
  EXPECT_FALSE(nothing.customscales());
  EXPECT_EQ(nothing.allscales(), presetScales());
  EXPECT_FALSE(empty.has("customscales.json"));
}

}  // namespace
}  // namespace trillora
