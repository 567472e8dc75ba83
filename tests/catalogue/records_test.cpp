/*
 * Checks the rules by which the singer profile, scales, routines and the custom range are read
 * from JSON and written back. The tests take a good document, or a small one made on the spot,
 * change one thing and look at what the reader returns. A profile bends: a bad value takes its
 * default and sets the damaged flag, but in format 1.4 a bad voice or gender refuses it whole.
 * Scales, routines and ranges are refused for a bad value, save for a routine's own hash, which is
 * dropped.
 */
#include "catalogue/records.h"

#include <gtest/gtest.h>

#include "catalogue/recordfields.h"

namespace trillora {
namespace {

using nlohmann::json;

// The good profile that the tests below copy and patch. Two help flags are set, routineshelp is
// left out and futurekey is unknown to the reader, so one round trip covers all three situations.
const json kProfile = json::parse(R"({
  "voice": 3, "gender": "male", "seconds": 4210, "lowest": 22, "highest": 58,
  "saveformat": "1.4", "appversion": "2.1.0", "ratecount": -1,
  "splashhelp": "notnil", "swypehelp": "notnil",
  "futurekey": {"from": "a newer version", "list": [1, 2]}
})");

TEST(ProfileJson, ReadsFlagsAndKeepsUnknownKeysOnTheWayBack) {
  // Starts true, so the check below proves that the reader writes false and does not just leave
  // the flag alone.
  bool damaged = true;
  auto p = profileFromJson(kProfile, &damaged);
  ASSERT_TRUE(p);
  EXPECT_FALSE(damaged);
  EXPECT_EQ(p->voice, 3);
  EXPECT_EQ(p->seconds, 4210);
  EXPECT_EQ(p->ratecount, -1);
  EXPECT_TRUE(p->splashhelp);
  EXPECT_TRUE(p->swypehelp);
  EXPECT_FALSE(p->routineshelp);
  EXPECT_EQ(toJson(*p), kProfile) << "flags go back as \"notnil\", cleared ones are left out";
}

TEST(ProfileJson, TheCurrentFormatNeedsAVoiceOneToSevenAndAGender) {
  // Each entry has one thing wrong with voice or gender; the loop adds the format. The 3.0 is
  // parsed as a floating-point number and refused although its value is whole: the reader wants a
  // JSON integer.
  const std::pair<const char*, json> cases[] = {
      {"voice 0", {{"voice", 0}, {"gender", "male"}}},
      {"voice 8", {{"voice", 8}, {"gender", "female"}}},
      {"voice as text", {{"voice", "3"}, {"gender", "male"}}},
      {"voice with a fraction", {{"voice", 3.5}, {"gender", "male"}}},
      {"voice written as 3.0", json::parse(R"({"voice":3.0,"gender":"male"})")},
      {"no voice", {{"gender", "male"}}},
      {"other gender", {{"voice", 3}, {"gender", "other"}}},
      {"no gender", {{"voice", 3}}},
  };
  // Binds by value, so j is a copy that can take the saveformat while the const table stays as it
  // is.
  for (auto [what, j] : cases) {
    j["saveformat"] = "1.4";
    bool damaged = false;
    EXPECT_FALSE(profileFromJson(j, &damaged)) << what;
    EXPECT_TRUE(damaged) << what;
  }
  for (const json& notAnObject : {json::array({3, "male"}), json(3)}) {
    bool damaged = false;
    EXPECT_FALSE(profileFromJson(notAnObject, &damaged)) << notAnObject;
    EXPECT_TRUE(damaged);
  }
  // Both ends of the voice range, 1 and 7, are accepted. The damaged pointer may be left out.
  EXPECT_TRUE(profileFromJson({{"voice", 7}, {"gender", "female"}, {"saveformat", "1.4"}}));
  EXPECT_TRUE(profileFromJson({{"voice", 1}, {"gender", "male"}, {"saveformat", "1.4"}}));
}

// An older save only hands its version and rating count on to the profile
// the first-run screens make; it needs no voice for that.
TEST(ProfileJson, AnotherFormatIsAnyObjectAndKeepsWhatStartUpCarriesOver) {
  struct Case {
    const char* what;
    json j;
    bool damaged;
  };
  const Case cases[] = {
      {"no voice, no gender", {{"saveformat", "1.2"}, {"appversion", "1.9.0"}, {"ratecount", 3}}, false},
      {"no format at all", {{"appversion", "1.9.0"}, {"ratecount", 3}}, false},
      {"a bad voice", {{"saveformat", "1.2"}, {"appversion", "1.9.0"}, {"ratecount", 3}, {"voice", "bass"}}, true},
  };
  for (const auto& c : cases) {
    // Starts as the opposite of the expected value, so a reader that left the flag alone would
    // fail in each case.
    bool damaged = !c.damaged;
    auto p = profileFromJson(c.j, &damaged);
    ASSERT_TRUE(p) << c.what;
    EXPECT_EQ(damaged, c.damaged) << c.what;
    EXPECT_EQ(p->appversion, "1.9.0") << c.what;
    EXPECT_EQ(p->ratecount, 3) << c.what;
    // Voice 0 stands for no voice. The text "bass" ends as 0 too; only the damaged flag tells it
    // from a missing voice.
    EXPECT_EQ(p->voice, 0) << c.what;
    // Saved back (with a new version) it reads the same, no voice invented.
    const json back = toJson(*p);
    EXPECT_FALSE(back.contains("voice")) << c.what;
    EXPECT_FALSE(back.contains("gender")) << c.what;
    // After the bad voice the first read reports damage and this second one does not, because
    // toJson left the unusable value out.
    bool again = true;
    EXPECT_EQ(profileFromJson(back, &again), p) << c.what;
    EXPECT_FALSE(again) << c.what;
  }
  EXPECT_EQ(profileFromJson({{"ratecount", -1}})->ratecount, -1) << "the prompt stays gone";
  EXPECT_TRUE(profileFromJson(json::object()));
}

TEST(ProfileJson, BadValuesTakeTheSetupDefaultsAndMarkTheFileDamaged) {
  struct Case {
    const char* what;
    json patch;
    bool damaged;
  };
  const Case cases[] = {
      {"seconds as text", {{"seconds", "lots"}}, true},
      {"negative seconds", {{"seconds", -5}}, true},
      {"lowest past the keyboard", {{"lowest", 89}}, true},
      {"ratecount below -1", {{"ratecount", -2}}, true},
      {"saveformat as a number", {{"saveformat", 1.4}}, true},
      {"seconds missing", {{"seconds", nullptr}}, false},  // null patch removes the key
  };
  for (const auto& c : cases) {
    json j = kProfile;
    j.merge_patch(c.patch);
    bool damaged = false;
    auto p = profileFromJson(j, &damaged);
    ASSERT_TRUE(p) << c.what;
    EXPECT_EQ(damaged, c.damaged) << c.what;
    // Only the patched field may differ from the good profile, so one bad value must not reset its
    // neighbours: lowest 89 becomes 0 while highest stays 58.
    SingerProfile expected = *profileFromJson(kProfile);
    if (c.patch.contains("seconds")) expected.seconds = 0;
    if (c.patch.contains("lowest")) expected.lowest = 0;
    if (c.patch.contains("ratecount")) expected.ratecount = 0;
    if (c.patch.contains("saveformat")) expected.saveformat = "";
    EXPECT_EQ(*p, expected) << c.what;
  }
}

const json kScale = json::parse(R"({"name":"my run","pattern":[0,-1,4,7,12],"hash":"0123456789abcdef0123456789abcdef"})");

TEST(ScaleJson, AcceptsOnlyPatternsOnTheKeyboardAndWellFormedHashes) {
  ASSERT_TRUE(scaleFromJson(kScale));
  EXPECT_EQ(toJson(*scaleFromJson(kScale)), kScale);
  // merge_patch replaces an array as a whole instead of merging its entries, and a null removes
  // the key, which is how the scale without a hash is made.
  const std::pair<const char*, json> bad[] = {
      {"held step below -1", {{"pattern", {0, -2, 4}}}},
      {"fraction", {{"pattern", {0, 1.5}}}},
      {"text in pattern", {{"pattern", {0, "4"}}}},
      {"empty pattern", {{"pattern", json::array()}}},
      {"offset past the keyboard", {{"pattern", {0, 88}}}},
      {"pattern not a list", {{"pattern", "0,4,7"}}},
      {"upper-case hash", {{"hash", "0123456789ABCDEF0123456789ABCDEF"}}},
      {"short hash", {{"hash", "0123456789abcdef"}}},
      {"hash a number", {{"hash", 12}}},
      {"name a number", {{"name", 5}}},
      {"no hash", {{"hash", nullptr}}},
  };
  for (const auto& [what, patch] : bad) {
    json j = kScale;
    j.merge_patch(patch);
    EXPECT_FALSE(scaleFromJson(j)) << what;
  }
  // An offset counts half steps up from the start key: from key 1, offset 87 lands on key 88, the
  // top one, and 88 would need a key 89. The hash stays the same while the pattern changes, so the
  // reader checks a hash's form, not whether it matches.
  json edge = kScale;
  edge["pattern"] = {87, -1, 0};
  EXPECT_TRUE(scaleFromJson(edge)) << "the highest offset that still fits on key 1";
  json silent = kScale;
  silent["pattern"] = {-1, -1, -1};
  EXPECT_TRUE(scaleFromJson(silent)) << "held steps only: shown without dots, sounding nothing";
}

const json kRoutine = json::parse(R"({
  "name": "morning", "scales": ["0123456789abcdef0123456789abcdef", "anything"],
  "tempos": [160, 600], "startnotes": [1, 88], "sounds": ["lip_bubbles", "ee_eh_ah_oh_oo"]})");

