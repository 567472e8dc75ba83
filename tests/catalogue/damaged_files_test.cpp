// Damaged stored files: start-up goes on, the good records load, and the
// original bytes survive in NAME.corrupt before any save replaces the file.
#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "scratch_dir.h"

namespace trillora {
namespace {

using nlohmann::json;

const std::string kHashA = "0123456789abcdef0123456789abcdef";
const std::string kHashB = "fedcba9876543210fedcba9876543210";
const std::string kGoodProfile =
    R"({"voice":2,"gender":"male","seconds":0,"lowest":0,"highest":0,"saveformat":"1.4","appversion":"2.1.0","ratecount":0})";

struct StartUp {
  testing::ScratchDir scratch;
  JsonStore store{scratch.path()};
  Catalogue d;
  std::optional<SingerProfile> singerdata;

  void run() {
    d = Catalogue{};
    singerdata = loadSingerdata(store);
    d.scalelibrary.load(store);
    buildVoiceAndSoundTables(d);
    buildNoteTables(d);
    if (singerdata) generatepresets(d, store, &*singerdata);
  }
};

TEST(DamagedFiles, ATruncatedScaleFileCountsAsAbsentAndIsKept) {
  StartUp s;
  const std::string torn = R"([{"name":"a","pattern":[0,2],"hash":")" + kHashA + R"("},{"name":"b","patt)";
  s.scratch.write("customscales.json", torn);
  s.scratch.write("singerdata.json", kGoodProfile);
  s.run();
  EXPECT_EQ(s.d.scalelibrary.allscales().size(), 19u);
  EXPECT_FALSE(s.d.scalelibrary.customscales());
  EXPECT_EQ(s.scratch.read("customscales.json.corrupt"), torn);

  // The next new scale writes a fresh file; the kept copy stays as it was.
  ASSERT_TRUE(s.d.scalelibrary.add(s.store, {"new", {0, 4}, kHashB}));
  EXPECT_EQ(json::parse(s.scratch.read("customscales.json")).size(), 1u);
  EXPECT_EQ(s.scratch.read("customscales.json.corrupt"), torn);
}

TEST(DamagedFiles, AListFollowedByNulBytesCountsAsAbsentAndIsKept) {
  StartUp s;
  const std::string torn = std::string("[]") + std::string(3, '\0') + "[[[";
  s.scratch.write("customscales.json", torn);
  s.scratch.write("singerdata.json", kGoodProfile);
  s.run();
  EXPECT_FALSE(s.d.scalelibrary.customscales());
  EXPECT_EQ(s.scratch.read("customscales.json.corrupt"), torn);
}

TEST(DamagedFiles, ABadRecordIsLeftOutAndItsNeighboursLoad) {
  StartUp s;
  const std::string stored = R"([
    {"name":"good one","pattern":[0,2,4],"hash":")" + kHashA + R"("},
    {"name":"bad","pattern":[0,"4",7],"hash":")" + kHashB + R"("},
    {"name":"good two","pattern":[0,-1,12],"hash":")" + kHashB + R"("}])";
  s.scratch.write("customscales.json", stored);
  s.run();
  ASSERT_TRUE(s.d.scalelibrary.customscales());
  ASSERT_EQ(s.d.scalelibrary.customscales()->size(), 2u);
  EXPECT_EQ(s.d.scalelibrary.allscales()[19].name, "good one");
  EXPECT_EQ(s.d.scalelibrary.allscales()[20].name, "good two");
  EXPECT_EQ(json::parse(s.scratch.read("customscales.json")).size(), 2u) << "saved back without it";
  EXPECT_EQ(s.scratch.read("customscales.json.corrupt"), stored) << "but the original survives";
}

