/*
 * Checks two properties of the stored list files. Decoding a scale list straight from text must
 * give the same result as parsing to JSON and decoding that, over well-formed, damaged and deeply
 * nested input. Start-up must leave a file untouched when it already holds what would be written,
 * yet still report the save; FileStamp tells a rewritten file from an untouched one. The last part
 * shows an unknown key surviving both with and without a rewrite.
 */
#include "catalogue/storedfiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "catalogue/catalogue.h"
#include "catalogue/routines.h"
#include "catalogue/scales.h"
#include "catalogue/voices.h"
#include "scratch_dir.h"

namespace trillora {
namespace {

using nlohmann::json;

// Has the shape of a hash, 32 lowercase hex digits, but isn't computed from the records that carry
// it; loading keeps a stored hash as it is.
const std::string kHash = "0123456789abcdef0123456789abcdef";

// The list files load from their text without a JSON tree; the outcome must
// be the one of parsing and decoding (the fuzz target checks this at large).
TEST(ListText, DecodesAsTheParsedJsonWould) {
  const std::string good = R"({"name":"a","pattern":[0,2],"hash":")" + kHash + R"("})";
  // No expected result is listed: the loop takes it from the parser, so a new case needs just a
  // label and a text. The 200000 open brackets would exhaust the stack of a reader that recurses
  // once per bracket without limit.
  const std::pair<const char*, std::string> cases[] = {
      {"two good", "[" + good + "," + good + "]"},
      {"empty list", "[]"},
      {"unknown key holding nesting", R"([{"x":{"y":[[1],{"z":2}]},"name":"a","pattern":[0,2],"hash":")" + kHash + R"("}])"},
      {"repeated key, last wins", R"([{"name":5,"name":"a","pattern":[0,2],"hash":")" + kHash + R"("}])"},
      {"nested list inside the pattern", R"([{"name":"a","pattern":[0,[2]],"hash":")" + kHash + R"("}])"},
      {"elements that are not records", "[1,\"a\",null,[" + good + "]," + good + "]"},
      {"an object, not a list", good},
      {"a bare number", "7"},
      {"torn", "[" + good + ",{\"na"},
      {"garbage after the list", "[" + good + "] ]"},
      {"too deep", "[" + std::string(100, '[') + std::string(100, ']') + "]"},
      {"far too deep", std::string(200000, '[')},
      // Around what the plain reader takes itself and what it leaves to the library.
      {"white space everywhere", " [ \n\t{ \"name\" : \"a\" ,\r\n \"pattern\" : [ 0 , -1 , 2 ] , \"hash\":\"" + kHash + "\" } ] \n"},
      {"numbers of every form", R"([{"name":"a","pattern":[0,-0,12,007],"hash":")" + kHash + R"("}])"},
      {"a fraction and an exponent", R"([{"name":"a","pattern":[0,2.0,1e1],"hash":")" + kHash + R"("}])"},
      {"more digits than a whole number holds", R"([{"name":"a","pattern":[0,123456789012345678901],"hash":")" + kHash + R"("}])"},
      {"eighteen and nineteen digits", R"([{"name":"a","pattern":[999999999999999999,-9223372036854775808],"hash":")" + kHash + R"("}])"},
      {"escapes and letters outside ASCII", R"([{"name":"a\"b\u00dc\n","pattern":[0,2],"hash":")" + kHash + R"("},{"name":"Ü","pattern":[0],"hash":")" + kHash + R"("}])"},
      {"true, false and null", R"([{"name":"a","pattern":[0,2],"hash":")" + kHash + R"(","x":[true,false,null]}])"},
      {"a string torn", R"([{"name":"a)"},
      {"a missing comma", "[" + good + good + "]"},
      {"a trailing comma", "[" + good + ",]"},
      {"a control character in a string", "[{\"name\":\"a\tb\",\"pattern\":[0],\"hash\":\"" + kHash + "\"}]"},
  };
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    const auto fromText = decodeScaleListText(text);
    const auto parsed = parseJsonText(text);
    // Text the parser refuses, such as the torn list, must yield no value and be marked damaged.
    // Valid JSON that isn't a list, such as 7, goes on to the comparison below.
    if (!parsed) {
      EXPECT_FALSE(fromText.value);
      EXPECT_TRUE(fromText.damaged);
      continue;
    }
    const auto fromJson = decodeScaleList(*parsed);
    EXPECT_EQ(fromText.value, fromJson.value);
    EXPECT_EQ(fromText.damaged, fromJson.damaged);
    EXPECT_EQ(fromText.exact, fromJson.exact);
    EXPECT_EQ(fromText.dropped, fromJson.dropped);
  }
  // Fixed numbers on top of the comparison: two decoders that both dropped everything would agree
  // with each other and pass the loop.
  EXPECT_EQ(decodeScaleListText("[" + good + "," + good + "]").value->size(), 2u);
  EXPECT_TRUE(decodeScaleListText("[" + good + "]").exact);
  EXPECT_EQ(decodeScaleListText(R"([{"name":5,"name":"a","pattern":[0,2],"hash":")" + kHash + R"("}])").value->size(),
            1u);
}

