#include "catalogue/records.h"

#include <gtest/gtest.h>

namespace trillora {
namespace {

using nlohmann::json;

const json kProfile = json::parse(R"({
  "voice": 3, "gender": "male", "seconds": 4210, "lowest": 22, "highest": 58,
  "saveformat": "1.4", "appversion": "2.1.0", "ratecount": -1,
  "splashhelp": "notnil", "swypehelp": "notnil",
  "futurekey": {"from": "a newer version", "list": [1, 2]}
})");

TEST(ProfileJson, ReadsFlagsAndKeepsUnknownKeysOnTheWayBack) {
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

TEST(ProfileJson, NeedsAVoiceOneToSevenAndAGender) {
  const std::pair<const char*, json> cases[] = {
      {"voice 0", {{"voice", 0}, {"gender", "male"}}},
      {"voice 8", {{"voice", 8}, {"gender", "female"}}},
      {"voice as text", {{"voice", "3"}, {"gender", "male"}}},
      {"voice with a fraction", {{"voice", 3.5}, {"gender", "male"}}},
      {"voice written as 3.0", json::parse(R"({"voice":3.0,"gender":"male"})")},
      {"no voice", {{"gender", "male"}}},
      {"other gender", {{"voice", 3}, {"gender", "other"}}},
      {"no gender", {{"voice", 3}}},
      {"a list", json::array({3, "male"})},
      {"a number", 3},
  };
  for (const auto& [what, j] : cases) {
    bool damaged = false;
    EXPECT_FALSE(profileFromJson(j, &damaged)) << what;
    EXPECT_TRUE(damaged) << what;
  }
  EXPECT_TRUE(profileFromJson({{"voice", 7}, {"gender", "female"}}));
  EXPECT_TRUE(profileFromJson({{"voice", 1}, {"gender", "male"}}));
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
    SingerProfile expected = *profileFromJson(kProfile);
    if (c.patch.contains("seconds")) expected.seconds = 0;
    if (c.patch.contains("lowest")) expected.lowest = 0;
    if (c.patch.contains("ratecount")) expected.ratecount = 0;
    if (c.patch.contains("saveformat")) expected.saveformat = "";
    EXPECT_EQ(*p, expected) << c.what;
  }
}

const json kScale = json::parse(R"({"name":"my run","pattern":[0,-1,4,7,12],"hash":"0123456789abcdef0123456789abcdef"})");

TEST(ScaleJson, AcceptsOnlyPlayablePatternsAndWellFormedHashes) {
  ASSERT_TRUE(scaleFromJson(kScale));
  EXPECT_EQ(toJson(*scaleFromJson(kScale)), kScale);
  const std::pair<const char*, json> bad[] = {
      {"held step below -1", {{"pattern", {0, -2, 4}}}},
      {"fraction", {{"pattern", {0, 1.5}}}},
      {"text in pattern", {{"pattern", {0, "4"}}}},
      {"empty pattern", {{"pattern", json::array()}}},
      {"only held steps", {{"pattern", {-1, -1}}}},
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
  json edge = kScale;
  edge["pattern"] = {87, -1, 0};
  EXPECT_TRUE(scaleFromJson(edge)) << "the highest offset that still fits on key 1";
}

const json kRoutine = json::parse(R"({
  "name": "morning", "scales": ["0123456789abcdef0123456789abcdef", "anything"],
  "tempos": [160, 600], "startnotes": [1, 88], "sounds": ["lip_bubbles", "ee_eh_ah_oh_oo"]})");

TEST(RoutineJson, NeedsEqualNonEmptyStepListsOfValidValues) {
  ASSERT_TRUE(routineFromJson(kRoutine));
  EXPECT_FALSE(routineFromJson(kRoutine)->hash);
  EXPECT_EQ(toJson(*routineFromJson(kRoutine)), kRoutine);
  const std::pair<const char*, json> bad[] = {
      {"lists of different length", {{"tempos", {160}}}},
      {"empty lists", {{"scales", json::array()}, {"tempos", json::array()},
                       {"startnotes", json::array()}, {"sounds", json::array()}}},
      {"start key 0", {{"startnotes", {0, 40}}}},
      {"start key 89", {{"startnotes", {40, 89}}}},
      {"start key as text", {{"startnotes", {"40", 40}}}},
      {"unknown sound", {{"sounds", {"lip_bubbles", "yodel"}}}},
      {"tempo 0", {{"tempos", {0, 160}}}},
      {"tempo with a fraction", {{"tempos", {160.5, 160}}}},
      {"scale hash not text", {{"scales", {1, 2}}}},
      {"bad own hash", {{"hash", "not a hash"}}},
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
}

TEST(CustomRangeJson, SpansThirtyOneHalfStepsFromALownoteOneToFiftySeven) {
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