TEST(RoutineJson, NeedsEqualNonEmptyStepListsOfValidValues) {
  ASSERT_TRUE(routineFromJson(kRoutine));
  EXPECT_FALSE(routineFromJson(kRoutine)->hash);
  EXPECT_EQ(toJson(*routineFromJson(kRoutine)), kRoutine);
  // Where a single value is bad its list still has two entries, so the length check is not what
  // refuses it. The four empty lists do agree in length and are refused for having no step.
  const std::pair<const char*, json> bad[] = {
      {"lists of different length", {{"tempos", {160}}}},
      {"empty lists", {{"scales", json::array()}, {"tempos", json::array()},
                       {"startnotes", json::array()}, {"sounds", json::array()}}},
      {"start key 0", {{"startnotes", {0, 40}}}},
      {"start key 89", {{"startnotes", {40, 89}}}},
      {"start key as text", {{"startnotes", {"40", 40}}}},
      {"tempo 0", {{"tempos", {0, 160}}}},
      {"tempo with a fraction", {{"tempos", {160.5, 160}}}},
      {"scale hash not text", {{"scales", {1, 2}}}},
      {"missing list", {{"sounds", nullptr}}},
  };
  for (const auto& [what, patch] : bad) {
    json j = kRoutine;
    j.merge_patch(patch);
    EXPECT_FALSE(routineFromJson(j)) << what;
  }
  json hashed = kRoutine;
  hashed["hash"] = "fedcba9876543210fedcba9876543210";
  ASSERT_TRUE(routineFromJson(hashed));
  EXPECT_EQ(routineFromJson(hashed)->hash, "fedcba9876543210fedcba9876543210");
  EXPECT_EQ(toJson(*routineFromJson(hashed)), hashed);

  json unknownSound = kRoutine;
  unknownSound["sounds"] = {"lip_bubbles", "yodel"};
  ASSERT_TRUE(routineFromJson(unknownSound)) << "a sound this version does not have is kept";
  EXPECT_EQ(routineFromJson(unknownSound)->sounds[1], "yodel");
}

