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

// One folder, one store over it and the state of one program start. The member order matters:
// `store` is initialised from `scratch.path()`, so `scratch` has to be declared, and therefore
// built, before it.
struct StartUp {
  testing::ScratchDir scratch;
  JsonStore store{scratch.path()};
  Catalogue d;
  std::optional<SingerProfile> singerdata;

  void run() {
    // Starting from an empty Catalogue makes a second `run()` on the same folder behave like a
    // restart: what was in memory is gone and what lies on disk is read again. Tests that start
    // twice depend on this.
    d = Catalogue{};
    singerdata = loadSingerdata(store);
    d.scalelibrary.load(store);
    buildVoiceAndSoundTables(d);
    buildNoteTables(d);
    // Presets are generated from the profile, so without a usable one this step is skipped. A test
    // that looks at routines must write singerdata.json first; one that looks only at scales can
    // leave it out.
    if (singerdata) generatepresets(d, store, &*singerdata);
  }
};

TEST(DamagedFiles, ATruncatedScaleFileCountsAsAbsentAndIsKept) {
  StartUp s;
  // The first record is complete and the cut falls inside the second. The text as a whole is no
  // JSON, so even the complete record is not rescued from it.
  const std::string torn = R"([{"name":"a","pattern":[0,2],"hash":")" + kHashA + R"("},{"name":"b","patt)";
  s.scratch.write("customscales.json", torn);
  s.scratch.write("singerdata.json", kGoodProfile);
  s.run();
  // 19 is the number of built-in scales, so nothing was added from the torn file. The next check
  // tells "no custom list" apart from a list that is present but empty.
  EXPECT_EQ(s.d.scalelibrary.allscales().size(), 19u);
  EXPECT_FALSE(s.d.scalelibrary.customscales());
  EXPECT_EQ(s.scratch.read("customscales.json.corrupt"), torn);

  // The next new scale writes a fresh file; the kept copy stays as it was.
  ASSERT_TRUE(s.d.scalelibrary.add(s.store, {"new", {0, 4}, kHashB}));
  // One entry means the new scale alone: the record named "a" from the torn file is not carried
  // over into the fresh one.
  EXPECT_EQ(json::parse(s.scratch.read("customscales.json")).size(), 1u);
  EXPECT_EQ(s.scratch.read("customscales.json.corrupt"), torn);
}

TEST(DamagedFiles, AListFollowedByNulBytesCountsAsAbsentAndIsKept) {
  StartUp s;
  // The NULs are added with an explicit count because a plain literal would end at the first of
  // them. The bytes before them are a valid empty list, so a reader that stopped at the NUL would
  // take the damaged file for a good one.
  const std::string torn = std::string("[]") + std::string(3, '\0') + "[[[";
  s.scratch.write("customscales.json", torn);
  s.scratch.write("singerdata.json", kGoodProfile);
  s.run();
  EXPECT_FALSE(s.d.scalelibrary.customscales());
  EXPECT_EQ(s.scratch.read("customscales.json.corrupt"), torn);
}

TEST(DamagedFiles, ABadRecordIsLeftOutAndItsNeighboursLoad) {
  StartUp s;
  // The middle record is valid JSON but has the text "4" among its steps, which rules out that
  // record alone. It shares its hash with "good two", which must still load: a record that is left
  // out does not reserve its hash. The -1 in the last pattern is a legal step.
  const std::string stored = R"([
    {"name":"good one","pattern":[0,2,4],"hash":")" + kHashA + R"("},
    {"name":"bad","pattern":[0,"4",7],"hash":")" + kHashB + R"("},
    {"name":"good two","pattern":[0,-1,12],"hash":")" + kHashB + R"("}])";
  s.scratch.write("customscales.json", stored);
  s.run();
  ASSERT_TRUE(s.d.scalelibrary.customscales());
  ASSERT_EQ(s.d.scalelibrary.customscales()->size(), 2u);
  // Custom scales follow the 19 built-in ones in file order, so indices 0 to 18 are built in and
  // the first custom scale is at 19.
  EXPECT_EQ(s.d.scalelibrary.allscales()[19].name, "good one");
  EXPECT_EQ(s.d.scalelibrary.allscales()[20].name, "good two");
  EXPECT_EQ(json::parse(s.scratch.read("customscales.json")).size(), 2u) << "saved back without it";
  EXPECT_EQ(s.scratch.read("customscales.json.corrupt"), stored) << "but the original survives";
}