TEST(DamagedFiles, RoutinesAsAnObjectCountAsNoneAndTheRestStartsNormally) {
  StartUp s;
  const std::string object = R"({"name":"x","scales":[],"tempos":[],"startnotes":[],"sounds":[]})";
  s.scratch.write("customroutines.json", object);
  s.scratch.write("singerdata.json", kGoodProfile);
  s.scratch.write("routineusage.json", R"([1,"2",3])");
  s.scratch.write("customrange.json", R"({"name":"~ALTO","lownote":"30","highnote":61})");
  s.run();
  ASSERT_TRUE(s.singerdata);
  EXPECT_FALSE(s.d.routinelibrary.customroutines());
  EXPECT_FALSE(s.d.customrange);
  EXPECT_EQ(s.d.voicetypes.size(), 6u);
  EXPECT_EQ(s.d.routinelibrary.routines()[0].name, "BARITONE training beginner 1");
  EXPECT_EQ(s.d.routinelibrary.routineusage(), std::vector<int>(s.d.routinelibrary.routines().size(), 0));
  EXPECT_EQ(s.scratch.read("customroutines.json"), object) << "an absent list is not written";
  EXPECT_EQ(s.scratch.read("customroutines.json.corrupt"), object);
  EXPECT_EQ(s.scratch.read("routineusage.json.corrupt"), R"([1,"2",3])");
  EXPECT_TRUE(s.scratch.has("customrange.json.corrupt"));
}

TEST(DamagedFiles, AnUnusableProfileIsNoProfileAndIsKept) {
  const std::pair<const char*, std::string> cases[] = {
      {"torn", R"({"voice":3,"gend)"},
      {"voice out of range", R"({"voice":9,"gender":"male","saveformat":"1.4"})"},
      {"unknown gender", R"({"voice":3,"gender":"x","saveformat":"1.4"})"},
      // A write torn after the value: the reader would stop at the first NUL.
      {"NUL bytes after the value", std::string(R"({"voice":3,"gender":"male","saveformat":"1.4"})") +
                                        std::string(4, '\0') + "xyz"},
  };
  for (const auto& [what, bytes] : cases) {
    StartUp s;
    s.scratch.write("singerdata.json", bytes);
    s.run();
    EXPECT_FALSE(s.singerdata) << what;
    EXPECT_EQ(s.scratch.read("singerdata.json.corrupt"), bytes) << what;
  }
}

TEST(DamagedFiles, AGoodStartKeepsNoCopiesAndALaterDamageIsKeptBesideTheFirst) {
  StartUp s;
  s.scratch.write("singerdata.json", kGoodProfile);
  ASSERT_TRUE(saveScaleList(s.store, kCustomScalesFile, {{"mine", {0, 2}, kHashA}}));
  s.run();
  for (const auto& e : std::filesystem::directory_iterator(s.scratch.path()))
    EXPECT_EQ(e.path().string().find(".corrupt"), std::string::npos) << e.path();

  s.scratch.write("customscales.json", "[first damage");
  s.run();
  s.scratch.write("customscales.json", "[second damage");
  s.run();
  EXPECT_EQ(s.scratch.read("customscales.json.corrupt"), "[first damage");
  EXPECT_EQ(s.scratch.read("customscales.json.corrupt2"), "[second damage");

  // A bad record dropped at a later start: the file is saved back without
  // it, so its original must survive too.
  const std::string withBadRoutine = R"([{"name":"kept","scales":[")" + kHashA +
                                     R"("],"tempos":[200],"startnotes":[30],"sounds":["lah"]},)"
                                     R"({"name":"newer","scales":[")" + kHashA +
                                     R"("],"tempos":[200],"startnotes":[30],"sounds":["yodel"]}])";
  s.scratch.write("customroutines.json.corrupt", "[old damage");
  s.scratch.write("customroutines.json", withBadRoutine);
  s.run();
  ASSERT_EQ(s.d.routinelibrary.customroutines()->size(), 1u);
  EXPECT_EQ(json::parse(s.scratch.read("customroutines.json")).size(), 1u);
  EXPECT_EQ(s.scratch.read("customroutines.json.corrupt"), "[old damage");
  EXPECT_EQ(s.scratch.read("customroutines.json.corrupt2"), withBadRoutine);
}

}  // namespace
}  // namespace trillora