struct FileStamp {
  // A file replaced through a rename gets another inode and one written in place a new mtime, so
  // both are compared.
  ino_t inode;
  timespec mtime;
  bool operator==(const FileStamp& o) const {
    return inode == o.inode && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
  }
};
FileStamp stampOf(const std::filesystem::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return {st.st_ino, st.st_mtim};
}

// Start-up saves the custom lists and the counters back; a file that already
// holds exactly what would be written is left alone, yet the save is logged.
TEST(StartUpSaves, FilesAlreadyInTheirOwnFormAreNotRewritten) {
  testing::ScratchDir scratch;
  std::vector<std::string> saved;
  JsonStore store(scratch.path(), [&](const json& e) {
    if (e["ev"] == "save") saved.push_back(e["file"]);
  });
  // A clean name and a filled hash leave start-up nothing to correct; otherwise the file would be
  // rewritten and its stamp would change.
  RoutineRecord r{"mine", {kHash}, {200}, {30}, {"lah"}, kHash};
  ASSERT_TRUE(saveScaleList(store, kCustomScalesFile, {{"clean", {0, 4}, kHash}}));
  ASSERT_TRUE(saveRoutineList(store, kCustomRoutinesFile, {r}));
  Catalogue d;
  SingerProfile singer;
  singer.voice = 1;
  singer.gender = "male";
  d.scalelibrary.load(store);
  buildVoiceAndSoundTables(d);
  generatepresets(d, store, &singer);  // writes routineusage.json for the first time

  const auto scalesBefore = stampOf(scratch.path() / kCustomScalesFile);
  const auto routinesBefore = stampOf(scratch.path() / kCustomRoutinesFile);
  const auto usageBefore = stampOf(scratch.path() / kRoutineUsageFile);
  saved.clear();
  Catalogue again = d;
  // Scales load before generatepresets runs, which fixes the order expected in saved: scales,
  // routines, counters.
  again.scalelibrary.load(store);
  generatepresets(again, store, &singer);
  EXPECT_EQ(saved, (std::vector<std::string>{kCustomScalesFile, kCustomRoutinesFile, kRoutineUsageFile}));
  EXPECT_TRUE(stampOf(scratch.path() / kCustomScalesFile) == scalesBefore);
  EXPECT_TRUE(stampOf(scratch.path() / kCustomRoutinesFile) == routinesBefore);
  EXPECT_TRUE(stampOf(scratch.path() / kRoutineUsageFile) == usageBefore);

  // A key this version does not know stays in the file; a name that needs
  // cleaning makes it be written anew, with that key still in it.
  const std::string newer = R"([{"name":"clean","pattern":[0,4],"hash":")" + kHash + R"(","newer":{"a":[1]}}])";
  scratch.write(kCustomScalesFile, newer);
  again.scalelibrary.load(store);
  // Compared as raw text, so even a change of spacing or key order would fail.
  EXPECT_EQ(scratch.read(kCustomScalesFile), newer);
  // The escape stands for é, two bytes in UTF-8, hence the two blanks in the expected name. The
  // hash stays although the name changed.
  scratch.write(kCustomScalesFile, R"([{"name":"cl\u00e9an","pattern":[0,4],"hash":")" + kHash + R"(","newer":{"a":[1]}}])");
  again.scalelibrary.load(store);
  EXPECT_EQ(json::parse(scratch.read(kCustomScalesFile)),
            json::parse(R"([{"name":"cl  an","pattern":[0,4],"hash":")" + kHash + R"(","newer":{"a":[1]}}])"));
}

}  // namespace
}  // namespace trillora