TEST(DamagedFiles, RoutinesAsAnObjectCountAsNoneAndTheRestStartsNormally) {
  StartUp s;
  // The object has the keys of a routine but stands where a list is expected, so it is not taken
  // as a list of one.
  const std::string object = R"({"name":"x","scales":[],"tempos":[],"startnotes":[],"sounds":[]})";
  s.scratch.write("customroutines.json", object);
  s.scratch.write("singerdata.json", kGoodProfile);
  // A counter or a range has no part that could be used alone: one text among the numbers, or a
  // `lownote` stored as "30" instead of 30, discards the whole file's content.
  s.scratch.write("routineusage.json", R"([1,"2",3])");
  s.scratch.write("customrange.json", R"({"name":"~ALTO","lownote":"30","highnote":61})");
  s.run();
  ASSERT_TRUE(s.singerdata);
  EXPECT_FALSE(s.d.routinelibrary.customroutines());
  EXPECT_FALSE(s.d.customrange);
  // Six is the count of preset voice types, so the rejected custom range did not add a seventh.
  EXPECT_EQ(s.d.voicetypes.size(), 6u);
  // The profile stores voice 2, and voices count from 1 in the order BASS, BARITONE, TENOR and so
  // on, hence presets for BARITONE.
  EXPECT_EQ(s.d.routinelibrary.routines()[0].name, "BARITONE training beginner 1");
  EXPECT_EQ(s.d.routinelibrary.routineusage(), std::vector<int>(s.d.routinelibrary.routines().size(), 0));
  EXPECT_EQ(s.scratch.read("customroutines.json"), object) << "an absent list is not written";
  EXPECT_EQ(s.scratch.read("customroutines.json.corrupt"), object);
  EXPECT_EQ(s.scratch.read("routineusage.json.corrupt"), R"([1,"2",3])");
  EXPECT_TRUE(s.scratch.has("customrange.json.corrupt"));
}

// What can still be used is kept; only what cannot is left out.
std::string routineJson(const std::string& name, const std::string& rest) {
  std::string j = R"({"name":")";
  j.append(name).append(R"(","scales":[")").append(kHashA).append(R"("],"tempos":[200],"startnotes":[30],)");
  return j.append(rest).append("}");
}

// A JSON list of the given element texts.
std::string listText(std::initializer_list<std::string> elements) {
  std::string text = "[";
  // While the text is just the opening bracket its length is 1 and no comma is due. For the
  // elements 1 and 2 it grows from [ to [1 to [1,2 before the closing bracket is added.
  for (const auto& e : elements) text.append(text.size() > 1 ? "," : "").append(e);
  return text.append("]");
}

// `before`, then n blanks, then `after`: a name as cleaning leaves it.
std::string blanked(const char* before, std::size_t n, const char* after) {
  return std::string(before).append(n, ' ').append(after);
}

TEST(KeptRecords, RoutinesWithoutAUsableHashOrWithAnUnknownSoundStay) {
  StartUp s;
  s.scratch.write("singerdata.json", kGoodProfile);
  // The same digits as `kHashB` in capitals. Loading turns them into small letters, so this
  // routine and "newer sound" end up with equal hashes, and both are still kept.
  const std::string upper = "FEDCBA9876543210FEDCBA9876543210";
  s.scratch.write("customroutines.json",
                  listText({routineJson("null hash", R"("sounds":["lah"],"hash":null)"),
                            routineJson("empty hash", R"("sounds":["lah"],"hash":"")"),
                            routineJson("capitals", R"("sounds":["lah"],"hash":")" + upper + "\""),
                            routineJson("newer sound", R"("sounds":["yodel"],"hash":")" + kHashB + "\"")}));
  s.run();
  const auto custom = s.d.routinelibrary.customroutines();
  ASSERT_TRUE(custom);
  ASSERT_EQ(custom->size(), 4u);
  // A null or empty hash is replaced by one computed from the routine itself. The expected value
  // is built from the same fields with no hash set, as the loader sees the record.
  EXPECT_EQ((*custom)[0].hash, routineHash({"null hash", {kHashA}, {200}, {30}, {"lah"}, std::nullopt, {}}));
  EXPECT_EQ((*custom)[1].hash, routineHash({"empty hash", {kHashA}, {200}, {30}, {"lah"}, std::nullopt, {}}));
  EXPECT_EQ((*custom)[2].hash, kHashB);
  EXPECT_EQ((*custom)[3].sounds, std::vector<std::string>{"yodel"});
  EXPECT_FALSE(sungSamplePath("male", "yodel")) << "it plays nothing";

  const json saved = json::parse(s.scratch.read("customroutines.json"));
  ASSERT_EQ(saved.size(), 4u);
  // The hashes filled in or normalised at start-up also reach the file, so the next start finds
  // them there instead of computing them again.
  EXPECT_EQ(saved[0]["hash"], *(*custom)[0].hash);
  EXPECT_EQ(saved[2]["hash"], kHashB);
  EXPECT_EQ(saved[3]["sounds"][0], "yodel");
  EXPECT_FALSE(s.scratch.has("customroutines.json.corrupt")) << "nothing was damaged";
}

