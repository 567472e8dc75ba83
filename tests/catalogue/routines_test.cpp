/*
 * Checks how the routine library is built at start-up and how later changes reach the disk.
 * StartUp plays the launch in a scratch directory: scales first, then voice and note tables, then
 * generatepresets, which joins the preset routines with the stored custom ones and their usage
 * counters. A test that wants a stored file found writes it before startFor, then compares the
 * library in memory with the JSON on disk. Positions passed to the library count from 1, while the
 * vectors are indexed from 0.
 */
#include "catalogue/routines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "catalogue/catalogue.h"
#include "catalogue/hashes.h"
#include "catalogue/notes.h"
#include "catalogue/profile.h"
#include "catalogue/scales.h"
#include "catalogue/storedfiles.h"
#include "catalogue/voices.h"
#include "scratch_dir.h"

namespace trillora {
namespace {

using nlohmann::json;

// Start-up as far as generatepresets needs it.
struct StartUp {
  // Declared ahead of store because members are built in declaration order and store takes its
  // path from here.
  testing::ScratchDir scratch;
  JsonStore store{scratch.path()};
  Catalogue d;
  SingerProfile singer;

  // Files meant to be found must be in the store by now, since generatepresets reads them during
  // this call. The voice counts from 1: 3 with "male" yields the TENOR presets.
  void startFor(int voice, const char* gender) {
    singer.voice = voice;
    singer.gender = gender;
    singer.saveformat = "1.4";
    d.scalelibrary.load(store);
    buildVoiceAndSoundTables(d);
    buildNoteTables(d);
    generatepresets(d, store, &singer);
  }
  const RoutineLibrary& library() const { return d.routinelibrary; }
};

std::string hashOf(const char* presetName) { return presetScaleNamed(presetName)->hash; }

TEST(PresetRoutines, ATenorGetsTheTwoBeginnerDaysAsTabled) {
  StartUp c;
  c.startFor(3, "male");
  ASSERT_GE(c.library().routines().size(), 2u);
  const RoutineRecord& first = c.library().routines()[0];
  const RoutineRecord& second = c.library().routines()[1];
  EXPECT_EQ(first.name, "TENOR training beginner 1");
  EXPECT_EQ(second.name, "TENOR training beginner 2");
  // Nine steps placed relative to the voice's low note: 25 for the first seven, then 25 + 9 = 34
  // and 25 + 14 = 39. The two warm-downs reach 12 and 7 above their start, so both top out at 46.
  const std::vector<int> starts{25, 25, 25, 25, 25, 25, 25, 34, 39};
  EXPECT_EQ(first.startnotes, starts);
  EXPECT_EQ(second.startnotes, starts);
  EXPECT_EQ(first.tempos, (std::vector<int>{160, 200, 220, 220, 200, 220, 240, 180, 160}));
  EXPECT_EQ(second.tempos, (std::vector<int>{200, 220, 240, 240, 220, 240, 260, 200, 180}));
  EXPECT_EQ(first.sounds, (std::vector<std::string>{"lip_bubbles", "ng", "lah", "leh", "geh", "muh", "oh",
                                                    "lip_bubbles", "mm"}));
  EXPECT_EQ(second.sounds,
            (std::vector<std::string>{"nn", "oh", "lah", "bee", "nay", "muh", "leh", "aa", "noh"}));
  std::vector<std::string> firstScales, secondScales;
  for (const char* s : {"Foundation", "Foundation", "Consistency", "Flexibility", "Presence", "Foundation",
                        "Connection", "Warmdown A", "Warmdown C"})
    firstScales.push_back(hashOf(s));
  for (const char* s : {"Consistency", "Foundation", "Consistency", "Flexibility", "Presence", "Foundation",
                        "Range", "Warmdown A", "Warmdown C"})
    secondScales.push_back(hashOf(s));
  EXPECT_EQ(first.scales, firstScales);
  EXPECT_EQ(second.scales, secondScales);
  for (const auto& r : c.library().routines()) EXPECT_FALSE(r.hash) << "presets carry no hash";

  EXPECT_EQ(c.library().presetCount(), static_cast<int>(c.library().routines().size()));
  // With no custom file the list is absent, not empty, and none is created on disk. The counters
  // differ: they are written at the first start, one zero per routine.
  EXPECT_FALSE(c.library().customroutines());
  EXPECT_FALSE(c.scratch.has("customroutines.json"));
  EXPECT_EQ(json::parse(c.scratch.read("routineusage.json")), json(std::vector<int>(c.library().routines().size(), 0)));
}

TEST(PresetRoutines, ACustomRangeBecomesTheSeventhVoiceTypeAndNamesThePresets) {
  StartUp c;
  ASSERT_TRUE(saveCustomRange(c.store, {"~ALTO", 28, 59}));
  c.startFor(7, "female");
  ASSERT_EQ(c.d.voicetypes.size(), 7u);
  EXPECT_EQ(c.d.voicetypes[6], (VoiceType{"~ALTO", 28, 59, "female"}));
  EXPECT_EQ(c.d.customrange, (CustomRange{"~ALTO", 28, 59}));
  for (const auto& r : c.library().routines()) EXPECT_EQ(r.name.rfind("~ALTO ", 0), 0u) << r.name;
  EXPECT_EQ(c.library().routines()[0].startnotes, (std::vector<int>{28, 28, 28, 28, 28, 28, 28, 37, 42}));

  // The setup chose a preset voice and deleted the range: no seventh entry.
  ASSERT_TRUE(c.store.remove(kCustomRangeFile));
  // The same catalogue is used again, so generatepresets has to take the seventh entry out, not
  // merely skip adding it.
  c.singer.voice = 4;
  generatepresets(c.d, c.store, &c.singer);
  EXPECT_EQ(c.d.voicetypes.size(), 6u);
  EXPECT_FALSE(c.d.customrange);
  EXPECT_EQ(c.library().routines()[0].name, "ALTO training beginner 1");
}

// The profile and the range are stored separately, so voice 7 can be left without its limits. The
// gender then decides: MEZZO for female, BARITONE for male.
TEST(PresetRoutines, AVoiceWithoutItsRangeFallsBackToTheGendersMiddleVoice) {
  StartUp female;
  female.startFor(7, "female");  // no customrange.json
  EXPECT_EQ(female.library().routines()[0].name, "MEZZO training beginner 1");
  StartUp male;
  male.startFor(7, "male");
  EXPECT_EQ(male.library().routines()[0].name, "BARITONE training beginner 1");
}

// Every note of every step of every preset, for every voice type, stays on
// the keyboard and inside the voice type's own range.
TEST(PresetRoutines, EveryNoteOfEveryStepStaysInsideTheRangeAndTheKeyboard) {
  std::vector<VoiceType> types = presetVoiceTypes();
  // Adds a custom voice for each permitted low note, with the top 31 above it: low 1 gives 1 to
  // 32.
  for (int low = 1; low <= kMaxCustomLownote; ++low) types.push_back({"~CUSTOM", low, low + 31, "male"});
  const std::vector<int> tempolist = makeTempoList();
  for (const auto& vt : types) {
    const auto routines = presetRoutines(vt);
    ASSERT_GE(routines.size(), 10u);
    std::set<std::string> names;
    for (const auto& r : routines) {
      SCOPED_TRACE(r.name + " from " + std::to_string(vt.lownote));
      names.insert(r.name);
      EXPECT_EQ(r.name.rfind(vt.name + " ", 0), 0u);
      // The lists are parallel, one entry per step. These checks stop the test before the loop
      // indexes a shorter list past its end.
      ASSERT_GT(r.steps(), 0u);
      ASSERT_EQ(r.tempos.size(), r.steps());
      ASSERT_EQ(r.startnotes.size(), r.steps());
      ASSERT_EQ(r.sounds.size(), r.steps());
      for (std::size_t i = 0; i < r.steps(); ++i) {
        const auto scale = std::find_if(presetScales().begin(), presetScales().end(),
                                        [&](const ScaleRecord& s) { return s.hash == r.scales[i]; });
        ASSERT_NE(scale, presetScales().end()) << "step " << i + 1 << " names a preset scale";
        EXPECT_TRUE(isVocalSound(r.sounds[i]));
        EXPECT_NE(std::find(tempolist.begin(), tempolist.end(), r.tempos[i]), tempolist.end());
        for (int offset : scale->pattern) {
          // A held step is a marker in the pattern, not a distance, so adding it to the start note
          // would test a key the step doesn't name.
          if (offset == kHeldStep) continue;
          const int key = r.startnotes[i] + offset;
          // The tighter of the two limits applies at both ends. For the range 28 to 59,
          // Consistency started at 28 reaches 28 + 14 = 42, and Warmdown A started at 37 reaches
          // 49.
          EXPECT_GE(key, std::max(kLowestKey, vt.lownote)) << "step " << i + 1;
          EXPECT_LE(key, std::min(kHighestKey, vt.highnote)) << "step " << i + 1;
        }
      }
    }
    EXPECT_EQ(names.size(), routines.size()) << "distinct names";
  }
}

TEST(CustomRoutines, NamesAreCleanedMissingHashesMadeAndTheFileSavedBack) {
  StartUp c;
  // The literal is split because a hex escape takes in all hex digits that follow, and the b and e
  // of "ben" are hex digits.
  RoutineRecord unhashed{"\xC3\x9c" "ben", {hashOf("Range")}, {240}, {30}, {"lah"}, std::nullopt};
  RoutineRecord hashed{"mine\x01", {hashOf("Tone"), "0123456789abcdef0123456789abcdef"}, {200, 300}, {20, 21},
                       {"mm", "nay"}, std::string("fedcba9876543210fedcba9876543210")};
  ASSERT_TRUE(saveRoutineList(c.store, kCustomRoutinesFile, {unhashed, hashed}));
  c.startFor(3, "male");

  const int presets = c.library().presetCount();
  ASSERT_EQ(c.library().routines().size(), static_cast<std::size_t>(presets) + 2);
  ASSERT_EQ(c.library().customroutines()->size(), 2u);
  const RoutineRecord& first = (*c.library().customroutines())[0];
  EXPECT_EQ(first.name, "  ben");
  // The hash covers the cleaned name, in which the two bytes of Ü have become two blanks. The
  // hashed text is name, scale hash, tempo 240, start note 30 and sound, joined without
  // separators.
  RoutineRecord cleaned = unhashed;
  cleaned.name = "  ben";
  EXPECT_EQ(first.hash, routineHash(cleaned));
  EXPECT_EQ(*first.hash, md5Hex("  ben" + hashOf("Range") + "24030lah"));
  EXPECT_EQ((*c.library().customroutines())[1].hash, "fedcba9876543210fedcba9876543210") << "a stored hash is never redone";
  EXPECT_EQ((*c.library().customroutines())[1].name, "mine ");

  // Compares addresses: customroutines() looks into the storage of routines(), starting after the
  // presets, and isn't a second copy to keep in step.
  EXPECT_EQ(&c.library().routines()[presets], &first) << "the library holds each record once";

  const json saved = json::parse(c.scratch.read("customroutines.json"));
  EXPECT_EQ(saved[0]["hash"], *first.hash);
  EXPECT_EQ(saved[0]["name"], "  ben");
  EXPECT_EQ(saved[1]["hash"], "fedcba9876543210fedcba9876543210");
}

TEST(RoutineUsage, CountsSurviveOnlyWhileTheirLengthMatchesTheLibrary) {
  StartUp first;
  first.startFor(3, "male");
  const std::size_t presets = first.library().routines().size();
  RoutineRecord mine{"mine", {hashOf("Range")}, {240}, {30}, {"lah"}, std::nullopt};

  struct Case {
    const char* what;
    int customRoutines;
    std::optional<std::vector<int>> stored;
    bool kept;
  };
  // The marks at both ends, 4 on the first preset and 9 on the last custom routine, would show a
  // list that was shifted or cut.
  std::vector<int> matching(presets + 2, 0);
  matching[0] = 4;
  matching.back() = 9;
  const Case cases[] = {
      {"matching length", 2, matching, true},
      {"two entries short", 2, std::vector<int>(presets, 3), false},
      {"no file", 0, std::nullopt, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    StartUp c;
    if (k.customRoutines) {
      ASSERT_TRUE(saveRoutineList(c.store, kCustomRoutinesFile, {mine, mine}));
    }
    if (k.stored) {
      ASSERT_TRUE(saveRoutineUsage(c.store, *k.stored));
    }
    c.startFor(3, "male");
    // A list of the wrong length is dropped whole, without padding: the threes stored two entries
    // short become zeros throughout.
    const std::vector<int> expected = k.kept ? *k.stored : std::vector<int>(c.library().routines().size(), 0);
    EXPECT_EQ(c.library().routineusage(), expected);
    EXPECT_EQ(json::parse(c.scratch.read("routineusage.json")), json(expected)) << "always saved";
  }
}

// Start-up's head start: the custom routines read (and saved back) on a
// worker thread give the library and the files a plain generatepresets gives.
TEST(CustomRoutines, AListLoadedInTheBackgroundBuildsTheSameLibrary) {
  RoutineRecord unhashed{"\xC3\x9c" "ben", {hashOf("Range")}, {240}, {30}, {"lah"}, std::nullopt, {}};
  RoutineRecord hashed{"mine", {hashOf("Tone")}, {200}, {20}, {"mm"}, std::string(32, 'f'), {}};
  StartUp plain, prefetched;
  for (StartUp* s : {&plain, &prefetched}) {
    ASSERT_TRUE(saveRoutineList(s->store, kCustomRoutinesFile, {unhashed, hashed}));
    // Index 2 is voice 3, the one started below. Its preset count plus the 2 custom routines is
    // the length at which counters survive, and ones tell kept counters from a reset to zero.
    ASSERT_TRUE(saveRoutineUsage(s->store, std::vector<int>(static_cast<std::size_t>(presetRoutines(presetVoiceTypes()[2]).size()) + 2, 1)));
  }
  prefetched.d.routinelibrary.beginLoad(prefetched.store);
  EXPECT_TRUE(prefetched.library().routines().empty());  // nothing taken before generatepresets
  plain.startFor(3, "male");
  prefetched.startFor(3, "male");
  EXPECT_EQ(prefetched.library().routines(), plain.library().routines());
  EXPECT_EQ(prefetched.library().routineusage(), plain.library().routineusage());
  EXPECT_EQ(prefetched.scratch.read("customroutines.json"), plain.scratch.read("customroutines.json"));
  EXPECT_EQ((*prefetched.library().customroutines())[0].name, "  ben");

  // A later generatepresets (after the singer setup) reads the file again.
  ASSERT_TRUE(saveRoutineList(prefetched.store, kCustomRoutinesFile, {hashed}));
  // The background result serves one generatepresets. Reusing it here would bring back the two
  // routines of the first read in place of the one now stored.
  generatepresets(prefetched.d, prefetched.store, &prefetched.singer);
  EXPECT_FALSE(prefetched.library().loading());
  EXPECT_EQ(prefetched.library().customroutines()->size(), 1u);
}

// The routine screens' changes: each keeps the three lists in step and is in
// the files at once, as the next start-up reads them.
TEST(RoutineLibraryChanges, AddReplaceRaiseAndRemoveAreSavedAtOnceWithTheirCounters) {
  StartUp c;
  c.startFor(3, "male");
  const int presets = c.library().presetCount();
  RoutineLibrary& lib = c.d.routinelibrary;
  ASSERT_FALSE(lib.customroutines());

  RoutineRecord made{"made here", {hashOf("Range")}, {240}, {30}, {"lah"}, std::nullopt};
  RoutineRecord imported{"from a friend", {hashOf("Tone")}, {200}, {25}, {"mm"},
                         std::string("00112233445566778899aabbccddeeff")};
  ASSERT_TRUE(lib.add(c.store, made));
  ASSERT_TRUE(lib.add(c.store, imported));
  ASSERT_TRUE(lib.add(c.store, RoutineRecord{"third", {hashOf("Pitch")}, {300}, {28}, {"ee"}, std::nullopt}));
  ASSERT_EQ(lib.size(), presets + 3);
  EXPECT_EQ(lib.routines()[presets].hash, routineHash(made)) << "a new routine gets its hash";
  EXPECT_EQ(lib.routines()[presets + 1].hash, imported.hash) << "an imported one keeps its own";
  EXPECT_TRUE(lib.hasCustomHash(*imported.hash));
  // The lookup covers the hashes of custom routines, not those of the scales inside them: the
  // imported routine uses Tone, yet Tone's hash isn't found.
  EXPECT_FALSE(lib.hasCustomHash(hashOf("Tone")));

  ASSERT_TRUE(lib.raiseUsage(c.store, 1));
  ASSERT_TRUE(lib.raiseUsage(c.store, presets + 2));
  ASSERT_TRUE(lib.raiseUsage(c.store, presets + 3));
  ASSERT_TRUE(lib.raiseUsage(c.store, presets + 3));
  EXPECT_FALSE(lib.raiseUsage(c.store, presets + 4));

  // Taken as a copy that still carries the old hash, so replace must hash it again although the
  // field is filled. Index presets + 1 is position presets + 2.
  RoutineRecord moved = lib.routines()[presets + 1];
  moved.startnotes[0] = 31;
  ASSERT_TRUE(lib.replace(c.store, presets + 2, moved));
  EXPECT_EQ(lib.routines()[presets + 1].hash, routineHash(moved)) << "a changed routine is hashed anew";
  EXPECT_FALSE(lib.replace(c.store, presets, moved)) << "a preset is never replaced";

  EXPECT_FALSE(lib.remove(c.store, presets)) << "nor removed";
  ASSERT_TRUE(lib.remove(c.store, presets + 1));  // "made here"
  ASSERT_EQ(lib.customroutines()->size(), 2u);
  // The custom counters were 0, 1, 2; removing "made here" takes its 0 out and leaves 1, 2.
  // Otherwise the later routines would inherit their neighbours' counts.
  std::vector<int> counts(static_cast<std::size_t>(presets), 0);
  counts[0] = 1;
  counts.push_back(1);  // the replaced routine kept its count
  counts.push_back(2);
  EXPECT_EQ(lib.routineusage(), counts);

  // What the files hold is what the next start-up builds.
  StartUp next;
  // Counters survive a start-up when their length equals presets + 2, so a match also proves that
  // the two files were saved in step.
  next.scratch.write("customroutines.json", c.scratch.read("customroutines.json"));
  next.scratch.write("routineusage.json", c.scratch.read("routineusage.json"));
  next.startFor(3, "male");
  ASSERT_EQ(next.library().size(), presets + 2);
  EXPECT_EQ(next.library().routines()[presets], lib.routines()[presets]);
  EXPECT_EQ(next.library().routines()[presets + 1].name, "third");
  EXPECT_EQ(next.library().routineusage(), counts);
}

}  // namespace
}  // namespace trillora
