/*
 * Tests the store that keeps JSON and text files in one folder, comparing what its calls return
 * with the bytes on disk. The scratch folder plants damaged files behind the store's back and
 * reads the results directly, so the disk is the state both sides share. A load gives an empty
 * result for a file that is absent or unreadable, while an empty list is a real value. Copies of
 * damaged files build up in numbered order, so the steps of that test depend on the ones before.
 */
#include "catalogue/jsonstore.h"

#include <gtest/gtest.h>

#include "scratch_dir.h"

namespace trillora {
namespace {

using nlohmann::json;
using testing::ScratchDir;

TEST(JsonStore, SavesLoadsAndLogsInAFolderMadeOnFirstUse) {
  ScratchDir scratch;
  std::vector<json> log;
  // Neither level of this path exists yet. Asking about a file there must simply answer no, and
  // the first save creates the folders. The callback holds a reference to `log`, which is
  // therefore declared first.
  JsonStore store(scratch.path() / "docs" / "trillora", [&](const json& e) { log.push_back(e); });
  EXPECT_FALSE(store.exists("customscales.json"));
  EXPECT_FALSE(store.load("customscales.json"));

  // With nlohmann::json, inner braces made of pairs that start with a text become an object.
  // `json::array` states outright that the outer level is a list, even with a single element.
  const json value = json::array({json{{"name", "Zwölf ♪"}, {"pattern", {0, -1, 12}}}});
  ASSERT_TRUE(store.save("customscales.json", value));
  EXPECT_TRUE(store.exists("customscales.json"));
  EXPECT_EQ(store.load("customscales.json"), value);
  ASSERT_TRUE(store.save("customscales.json", json::array()));
  EXPECT_EQ(store.load("customscales.json"), json::array());

  ASSERT_TRUE(store.remove("customscales.json"));
  EXPECT_FALSE(store.exists("customscales.json"));
  EXPECT_TRUE(store.remove("customscales.json")) << "a missing file is no error";

  // Two saves and two deletes: removing the file that was already gone is logged as well, while
  // `exists` and `load` leave no entry.
  EXPECT_EQ(log, (std::vector<json>{{{"ev", "save"}, {"file", "customscales.json"}},
                                    {{"ev", "save"}, {"file", "customscales.json"}},
                                    {{"ev", "delete"}, {"file", "customscales.json"}},
                                    {{"ev", "delete"}, {"file", "customscales.json"}}}));
  // Only the file itself is left behind, no temporary copy.
  std::size_t entries = 0;
  ASSERT_TRUE(store.save("routineusage.json", json::array({0, 1})));
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(store.dir())) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST(JsonStore, UnreadableFilesLoadAsAbsent) {
  ScratchDir scratch;
  JsonStore store(scratch.path());
  // Each of these files exists but cannot be loaded, so `exists` is no promise that `load` will
  // succeed. The nested case has matching brackets; its depth of 200 is what gets it refused.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"half-written", R"([{"name":"a","pattern":[0,2)"},
      {"not JSON", "voice=3"},
      {"trailing garbage", "[1,2] x"},
      {"invalid UTF-8", "[\"\xff\xfe\"]"},
      {"nested too deep", std::string(200, '[') + std::string(200, ']')},
  };
  for (const auto& [what, bytes] : cases) {
    scratch.write("singerdata.json", bytes);
    EXPECT_TRUE(store.exists("singerdata.json")) << what;
    EXPECT_FALSE(store.load("singerdata.json")) << what;
  }
  // A folder that bears the file's name is not a stored file: unlike the damaged files above, it
  // does not even count as existing.
  std::filesystem::create_directory(scratch.path() / "customrange.json");
  EXPECT_FALSE(store.load("customrange.json"));
  EXPECT_FALSE(store.exists("customrange.json"));
}

TEST(JsonStore, RefusesNamesThatLeaveTheFolder) {
  ScratchDir scratch;
  // The store sits one level below the scratch folder, so a write to ../escape.json would land
  // where the last check looks for it.
  JsonStore store(scratch.path() / "docs");
  for (const char* name : {"", ".", "..", "../escape.json", "sub/x.json", "/tmp/x.json"}) {
    EXPECT_FALSE(store.save(name, json::object())) << name;
    EXPECT_FALSE(store.writeText(name, "x")) << name;
    EXPECT_FALSE(store.remove(name)) << name;
    EXPECT_FALSE(store.load(name)) << name;
  }
  EXPECT_FALSE(scratch.has("escape.json"));
}

TEST(JsonStore, WritesTextAndReadsItLineByLine) {
  ScratchDir scratch;
  JsonStore store(scratch.path());
  // A missing file gives no result at all, whereas the empty file at the end gives a list with no
  // lines.
  EXPECT_FALSE(store.readLines("customscales.tmp"));
  // Covers both line endings, an empty line in the middle, which is kept, and a last line without
  // an end. A newline at the very end adds no extra empty line, as the next case shows.
  ASSERT_TRUE(store.writeText("customscales.tmp", "first\r\n\nthird\nlast"));
  EXPECT_EQ(*store.readLines("customscales.tmp"), (std::vector<std::string>{"first", "", "third", "last"}));
  ASSERT_TRUE(store.writeText("customscales.tmp", "[1]\n"));
  EXPECT_EQ(*store.readLines("customscales.tmp"), std::vector<std::string>{"[1]"});
  EXPECT_EQ(store.load("customscales.tmp"), json::array({1})) << "text files decode through load";
  ASSERT_TRUE(store.writeText("customscales.tmp", ""));
  EXPECT_TRUE(store.readLines("customscales.tmp")->empty());
}

TEST(JsonStore, KeepsTheFirstCorruptCopyForever) {
  ScratchDir scratch;
  JsonStore store(scratch.path());
  EXPECT_FALSE(store.keepCorruptCopy("customscales.json")) << "nothing to keep";
  scratch.write("customscales.json", "[{\"na");
  ASSERT_TRUE(store.keepCorruptCopy("customscales.json"));
  EXPECT_EQ(scratch.read("customscales.json.corrupt"), "[{\"na");
  scratch.write("customscales.json", "{}");
  // The result says that the damaged bytes are preserved, not that a new copy was written: it is
  // also true below when an equal copy already exists.
  ASSERT_TRUE(store.keepCorruptCopy("customscales.json"));
  EXPECT_EQ(scratch.read("customscales.json.corrupt"), "[{\"na") << "a later damage never replaces it";
  EXPECT_EQ(scratch.read("customscales.json.corrupt2"), "{}") << "but is kept beside it";
  // The damaged file is copied, not moved, so it is still in place afterwards.
  EXPECT_EQ(scratch.read("customscales.json"), "{}");

  // The same damage again is not kept twice; a third one gets its own copy.
  ASSERT_TRUE(store.keepCorruptCopy("customscales.json"));
  EXPECT_FALSE(scratch.has("customscales.json.corrupt3"));
  // These bytes equal the first copy, not the latest, so the comparison has to cover the earlier
  // copies too and not just .corrupt2.
  scratch.write("customscales.json", "[{\"na");
  ASSERT_TRUE(store.keepCorruptCopy("customscales.json"));
  EXPECT_FALSE(scratch.has("customscales.json.corrupt3")) << "already the first copy";
  scratch.write("customscales.json", "[3");
  ASSERT_TRUE(store.keepCorruptCopy("customscales.json"));
  EXPECT_EQ(scratch.read("customscales.json.corrupt3"), "[3");
}

}  // namespace
}  // namespace trillora