TEST(KeptRecords, ADroppedRoutineTakesOnlyItsOwnCounter) {
  StartUp s;
  s.scratch.write("singerdata.json", kGoodProfile);
  // This first start has no custom routines, so the list it builds holds presets alone and its
  // length tells where the custom counters begin.
  s.run();
  const std::size_t presets = s.d.routinelibrary.routines().size();
  const std::string routines = listText({routineJson("first", R"("sounds":["lah"])"),
                                         routineJson("torn", R"("sounds":[])"),
                                         routineJson("third", R"("sounds":["mm"])")});
  // Counters are matched to routines by position: presets first, then custom routines in file
  // order. The second custom routine has no sounds and is dropped, so its 22 must go with it.
  // Cutting the list at the end instead would leave 11 and 22 and give "third" the wrong count.
  std::vector<int> stored(presets, 0);
  stored[0] = 7;
  for (int c : {11, 22, 33}) stored.push_back(c);
  s.scratch.write("customroutines.json", routines);
  s.scratch.write("routineusage.json", json(stored).dump());
  s.run();
  ASSERT_EQ(s.d.routinelibrary.customroutines()->size(), 2u);
  std::vector<int> expected(presets, 0);
  expected[0] = 7;
  expected.push_back(11);
  expected.push_back(33);
  EXPECT_EQ(s.d.routinelibrary.routineusage(), expected);
  EXPECT_EQ(json::parse(s.scratch.read("routineusage.json")), json(expected));
  EXPECT_EQ(s.scratch.read("routineusage.json.corrupt"), json(stored).dump()) << "the counters as they were";
  EXPECT_EQ(s.scratch.read("customroutines.json.corrupt"), routines);

  // Counters that fit no routine at all become zeros, the original kept.
  StartUp other;
  other.scratch.write("singerdata.json", kGoodProfile);
  other.scratch.write("routineusage.json", "[1,2,3]");
  other.run();
  EXPECT_EQ(other.d.routinelibrary.routineusage(), std::vector<int>(presets, 0));
  EXPECT_EQ(other.scratch.read("routineusage.json.corrupt"), "[1,2,3]");
}

TEST(KeptRecords, AByteThatIsNotUtf8BlanksOnlyItselfInTheName) {
  const std::pair<const char*, std::string> bytes[] = {
      {"a lone continuation byte", "\x80"},
      {"a Latin-1 e acute", "\xE9"},
      {"a cut-off sequence", "\xE2\x82"},
      {"an overlong slash", "\xC0\xAF"},
      {"a surrogate", "\xED\xA0\x80"},
  };
  // Blanks are counted in bytes, not characters: the lone \xE9 becomes one blank, the cut-off
  // sequence two and the surrogate three. The text around them and the neighbouring record stay as
  // they were.
  for (const auto& [what, bad] : bytes) {
    SCOPED_TRACE(what);
    StartUp s;
    // The bad bytes go into the file raw. A plain `JsonStore::load` treats such a file as absent,
    // so the list loaders have to clean the text before they can keep its records.
    const std::string stored =
        listText({std::string(R"({"name":"caf)").append(bad).append(R"( run","pattern":[0,4],"hash":")") + kHashA + "\"}",
                  R"({"name":"other","pattern":[0,7],"hash":")" + kHashB + "\"}"});
    s.scratch.write("customscales.json", stored);
    s.scratch.write("customroutines.json", listText({routineJson(std::string("r").append(bad), R"("sounds":["lah"])")}));
    s.scratch.write("singerdata.json", kGoodProfile);
    s.run();
    ASSERT_TRUE(s.d.scalelibrary.customscales());
    ASSERT_EQ(s.d.scalelibrary.customscales()->size(), 2u);
    EXPECT_EQ((*s.d.scalelibrary.customscales())[0].name, blanked("caf", bad.size(), " run"));
    EXPECT_EQ((*s.d.scalelibrary.customscales())[1].name, "other");
    ASSERT_TRUE(s.d.routinelibrary.customroutines());
    EXPECT_EQ((*s.d.routinelibrary.customroutines())[0].name, blanked("r", bad.size(), ""));
    // Saved back cleaned and readable; the original bytes survive beside it.
    EXPECT_EQ(json::parse(s.scratch.read("customscales.json"))[0]["name"], blanked("caf", bad.size(), " run"));
    // Cleaning loses the raw bytes for good once the list is saved back, which is why a copy is
    // kept even though no record was dropped.
    EXPECT_EQ(s.scratch.read("customscales.json.corrupt"), stored);
  }
}