// A routine's own hash that is no usable digest leaves the routine without
// one (start-up makes it from the content); one in capitals is lowered.
TEST(RoutineJson, AHashThatIsNoDigestIsMadeAnewNotTheRoutineDropped) {
  struct Case {
    const char* what;
    json hash;
    std::optional<std::string> kept;
    bool damaged;
  };
  const Case cases[] = {
      {"null", nullptr, std::nullopt, false},
      {"empty", "", std::nullopt, false},
      {"capitals", "FEDCBA9876543210FEDCBA9876543210", "fedcba9876543210fedcba9876543210", false},
      {"not a digest", "not a hash", std::nullopt, true},
      {"a number", 12, std::nullopt, true},
  };
  for (const auto& c : cases) {
    json j = kRoutine;
    // Assigning nullptr stores a null under the key, where a null in merge_patch would remove it.
    j["hash"] = c.hash;
    // The notes separate two things: changed is set in all five cases, since none keeps the stored
    // value as it was, while damaged is set only for the text that is no digest and for the
    // number.
    RecordNotes notes;
    auto r = routineFromFields(fieldsOf(j, kRoutineKeys), &notes);
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->hash, c.kept) << c.what;
    EXPECT_TRUE(notes.changed) << c.what;
    EXPECT_EQ(notes.damaged, c.damaged) << c.what;
  }
}

// Keys a newer version wrote go back into the file with the record.
TEST(RecordJson, KeysThisVersionDoesNotKnowAreKept) {
  json scale = kScale;
  scale["colour"] = "teal";
  scale["meta"] = {{"by", "a newer version"}, {"steps", {1, {{"deep", nullptr}}}}};
  ASSERT_TRUE(scaleFromJson(scale));
  EXPECT_EQ(toJson(*scaleFromJson(scale)), scale);
  EXPECT_EQ(toJson(scaleFromJson(scale)->shared()), kScale) << "a shared copy carries the known keys only";

  json routine = kRoutine;
  routine["favourite"] = true;
  ASSERT_TRUE(routineFromJson(routine));
  EXPECT_EQ(toJson(*routineFromJson(routine)), routine);
  EXPECT_EQ(toJson(routineFromJson(routine)->shared()), kRoutine);
}

TEST(CustomRangeJson, SpansThirtyOneHalfStepsFromALownoteOneToFiftySeven) {
  // highnote must be lownote + 31, so 30 goes with 61 and is refused with 60. The lowest range is
  // 1 to 32 and the highest 57 to 88; 58 would need key 89.
  EXPECT_EQ(customRangeFromJson({{"name", "~ALTO"}, {"lownote", 30}, {"highnote", 61}}),
            (CustomRange{"~ALTO", 30, 61}));
  EXPECT_TRUE(customRangeFromJson({{"name", "~BASS"}, {"lownote", 1}, {"highnote", 32}}));
  EXPECT_TRUE(customRangeFromJson({{"name", "~SOPRANO"}, {"lownote", 57}, {"highnote", 88}}));
  EXPECT_FALSE(customRangeFromJson({{"name", "~SOPRANO"}, {"lownote", 58}, {"highnote", 89}}));
  EXPECT_FALSE(customRangeFromJson({{"name", "~ALTO"}, {"lownote", 30}, {"highnote", 60}}));
  EXPECT_FALSE(customRangeFromJson({{"name", 3}, {"lownote", 30}, {"highnote", 61}}));
  EXPECT_FALSE(customRangeFromJson(json::array()));
}

}  // namespace
}  // namespace trillora