TEST(KeptRecords, UnknownKeysAndScalesOfHeldStepsOnlySurviveTheStartUpSave) {
  StartUp s;
  s.scratch.write("singerdata.json", kGoodProfile);
  // Names that need cleaning, so both files are written anew.
  s.scratch.write("customscales.json",
                  R"([{"name":"h\u00e9ld","pattern":[-1,-1,-1],"hash":")" + kHashA + R"(","tempo":{"bpm":[200]}}])");
  s.scratch.write("customroutines.json",
                  listText({routineJson("r\\u00e9", R"("sounds":["lah"],"hash":")" + kHashB +
                                                        R"(","notes":"from a newer version")")}));
  s.run();
  ASSERT_EQ(s.d.scalelibrary.customscales()->size(), 1u);
  // A pattern of nothing but -1 never leaves the start note, yet it counts as a valid scale and is
  // not dropped as empty.
  EXPECT_EQ(s.d.scalelibrary.allscales()[19].pattern, (std::vector<int>{-1, -1, -1}));
  const json scales = json::parse(s.scratch.read("customscales.json"));
  ASSERT_EQ(scales.size(), 1u);
  // The escape stands for a character of two bytes in UTF-8, and each becomes a blank: "h", two
  // blanks, "ld". Seeing the cleaned name also proves that the file was rewritten, so the unknown
  // keys checked below went through load and save.
  EXPECT_EQ(scales[0]["name"], "h  ld");
  EXPECT_EQ(scales[0]["tempo"], json::parse(R"({"bpm":[200]})"));
  const json routines = json::parse(s.scratch.read("customroutines.json"));
  ASSERT_EQ(routines.size(), 1u);
  EXPECT_EQ(routines[0]["name"], "r  ");
  EXPECT_EQ(routines[0]["notes"], "from a newer version");
  // Here the input was valid UTF-8 and no record was lost, so cleaning the name alone does not
  // make the file count as damaged.
  EXPECT_FALSE(s.scratch.has("customscales.json.corrupt"));
}

TEST(DamagedFiles, AnUnusableProfileIsNoProfileAndIsKept) {
  // Damage is wider than broken syntax. The second and third cases are valid JSON with a value the
  // profile does not accept, and they are treated like the torn ones: no profile, and the bytes
  // kept.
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
  // A valid custom list is stored too, so that the clean start covers a file with records and not
  // just the profile.
  ASSERT_TRUE(saveScaleList(s.store, kCustomScalesFile, {{"mine", {0, 2}, kHashA}}));
  s.run();
  for (const auto& e : std::filesystem::directory_iterator(s.scratch.path()))
    EXPECT_EQ(e.path().string().find(".corrupt"), std::string::npos) << e.path();

  // Each damage gets a start of its own, because the copy is taken while loading. Writing both
  // before one start would lose the first.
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
                                     R"({"name":"torn","scales":[")" + kHashA +
                                     R"("],"tempos":[200],"startnotes":[],"sounds":["lah"]}])";
  // A copy planted in advance stands for damage from an earlier time. It takes the plain .corrupt
  // name, so the routine file damaged now has to go to .corrupt2.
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
